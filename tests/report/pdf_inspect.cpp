/*
 * Reads a written PDF back for the tests in two independent ways. One runs pdftotext and pdffonts
 * through the support helper and collects the word boxes from pdftotext's XML into pages. The
 * other parses the file itself: it indexes the offset of each "N 0 obj" and follows the first
 * /Kids array to the page objects. For each page it takes the single /Contents stream, inflates it
 * when FlateDecode, and interprets a subset of drawing operators into rectangles and texts.
 * Positions are turned from points into millimetres, with y flipped against a fixed 210 mm page
 * height.
 */
#include "pdf_inspect.h"

#include "tests/support/linux_tools.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace pdf_inspect {

namespace {

// One point is 1/72 inch, so this is 25.4 / 72 ≈ 0.3528 mm.
constexpr double MM_PER_POINT = 25.4 / 72.0;

QByteArray run(const QString& program, const QStringList& arguments) {
    return support::run_linux_tool(program, arguments);
}

// One token of a content stream: a number, a name, a literal string or an operator.
struct Token {
    enum Kind { Number, Name, String, Operator } kind;
    QByteArray text;
    double number = 0;
};

// Enters with i on the opening parenthesis and leaves it just past the matching closing one.
// Unescaped inner parentheses are kept as text, and depth counts them so that only the outer one
// ends the string.
QByteArray decode_literal(const QByteArray& data, qsizetype& i) {
    QByteArray out;
    int depth = 1;
    ++i; // "("
    while (i < data.size()) {
        const char c = data[i++];
        if (c == '\\') {
            const char e = data[i++];
            // An octal escape has one to three digits. A backslash followed by 101 gives 64 + 0 +
            // 1 = 65.
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                for (int n = 0; n < 2 && i < data.size() && data[i] >= '0' && data[i] <= '7'; ++n)
                    value = value * 8 + (data[i++] - '0');
                out.append(static_cast<char>(value));
            } else {
                // The letters n, r, t, b and f map to their control characters. Any other escaped
                // character, such as a parenthesis, stands for itself and leaves depth unchanged.
                const char* from = "nrtbf";
                const char* to = "\n\r\t\b\f";
                const char* hit = std::strchr(from, e);
                out.append(hit ? to[hit - from] : e);
            }
        } else if (c == '(') {
            ++depth;
            out.append(c);
        } else if (c == ')') {
            if (--depth == 0)
                break;
            out.append(c);
        } else {
            out.append(c);
        }
    }
    return out;
}

// Strings and names are recognised by their first character. Every other run is a word: a Number
// when it parses as a double, an Operator otherwise. Brackets and other delimiters therefore come
// out as operators, which interpret() ignores.
QList<Token> tokenize(const QByteArray& data) {
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < data.size()) {
        const char c = data[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '(') {
            tokens.append({Token::String, decode_literal(data, i)});
        } else if (c == '/') {
            const qsizetype start = ++i;
            while (i < data.size() && !std::isspace(static_cast<unsigned char>(data[i])) && data[i] != '/' &&
                   data[i] != '(' && data[i] != '[')
                ++i;
            // The slash is dropped, so /F1 is stored as F1, the key that the font table uses.
            tokens.append({Token::Name, data.mid(start, i - start)});
        } else {
            const qsizetype start = i;
            while (i < data.size() && !std::isspace(static_cast<unsigned char>(data[i])) && data[i] != '(' &&
                   data[i] != '/')
                ++i;
            const QByteArray word = data.mid(start, i - start);
            bool number = false;
            const double value = word.toDouble(&number);
            tokens.append({number ? Token::Number : Token::Operator, word, value});
        }
    }
    return tokens;
}

// Byte offsets of "N 0 obj" in the file.
QHash<int, qsizetype> object_offsets(const QByteArray& file) {
    QHash<int, qsizetype> offsets;
    // Finds only generation-0 objects at a line start. When a number appears twice, the later
    // offset replaces the earlier one.
    static const QRegularExpression object(QStringLiteral("(?m)^(\\d+) 0 obj"));
    const QString text = QString::fromLatin1(file);
    for (auto it = object.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        offsets.insert(match.captured(1).toInt(), match.capturedStart());
    }
    return offsets;
}

QByteArray object_body(const QByteArray& file, qsizetype offset) {
    // The body runs to the next endobj. An unknown object number arrives as offset 0, the default
    // that value() returns.
    const qsizetype end = file.indexOf("endobj", offset);
    return file.mid(offset, end - offset);
}

