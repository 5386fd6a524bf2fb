/*
 * Turns a date typed by the user into a wall-clock date-time. It removes the separators, then
 * requires exactly six or eight ASCII digits, read as day, month and year. A two-digit year is
 * placed in 1970–2069. The parts are checked against the calendar before any QDate is built, so
 * every rejection reaches the user as an app::UserError with a French message that gives the
 * reason.
 */
#include "database/date_input.h"

#include "app/errors.h"
#include "app/records.h"

#include <QDate>
#include <QTime>

namespace database {

namespace {

const QString FORMAT_MESSAGE = QStringLiteral("Format attendu : JJMMAA ou JJ.MM.AAAA.");

bool ascii_digits(const QString& text) {
    for (const QChar c : text) {
        // Compares UTF-16 units against the ASCII range, so other Unicode digits are refused here
        // and never reach toInt.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Why the parts make no day of the Gregorian calendar, or an empty text when they do.
QString invalid_reason(int day, int month, int year) {
    if (year < 1 || year > 9999)
        return QStringLiteral("l’année doit être comprise entre 1 et 9999");
    if (month < 1 || month > 12)
        return QStringLiteral("le mois doit être compris entre 1 et 12");
    // The month is already known to be valid here, so building its first day is always valid, and
    // daysInMonth follows leap years: February 2024 gives 29 and February 2023 gives 28.
    const int last = QDate(year, month, 1).daysInMonth();
    if (day < 1 || day > last)
        return QStringLiteral("le jour doit être compris entre 1 et %1 pour ce mois").arg(last);
    return {};
}

} // namespace

QDateTime parse_date_input(const QString& value, bool end_of_day) {
    QString digits = value.trimmed();
    digits.remove(QLatin1Char('.'));
    digits.remove(QLatin1Char('/'));
    digits.remove(QLatin1Char('-'));
    // Only the length is checked at this point. For example, "1.2.2024" becomes "122024", six
    // digits read as day 12, month 20 and year 2024. The month check then refuses it, so a day or
    // month with a single digit never passes.
    if (digits.isEmpty() || !ascii_digits(digits) || (digits.size() != 6 && digits.size() != 8))
        throw app::UserError(FORMAT_MESSAGE);

    const int day = digits.mid(0, 2).toInt();
    const int month = digits.mid(2, 2).toInt();
    int year = digits.mid(4).toInt();
    // The two digits stay as typed: "050369" gives 2069 and "050370" gives 1970.
    if (digits.size() == 6)
        year += year <= 69 ? 2000 : 1900;

    const QString reason = invalid_reason(day, month, year);
    if (!reason.isEmpty())
        throw app::UserError(QStringLiteral("Date invalide (") + value + QStringLiteral(") : ") + reason);

    // The end-of-day time stops at whole seconds, so a period bound taken from it leaves out the
    // last 999 ms of the day.
    const QTime time = end_of_day ? QTime(23, 59, 59, 0) : QTime(0, 0, 0, 0);
    return app::wall_clock(QDate(year, month, day), time);
}

} // namespace database
