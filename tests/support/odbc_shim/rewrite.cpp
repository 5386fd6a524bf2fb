/*
 * Rewrites ODBC connection strings and T-SQL text for a different server.
 * rewrite_connection_string parses keyword/value pairs and keeps a fixed set of them. It then
 * splits a port out of SERVER, lowercases DATABASE and, under a trusted connection, swaps in the
 * given login before writing the pairs back in a fixed order. rewrite_sql walks the text with
 * skip_quoted so that literals and comments are copied untouched. It replaces @@SERVERNAME and
 * three call shapes, CONVERT style 103, CONCAT and CAST to decimal, and rewrites each inner
 * expression recursively. widen and narrow map bytes to UTF-16 units one for one.
 */
#include "tests/support/odbc_shim/rewrite.h"

#include <utility>
#include <vector>

namespace odbc_shim {

namespace {

constexpr auto npos = std::u16string_view::npos;

char16_t ascii_lower(char16_t c) {
    // Only ASCII letters are folded, so every case-insensitive comparison here ignores case for
    // ASCII alone.
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool is_space(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

// Letters, digits and the characters T-SQL allows inside names; anything beyond ASCII counts
// as a letter.
bool is_identifier_char(char16_t c) {
    // Because of the c >= 0x80 test, any non-ASCII unit, surrogates included, continues a word for
    // is_word_at.
    return c >= 0x80 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

bool equals_ignoring_case(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

bool starts_with_ignoring_case(std::u16string_view text, std::size_t at, std::u16string_view prefix) {
    // The at <= size guard is needed because substr throws past the end; substr clamps the length,
    // so a prefix running off the end yields a shorter view and fails the size check.
    return at <= text.size() && equals_ignoring_case(text.substr(at, prefix.size()), prefix);
}

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

struct Attribute {
    std::u16string keyword;
    std::u16string value;
};

// "KEY=value;KEY={va;l}}ue};" as keyword/value pairs, braces removed and "}}" undoubled.
std::vector<Attribute> parse_attributes(std::u16string_view input) {
    std::vector<Attribute> attributes;
    std::size_t i = 0;
    while (i < input.size()) {
        const std::size_t equals = input.find(u'=', i);
        const std::size_t semicolon = input.find(u';', i);
        // When no '=' comes before the next ';', the segment has no keyword and is skipped; when
        // there is no ';' either, the rest of the input is dropped.
        if (equals == npos || equals > semicolon) {
            if (semicolon == npos)
                break;
            i = semicolon + 1;
            continue;
        }
        Attribute attribute{std::u16string(trimmed(input.substr(i, equals - i))), {}};
        std::size_t v = equals + 1;
        while (v < input.size() && is_space(input[v]))
            ++v;
        std::size_t end;
        // A braced value runs to the first '}' not followed by another, with "}}" giving one '}';
        // "{va;l}}ue}" reads as "va;l}ue", its semicolon kept. Unclosed, it runs to the end.
        if (v < input.size() && input[v] == u'{') {
            std::size_t j = v + 1;
            for (; j < input.size(); ++j) {
                if (input[j] == u'}') {
                    if (j + 1 >= input.size() || input[j + 1] != u'}')
                        break;
                    ++j;
                }
                attribute.value += input[j];
            }
            // Anything between the closing brace and the next ';' is discarded.
            end = input.find(u';', j);
        } else {
            end = input.find(u';', v);
            // Unbraced values are trimmed; with no ';' the value takes the rest of the input.
            attribute.value = trimmed(input.substr(v, end == npos ? npos : end - v));
        }
        attributes.push_back(std::move(attribute));
        i = end == npos ? input.size() : end + 1;
    }
    return attributes;
}

void append_attribute(std::u16string& out, std::u16string_view keyword,
                      const std::optional<std::u16string>& value, bool braced) {
    // An absent value writes nothing, while an empty one writes "KEY=;".
    if (!value)
        return;
    out += keyword;
    out += u'=';
    if (braced) {
        out += u'{';
        for (char16_t c : *value) {
            out += c;
            // Doubling '}' lets parse_attributes read the braced value back exactly.
            if (c == u'}')
                out += u'}';
        }
        out += u'}';
    } else {
        out += *value;
    }
    out += u';';
}

// The end of the string literal, quoted or bracketed identifier or comment that starts at
// `i`, or `i` itself when none starts there. An unterminated one runs to the end of the text.
std::size_t skip_quoted(std::u16string_view s, std::size_t i) {
    // A doubled closer is an escape, so 'it''s' ends just after its last quote.
    const auto closed_by = [&](char16_t close) {
        for (std::size_t j = i + 1; j < s.size(); ++j) {
            if (s[j] != close)
                continue;
            if (j + 1 < s.size() && s[j + 1] == close)
                ++j; // doubled: an escaped quote, not the end
            else
                return j + 1;
        }
        return s.size();
    };
    const auto next_is = [&](char16_t c) { return i + 1 < s.size() && s[i + 1] == c; };
    switch (s[i]) {
    case u'\'':
        return closed_by(u'\'');
    case u'"':
        return closed_by(u'"');
    case u'[':
        return closed_by(u']');
    case u'-':
        if (next_is(u'-')) {
            const std::size_t line_end = s.find(u'\n', i);
            // A line comment ends before its newline, which is then handled as ordinary text.
            return line_end == npos ? s.size() : line_end;
        }
        return i;
    case u'/':
        if (next_is(u'*')) {
            // T-SQL block comments nest.
            int depth = 1;
            std::size_t j = i + 2;
            while (j < s.size() && depth > 0) {
                // j < size holds here, so substr never throws and only returns a shorter view at
                // the end.
                if (s.substr(j, 2) == u"/*") {
                    ++depth;
                    j += 2;
                } else if (s.substr(j, 2) == u"*/") {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            // In an unterminated block comment, j has reached the end of the text.
            return j;
        }
        return i;
    default:
        return i;
    }
}

bool is_word_at(std::u16string_view s, std::size_t i, std::u16string_view word) {
    // Both sides must be word boundaries, so "MYCAST" or "CASTLE" never match CAST.
    const bool starts = i == 0 || !is_identifier_char(s[i - 1]);
    const std::size_t after = i + word.size();
    return starts && starts_with_ignoring_case(s, i, word) &&
           (after >= s.size() || !is_identifier_char(s[after]));
}

// The first place from `i` on where `stop` holds, outside literals, bracketed names, comments
// and nested parentheses, or the ")" that closes what encloses `i`; npos at the end of the text.
template <typename Stop> std::size_t find_at_top_level(std::u16string_view s, std::size_t i, Stop stop) {
    // depth counts parentheses opened since `i`; a ")" at depth 0 closes the caller's own call,
    // and the loop returns there.
    int depth = 0;
    while (i < s.size()) {
        // Skipping literals and comments whole stops a comma or AS inside them from ending the
        // search.
        if (const std::size_t skipped = skip_quoted(s, i); skipped != i) {
            i = skipped;
            continue;
        }
        if (depth == 0 && (s[i] == u')' || stop(i)))
            return i;
        if (s[i] == u'(')
            ++depth;
        else if (s[i] == u')')
            --depth;
        ++i;
    }
    return npos;
}

struct ConvertMatch {
    std::u16string_view expression;
    std::size_t end;
};

// "CONVERT(varchar(10), <expr>, 103)" starting at `start`, the expression running to the
// first comma outside parentheses, literals and comments.
std::optional<ConvertMatch> match_convert_103(std::u16string_view s, std::size_t start) {
    // The caller has already found CONVERT as a word at `start`.
    std::size_t i = start + std::u16string_view(u"CONVERT").size();
    const auto token = [&](std::u16string_view t) {
        while (i < s.size() && is_space(s[i]))
            ++i;
        if (!starts_with_ignoring_case(s, i, t))
            return false;
        i += t.size();
        return true;
    };
    // The target type must be written exactly as varchar(10); any other shape leaves the text as
    // it is.
    if (!token(u"(") || !token(u"varchar") || !token(u"(") || !token(u"10") || !token(u")") || !token(u","))
        return std::nullopt;
    const std::size_t expression_start = i;
    i = find_at_top_level(s, i, [&](std::size_t k) { return s[k] == u','; });
    // A ")" here means the call closed before any style argument.
    if (i == npos || s[i] == u')')
        return std::nullopt;
    const std::u16string_view expression = trimmed(s.substr(expression_start, i - expression_start));
    // Steps past the comma.
    ++i;
    if (expression.empty() || !token(u"103") || !token(u")"))
        return std::nullopt;
    return ConvertMatch{expression, i};
}

struct CastMatch {
    std::u16string_view expression;
    std::u16string_view type; // "decimal(19, 4)" as written
    std::u16string_view scale;
    std::size_t end;
};

// "CAST(<expr> AS decimal(<precision>, <scale>))" (or numeric) starting at `start`, the
// expression running to the first AS outside parentheses, literals and comments.
std::optional<CastMatch> match_cast_to_decimal(std::u16string_view s, std::size_t start) {
    std::size_t i = start + std::u16string_view(u"CAST").size();
    const auto skip_space = [&] {
        while (i < s.size() && is_space(s[i]))
            ++i;
    };
    const auto token = [&](std::u16string_view t) {
        skip_space();
        if (!starts_with_ignoring_case(s, i, t))
            return false;
        i += t.size();
        return true;
    };
    const auto digits = [&]() -> std::u16string_view {
        skip_space();
        const std::size_t first = i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
            ++i;
        return s.substr(first, i - first);
    };
    if (!token(u"("))
        return std::nullopt;
    const std::size_t expression_start = i;
    // AS must be a whole word, so names such as ALIAS or BASE do not end the expression.
    i = find_at_top_level(s, i, [&](std::size_t k) { return is_word_at(s, k, u"AS"); });
    if (i == npos || s[i] == u')')
        return std::nullopt;
    const std::u16string_view expression = trimmed(s.substr(expression_start, i - expression_start));
    // Steps past "AS".
    i += 2;
    skip_space();
    const std::size_t type_start = i;
    if (!(is_word_at(s, i, u"decimal") || is_word_at(s, i, u"numeric")))
        return std::nullopt;
    // "decimal" and "numeric" are both seven letters long, so one advance serves either.
    i += std::u16string_view(u"decimal").size();
    // The precision digits are required but not kept; only the scale feeds ROUND.
    if (!token(u"(") || digits().empty() || !token(u","))
        return std::nullopt;
    const std::u16string_view scale = digits();
    if (scale.empty() || !token(u")"))
        return std::nullopt;
    // The type ends before the call's closing ")", so it is "decimal(19, 4)" with its spacing as
    // written.
    const std::size_t type_end = i;
    if (expression.empty() || !token(u")"))
        return std::nullopt;
    return CastMatch{expression, s.substr(type_start, type_end - type_start), scale, i};
}

// The text between the parentheses of "NAME(...)" starting at `start`, and the end of the
// call; nothing when the parentheses do not close.
std::optional<ConvertMatch> match_call(std::u16string_view s, std::size_t start, std::u16string_view name) {
    std::size_t i = start + name.size();
    while (i < s.size() && is_space(s[i]))
        ++i;
    if (i >= s.size() || s[i] != u'(')
        return std::nullopt;
    const std::size_t inside = ++i;
    // With a stop that never holds, the search runs to the ")" that closes the call.
    i = find_at_top_level(s, i, [](std::size_t) { return false; });
    if (i == npos)
        return std::nullopt;
    // The end lies past the closing ")".
    return ConvertMatch{s.substr(inside, i - inside), i + 1};
}

} // namespace

std::u16string rewrite_connection_string(std::u16string_view input,
                                         const std::optional<Login>& windows_login) {
    std::optional<std::u16string> driver, dsn, server, port, database, user, password, trusted;
    for (Attribute& attribute : parse_attributes(input)) {
        // Keywords outside this table are dropped from the result.
        const std::pair<std::u16string_view, std::optional<std::u16string>*> known[] = {
            {u"DRIVER", &driver},     {u"DSN", &dsn},
            {u"SERVER", &server},     {u"PORT", &port},
            {u"DATABASE", &database}, {u"UID", &user},
            {u"PWD", &password},      {u"Trusted_Connection", &trusted},
        };
        for (const auto& [keyword, slot] : known) {
            // As with every ODBC driver, the first occurrence of a keyword counts.
            if (equals_ignoring_case(attribute.keyword, keyword) && !*slot)
                *slot = std::move(attribute.value);
        }
    }
    if (server) {
        // "host,1433" becomes SERVER "host" and PORT "1433", replacing any PORT attribute that was
        // given.
        if (const std::size_t comma = server->find(u','); comma != npos) {
            port = std::u16string(trimmed(std::u16string_view(*server).substr(comma + 1)));
            server = std::u16string(trimmed(std::u16string_view(*server).substr(0, comma)));
        }
    }
    if (database) {
        // DATABASE is lowercased for ASCII letters only.
        for (char16_t& c : *database)
            c = ascii_lower(c);
    }
    // SQL Server's driver ignores UID and PWD under Windows authentication.
    if (trusted && equals_ignoring_case(*trusted, u"yes")) {
        // The given credentials are dropped even when no login is supplied; Trusted_Connection
        // itself is never written out.
        user.reset();
        password.reset();
        if (windows_login) {
            user = windows_login->user;
            password = windows_login->password;
        }
    }

    std::u16string out;
    // Output order is fixed; DRIVER and PWD are braced so that ';' and '}' in them survive.
    append_attribute(out, u"DRIVER", driver, true);
    append_attribute(out, u"DSN", dsn, false);
    append_attribute(out, u"SERVER", server, false);
    append_attribute(out, u"PORT", port, false);
    append_attribute(out, u"DATABASE", database, false);
    append_attribute(out, u"UID", user, false);
    append_attribute(out, u"PWD", password, true);
    return out;
}

std::u16string rewrite_sql(std::u16string_view sql) {
    std::u16string out;
    // The extra room allows for replacements that are longer than what they replace.
    out.reserve(sql.size() + 32);
    std::size_t i = 0;
    while (i < sql.size()) {
        // Literals and comments are copied as they are, so words inside them are never rewritten.
        if (const std::size_t skipped = skip_quoted(sql, i); skipped != i) {
            out += sql.substr(i, skipped - i);
            i = skipped;
            continue;
        }
        if (is_word_at(sql, i, u"@@SERVERNAME")) {
            out += SERVER_NAME_FUNCTION;
            i += std::u16string_view(u"@@SERVERNAME").size();
            continue;
        }
        if (is_word_at(sql, i, u"CONVERT")) {
            // When the shape does not match, the loop copies one unit; the next position follows
            // an identifier character and no longer counts as the start of a word.
            if (const auto match = match_convert_103(sql, i)) {
                out += u"CAST(TO_CHAR(";
                // The recursion rewrites constructs nested in the expression.
                out += rewrite_sql(match->expression);
                out += u", 'DD/MM/YYYY') AS VARCHAR(10))";
                i = match->end;
                continue;
            }
        }
        if (is_word_at(sql, i, u"CONCAT")) {
            if (const auto match = match_call(sql, i, u"CONCAT")) {
                out += u"CAST(CONCAT(";
                out += rewrite_sql(match->expression);
                out += u") AS VARCHAR(8000))";
                i = match->end;
                continue;
            }
        }
        if (is_word_at(sql, i, u"CAST")) {
            if (const auto match = match_cast_to_decimal(sql, i)) {
                // CAST(x AS decimal(19, 4)) becomes CAST(ROUND(x, 4) AS decimal(19, 4)).
                out += u"CAST(ROUND(";
                out += rewrite_sql(match->expression);
                out += u", ";
                out += match->scale;
                out += u") AS ";
                out += match->type;
                out += u')';
                i = match->end;
                continue;
            }
        }
        out += sql[i];
        ++i;
    }
    return out;
}

std::u16string widen(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    // Going through unsigned char keeps bytes of 0x80 and above from sign-extending, so each byte
    // becomes a unit from 0 to 255.
    for (char c : bytes)
        units += char16_t(static_cast<unsigned char>(c));
    return units;
}

std::string narrow(std::u16string_view units) {
    std::string bytes;
    bytes.reserve(units.size());
    // Only the low byte of each unit is kept, so widen followed by narrow gives back the original
    // bytes.
    for (char16_t c : units)
        bytes += static_cast<char>(static_cast<unsigned char>(c));
    return bytes;
}

} // namespace odbc_shim