// A FlateDecode stream is zlib data, which qUncompress reads behind a big-endian size hint;
// a hint far too short makes it give up, and page contents of a table deflate well.
QByteArray inflated(const QByteArray& data) {
    // The hint is 64 times the input plus 1 KiB, capped at 64 MiB, so 10 000 deflated bytes give
    // 641 024. qUncompress reads it as four big-endian bytes before the data.
    const quint32 hint = static_cast<quint32>(qMin<qsizetype>(data.size() * 64 + 1024, 1 << 26));
    QByteArray framed;
    framed.reserve(data.size() + 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        framed.append(static_cast<char>((hint >> shift) & 0xFF));
    framed.append(data);
    const QByteArray out = qUncompress(framed);
    if (out.isEmpty())
        qWarning("a content stream does not inflate");
    return out;
}

// The stream's data, inflated when the dictionary says it is deflated.
QByteArray stream_of(const QByteArray& body, bool* deflated_out = nullptr) {
    // The first "stream" is the keyword itself, and only the dictionary before it is searched for
    // the filter.
    qsizetype start = body.indexOf("stream");
    const bool deflated = body.left(start).contains("/FlateDecode");
    if (deflated_out)
        *deflated_out = deflated;
    // Skips the six letters of the keyword and the CR LF or LF that follows it, so the data starts
    // at its first byte.
    start += 6;
    if (body.mid(start, 2) == "\r\n")
        start += 2;
    else if (body[start] == '\n')
        start += 1;
    const QByteArray data = body.mid(start, body.indexOf("endstream", start) - start);
    return deflated ? inflated(data) : data;
}

Content interpret(const QByteArray& stream, const QHash<QByteArray, QString>& fonts) {
    Content content;
    QList<Token> operands;
    QColor fill(0, 0, 0);
    double line_width = 1.0;
    QString font;
    double size = 0;
    double tx = 0, ty = 0;
    double leading = 0;
    // The page's own unit: a scaling and a shift of user space, as "cm" sets them (no rotation).
    double scale_x = 1, scale_y = 1, shift_x = 0, shift_y = 0;
    const auto page_x = [&](double x) { return scale_x * x + shift_x; };
    const auto page_y = [&](double y) { return scale_y * y + shift_y; };
    // q saves only the fill, line width and cm transform; text state is not saved.
    struct Saved {
        QColor fill;
        double line_width, scale_x, scale_y, shift_x, shift_y;
    };
    QList<Saved> saved;
    QList<Rect> path;
    int order = 0;
    const auto num = [&](int i) { return operands.at(i).number; };
    // A page 210 mm high measures about 595.28 points. Every y is flipped against this to measure
    // from the top.
    constexpr double PAGE_HEIGHT_PT = 210.0 / MM_PER_POINT;
    for (const Token& token : tokenize(stream)) {
        if (token.kind != Token::Operator) {
            operands.append(token);
            continue;
        }
        const QByteArray& op = token.text;
        if (op == "q") {
            saved.append({fill, line_width, scale_x, scale_y, shift_x, shift_y});
        } else if (op == "Q" && !saved.isEmpty()) {
            const Saved state = saved.takeLast();
            fill = state.fill;
            line_width = state.line_width;
            scale_x = state.scale_x;
            scale_y = state.scale_y;
            shift_x = state.shift_x;
            shift_y = state.shift_y;
        } else if (op == "cm") {
            // Only a, d, e and f of the matrix are used. The shift is scaled by the current scale
            // before the scales compose: under scale 2, "1 0 0 1 10 5 cm" shifts by 20 and 10.
            shift_x += scale_x * num(4);
            shift_y += scale_y * num(5);
            scale_x *= num(0);
            scale_y *= num(3);
        } else if (op == "w") {
            // The width is fixed in millimetres when set, using the horizontal scale in force
            // then. A later cm does not change it.
            line_width = num(0) * scale_x * MM_PER_POINT;
        } else if (op == "rg") {
            fill = QColor::fromRgbF(num(0), num(1), num(2));
        } else if (op == "g") {
            fill = QColor::fromRgbF(num(0), num(0), num(0));
        } else if (op == "re") {
            // re gives the lower-left corner, so the top edge is y + h, flipped. Under identity,
            // "0 500 100 20 re" gives a top of (595.28 − 520) × 0.3528 ≈ 26.56 mm and a height of
            // 7.06 mm.
            path.append({page_x(num(0)) * MM_PER_POINT,
                         (PAGE_HEIGHT_PT - page_y(num(1) + num(3))) * MM_PER_POINT,
                         num(2) * scale_x * MM_PER_POINT, num(3) * scale_y * MM_PER_POINT, QColor(),
                         QString(), 0, 0});
        } else if (op == "B" || op == "f" || op == "S") {
            // Each pending rectangle takes the current fill, line width and painting operator,
            // plus its own paint order. Other painting operators leave the path pending.
            for (Rect rect : path) {
                rect.fill = fill;
                rect.paint = QString::fromLatin1(op);
                rect.line_width = line_width;
                rect.order = order++;
                content.rects.append(rect);
            }
            path.clear();
        } else if (op == "Tf") {
            // An unknown resource name gives an empty font name; the size is scaled vertically.
            font = fonts.value(operands.at(0).text);
            size = num(1) * scale_y;
        } else if (op == "BT") {
            tx = ty = 0;
        } else if (op == "Td") {
            // Moves relative to the text position. The cm transform is applied only when a string
            // is recorded.
            tx += num(0);
            ty += num(1);
        } else if (op == "TL") {
            leading = num(0);
        } else if (op == "T*") {
            ty -= leading;
        } else if (op == "Tj" || op == "'") {
            if (op == "'")
                ty -= leading;
            content.texts.append({QString::fromLatin1(operands.at(0).text), font, size,
                                  page_x(tx) * MM_PER_POINT, (PAGE_HEIGHT_PT - page_y(ty)) * MM_PER_POINT,
                                  fill, order++});
        }
        operands.clear();
    }
    return content;
}

} // namespace

