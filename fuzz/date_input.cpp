// The typed period bounds: any text either gives a day that reads back as itself, or one of the
// two messages for the user.

#include "database/date_input.h"
#include "app/errors.h"
#include "fuzz/fuzz_support.h"

#include <QDate>
#include <QTime>

#include <optional>

namespace {

const QString FORMAT_MESSAGE = QStringLiteral("Format attendu : JJMMAA ou JJ.MM.AAAA.");

std::optional<QDateTime> parse(const QString& value, bool end_of_day) {
    try {
        return database::parse_date_input(value, end_of_day);
    } catch (const app::UserError& error) {
        const QString message = error.text();
        FUZZ_CHECK(message == FORMAT_MESSAGE ||
                       message.startsWith(QStringLiteral("Date invalide (") + value + QStringLiteral(") : ")),
                   message);
        return std::nullopt;
    }
}

QString two_digits(int number) {
    return QString::number(number).rightJustified(2, QLatin1Char('0'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString value = fuzz::text_of(data, size);
    const std::optional<QDateTime> start = parse(value, false);
    const std::optional<QDateTime> end = parse(value, true);
    FUZZ_CHECK(start.has_value() == end.has_value(), value);
    if (!start)
        return 0;

    // Wall-clock values exist at every midnight, whatever the process's time zone.
    FUZZ_CHECK(start->isValid() && end->isValid(), value);
    const QDate day = start->date();
    FUZZ_CHECK(day.isValid() && day.year() >= 1 && day.year() <= 9999, value);
    FUZZ_CHECK(start->time() == QTime(0, 0, 0, 0), value);
    FUZZ_CHECK(end->date() == day && end->time() == QTime(23, 59, 59, 0), value);

    // The separators only ever vanish, so the digits typed are the day written back.
    QString digits = value.trimmed();
    digits.remove(QLatin1Char('.')).remove(QLatin1Char('/')).remove(QLatin1Char('-'));
    const QString year = digits.size() == 6 ? two_digits(day.year() % 100)
                                            : QString::number(day.year()).rightJustified(4, QLatin1Char('0'));
    FUZZ_CHECK(digits == two_digits(day.day()) + two_digits(day.month()) + year, value);
    if (digits.size() == 6)
        FUZZ_CHECK(day.year() >= 1970 && day.year() <= 2069, value);

    // The day as the program shows it reads back as the same day.
    const QString shown = two_digits(day.day()) + u'.' + two_digits(day.month()) + u'.' +
                          QString::number(day.year()).rightJustified(4, QLatin1Char('0'));
    const std::optional<QDateTime> again = parse(shown, false);
    FUZZ_CHECK(again && again->date() == day, shown);
    return 0;
}
