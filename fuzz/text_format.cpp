// The report's text cleaning and amounts on arbitrary text: Latin-1 only, idempotent, clipped to
// the column, and an amount printed only for a number, close to it.

#include "report/text_format.h"
#include "app/records.h"
#include "fuzz/fuzz_support.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const QRegularExpression
    AMOUNT_RE(QRegularExpression::anchoredPattern(QStringLiteral(R"(-?\d{1,3}('\d{3})*\.\d\d)")));
const QRegularExpression NUMBER_RE(QRegularExpression::anchoredPattern(
    QStringLiteral(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)")));

// The widths of the report's columns, and the edges of the rule.
const int LENGTHS[] = {0, 1, 2, 12, 18, 20, 27, 67};

void check_clean(const QString& input, const QString& text) {
    for (const QChar c : text)
        FUZZ_CHECK(c.unicode() <= 0xFF, input);
    FUZZ_CHECK(!text.contains(u'\n') && !text.contains(u'\r'), input);
    FUZZ_CHECK(text == text.trimmed(), input);
    FUZZ_CHECK(report::_pdf_text(text) == text, input);
}

void check_clip(const QString& input, const QString& clean, int length) {
    const QString clipped = report::_clip_pdf(input, length);
    if (clean.size() <= length) {
        FUZZ_CHECK(clipped == clean, input);
        return;
    }
    FUZZ_CHECK(clipped.size() == qMax(1, length) && clipped.endsWith(u'\u2026'), input);
    FUZZ_CHECK(clean.startsWith(clipped.chopped(1)), input);
    // Drawn, the cell shows the kept characters and three full stops.
    FUZZ_CHECK(report::_pdf_text(clipped) == clipped.chopped(1) + QStringLiteral("..."), input);
}

void check_amount(const QString& input, const app::SqlValue& value) {
    const QString amount = report::_format_amount(value);
    const QByteArray given = input.trimmed().toLatin1();
    if (!NUMBER_RE.match(input.trimmed()).hasMatch()) {
        FUZZ_CHECK(amount == report::_pdf_text(value), input + QStringLiteral(" gave ") + amount);
        return;
    }
    const long double exact = std::strtold(given.constData(), nullptr);
    if (!AMOUNT_RE.match(amount).hasMatch()) {
        // Only numbers too large to print sensibly are left as text.
        FUZZ_CHECK(amount == report::_pdf_text(value) && std::fabs(exact) > 1e300L, input);
        return;
    }
    if (!std::isfinite(exact) || std::fabs(exact) > 1e15L)
        return;
    const long double printed = std::strtold(QString(amount).remove(u'\'').toLatin1().constData(), nullptr);
    // Half a hundredth at most, give or take the reading of both texts as long double.
    const long double slack = 0.005L + std::fabs(exact) * 1e-18L + 1e-12L;
    FUZZ_CHECK(std::fabs(printed - exact) <= slack, input + QStringLiteral(" gave ") + amount);
    FUZZ_CHECK(amount.startsWith(u'-') == given.startsWith('-') || printed == 0,
               input + QStringLiteral(" gave ") + amount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = fuzz::text_of(data, size);
    const QString clean = report::_pdf_text(input);
    check_clean(input, clean);
    FUZZ_CHECK(report::_pdf_text(app::SqlValue::from_text(input)) == clean, input);

    for (const int length : LENGTHS)
        check_clip(input, clean, length);
    check_clip(input, clean, int(clean.size()));
    check_clip(input, clean, int(clean.size()) - 1);

    check_amount(input, app::SqlValue::from_text(input));
    check_amount(input, app::SqlValue::from_decimal(input));

    // Whole numbers from the first eight bytes: all of them, the extremes included.
    qint64 whole = 0;
    std::memcpy(&whole, data, qMin<std::size_t>(size, sizeof whole));
    const QString amount = report::_format_amount(app::SqlValue::from_integer(whole));
    FUZZ_CHECK(QString(amount).remove(u'\'') == QString::number(whole) + QStringLiteral(".00") &&
                   AMOUNT_RE.match(amount).hasMatch(),
               amount);
    return 0;
}