// pdftotext writes its bounding-box XHTML to standard output. Each page element opens a new Page,
// and each word joins the latest one. Its boxes already measure y from the top, so only the unit
// changes.
QList<Page> read_words(const QString& pdf) {
    QList<Page> pages;
    QXmlStreamReader xml(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")}));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            pages.append(Page{});
        } else if (xml.name() == QLatin1String("word")) {
            const auto attributes = xml.attributes();
            const auto mm = [&](const char* name) {
                return attributes.value(QLatin1String(name)).toDouble() * MM_PER_POINT;
            };
            Word word{QString(), mm("xMin"), mm("yMin"), mm("xMax"), mm("yMax")};
            word.text = xml.readElementText();
            pages.last().words.append(word);
        }
    }
    return pages;
}

QList<Content> read_content(const QString& pdf) {
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    const QHash<int, qsizetype> offsets = object_offsets(data);

    // Each page names its fonts itself: "/F1 7 0 R" and object 7's "/BaseFont /Helvetica-Bold".
    const auto fonts_of = [&](const QString& page) {
        QHash<QByteArray, QString> fonts;
        // Each "/Fn k 0 R" in the page is resolved to object k and its /BaseFont. An object
        // without /BaseFont maps to an empty name.
        static const QRegularExpression resource(QStringLiteral("/(F\\d+) (\\d+) 0 R"));
        static const QRegularExpression base_font(QStringLiteral("/BaseFont /(\\S+)"));
        for (auto it = resource.globalMatch(page); it.hasNext();) {
            const auto match = it.next();
            const QString body =
                QString::fromLatin1(object_body(data, offsets.value(match.captured(2).toInt())));
            fonts.insert(match.captured(1).toLatin1(), base_font.match(body).captured(1));
        }
        return fonts;
    };

    // Pages in the order of the page tree, each with its content stream.
    QList<Content> pages;
    // Only the first /Kids array in the file is read, so pages are taken in the order of that one
    // node.
    static const QRegularExpression kids(QStringLiteral("/Kids \\[([^\\]]*)\\]"));
    static const QRegularExpression reference(QStringLiteral("(\\d+) 0 R"));
    static const QRegularExpression contents(QStringLiteral("/Contents (\\d+) 0 R"));
    const QString list = kids.match(QString::fromLatin1(data)).captured(1);
    for (auto it = reference.globalMatch(list); it.hasNext();) {
        const QString page =
            QString::fromLatin1(object_body(data, offsets.value(it.next().captured(1).toInt())));
        const int stream = contents.match(page).captured(1).toInt();
        bool deflated = false;
        pages.append(
            interpret(stream_of(object_body(data, offsets.value(stream)), &deflated), fonts_of(page)));
        pages.last().deflated = deflated;
    }
    return pages;
}

QStringList raw_text(const QString& pdf) {
    // With -raw the text follows content stream order. Pages are split at the form feed that ends
    // each one, and the empty piece after the last form feed is dropped.
    QStringList pages = QString::fromUtf8(run(QStringLiteral("pdftotext"),
                                              {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                               QStringLiteral("UTF-8"), pdf, QStringLiteral("-")}))
                            .split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString fonts(const QString& pdf) {
    return QString::fromUtf8(run(QStringLiteral("pdffonts"), {pdf}));
}

QList<Word> words_between(const Page& page, double top, double height) {
    QList<Word> result;
    for (const Word& word : page.words) {
        // A word belongs to the band that holds its vertical middle, and the half-open range keeps
        // a boundary word in one band only. A word from 46.5 to 49.5 mm has its middle at 48 and
        // falls in [46, 53).
        const double middle = (word.y_min + word.y_max) / 2;
        if (middle >= top && middle < top + height)
            result.append(word);
    }
    std::sort(result.begin(), result.end(), [](const Word& a, const Word& b) { return a.x_min < b.x_min; });
    return result;
}

QString joined(const QList<Word>& words) {
    QStringList texts;
    for (const Word& word : words)
        texts.append(word.text);
    return texts.join(u' ');
}

} // namespace pdf_inspect
