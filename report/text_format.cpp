#include "report/text_format.h"

#include <QStringView>

#include <optional>

namespace report {

namespace {

struct Replacement {
    char16_t from;
    const char* to;
};

// Applied in this order.
constexpr Replacement REPLACEMENTS[] = {
    {u'\u00A0', " "}, {u'\u2018', "'"}, {u'\u2019', "'"},   {u'\u201C', "\""}, {u'\u201D', "\""},
    {u'\u2013', "-"}, {u'\u2014', "-"}, {u'\u2026', "..."}, {u'\u2022', "-"},
};

// Latin-1 only from here on; a surrogate pair is one character and gets one "?".
QString _mask_beyond_latin1(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() <= 0xFF) {
            result.append(c);
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        result.append(QLatin1Char('?'));
    }
    return result;
}

// A decimal number as sign, digits and a power of ten: value = digits × 10^exponent.
struct Decimal {
    bool negative = false;
    QString digits; // no leading zeros; empty for zero
    qint64 exponent = 0;
};

// Larger exponents are treated as "not an amount": their digits could not be printed sensibly.
constexpr qint64 MAX_EXPONENT = 1000;

std::optional<Decimal> _read_decimal(QStringView text) {
    text = text.trimmed();
    Decimal number;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        number.negative = text[i] == u'-';
        ++i;
    }
    bool any_digit = false;
    bool point = false;
    qint64 fraction_digits = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            any_digit = true;
            if (!(number.digits.isEmpty() && c == u'0'))
                number.digits.append(QChar(c));
            if (point)
                ++fraction_digits;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any_digit)
        return std::nullopt;
    qint64 exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            exponent_negative = text[i] == u'-';
            ++i;
        }
        const qsizetype first = i;
        // Clamped: beyond the limit only the sign of the exponent still matters.
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            exponent = qMin(exponent * 10 + (text[i].unicode() - u'0'), 10 * MAX_EXPONENT);
        if (i == first)
            return std::nullopt;
        if (exponent_negative)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;
    number.exponent = exponent - fraction_digits;
    if (number.digits.isEmpty())
        number.exponent = 0;
    else if (number.digits.size() + number.exponent > MAX_EXPONENT)
        return std::nullopt;
    return number;
}

// Whole hundredths of the number, rounded half-even, as a digit string without sign.
QString _hundredths(const Decimal& number) {
    if (number.digits.isEmpty())
        return QStringLiteral("0");
    const qint64 shift = number.exponent + 2; // power of ten of the digits counted in hundredths
    if (shift >= 0)
        return number.digits + QString(shift, QLatin1Char('0'));
    const qint64 dropped = -shift;
    const qsizetype size = number.digits.size();
    QString kept = dropped >= size ? QString() : number.digits.left(size - dropped);
    // The dropped part against one half: its first digit decides (a 0 when the part begins left
    // of every digit), and a 5 followed only by zeros is the tie, which goes to the even side.
    const QStringView tail = dropped > size ? QStringView() : QStringView(number.digits).mid(size - dropped);
    const char16_t first = tail.isEmpty() ? u'0' : tail[0].unicode();
    bool up = first > u'5';
    if (first == u'5') {
        bool rest_zero = true;
        for (const QChar c : tail.mid(1))
            rest_zero = rest_zero && c == u'0';
        const bool last_odd = !kept.isEmpty() && (kept.back().unicode() - u'0') % 2 == 1;
        up = !rest_zero || last_odd;
    }
    if (kept.isEmpty())
        kept = QStringLiteral("0");
    if (up) {
        qsizetype j = kept.size() - 1;
        while (j >= 0 && kept[j] == u'9') {
            kept[j] = u'0';
            --j;
        }
        if (j < 0)
            kept.prepend(u'1');
        else
            kept[j] = QChar(kept[j].unicode() + 1);
    }
    return kept;
}

QString _group_thousands(const QString& digits) {
    QString result;
    result.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result.append(u'\'');
        result.append(digits[i]);
    }
    return result;
}

// True when _pdf_text would give the text back as it is: Latin-1 without a no-break space or
// a line break, and no blank at either end. Most ledger values are so, and skip the copies.
bool _already_clean(const QString& value) {
    if (value.isEmpty())
        return true;
    if (value.front().isSpace() || value.back().isSpace())
        return false;
    for (const QChar c : value) {
        const char16_t unit = c.unicode();
        if (unit > 0xFF || unit == u'\u00A0' || unit == u'\n' || unit == u'\r')
            return false;
    }
    return true;
}

} // namespace

QString _pdf_text(const QString& value) {
    if (_already_clean(value))
        return value;
    QString text = value;
    for (const auto& replacement : REPLACEMENTS)
        text.replace(QChar(replacement.from), QLatin1String(replacement.to));
    text = _mask_beyond_latin1(text.normalized(QString::NormalizationForm_C));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text.trimmed();
}

QString _pdf_text(const app::SqlValue& value) {
    if (value.is_absent())
        return {};
    return _pdf_text(value.to_text());
}

QString _clip_pdf(const QString& value, int length) {
    const QString text = _pdf_text(value);
    // Only Latin-1 is left, so characters and UTF-16 units are the same count.
    if (text.size() <= length)
        return text;
    return text.left(qMax(0, length - 1)) + QChar(u'\u2026');
}

QString _clip_pdf(const app::SqlValue& value, int length) {
    if (value.is_absent())
        return _clip_pdf(QString(), length);
    return _clip_pdf(value.to_text(), length);
}

QString _format_date(const app::SqlValue& value) {
    if (value.kind == app::SqlValue::Kind::DateTime && value.date_time.isValid())
        return value.date_time.date().toString(QStringLiteral("dd.MM.yyyy"));
    return _pdf_text(value);
}

QString _format_amount(const app::SqlValue& value) {
    using Kind = app::SqlValue::Kind;
    if (value.kind != Kind::Decimal && value.kind != Kind::Integer && value.kind != Kind::Text)
        return _pdf_text(value);
    const std::optional<Decimal> number = _read_decimal(value.to_text());
    if (!number)
        return _pdf_text(value);
    QString hundredths = _hundredths(*number);
    if (hundredths.size() < 3)
        hundredths = QString(3 - hundredths.size(), QLatin1Char('0')) + hundredths;
    const QString whole = hundredths.left(hundredths.size() - 2);
    const QString sign = number->negative && !number->digits.isEmpty() ? QStringLiteral("-") : QString();
    return sign + _group_thousands(whole) + u'.' + hundredths.right(2);
}

} // namespace report
