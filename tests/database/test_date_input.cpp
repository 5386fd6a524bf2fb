/*
 * Checks database::parse_date_input, which turns a typed date into a local wall-clock QDateTime.
 * For each accepted row, the one-argument call must give midnight of that date, and the call with
 * true must give 23:59:59 with zero milliseconds, so a start and an end built from the same text
 * cover the whole day. For each refused row, both calls must throw app::UserError. The error text
 * is either exactly the fixed format message or one that begins with "Date invalide (", quotes the
 * raw input and adds a reason.
 */
#include "app/errors.h"
#include "app/records.h"
#include "database/date_input.h"

#include <QtTest>

namespace {
// This is the whole text expected when the input lacks the digit shape; refused() compares it in
// full instead of by prefix.
const QString FORMAT = QStringLiteral("Format attendu : JJMMAA ou JJ.MM.AAAA.");
}

class TestDateInput : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
};

void TestDateInput::accepted_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QDate>("date");
    const QDate february_first(2024, 2, 1);
    QTest::addRow("six digits") << "010224" << february_first;
    QTest::addRow("points, two-digit year") << "01.02.24" << february_first;
    QTest::addRow("points, four-digit year") << "01.02.2024" << february_first;
    QTest::addRow("slashes") << "01/02/2024" << february_first;
    QTest::addRow("hyphens") << "01-02-2024" << february_first;
    QTest::addRow("blanks around") << " \t01.02.2024  " << february_first;
    // Separators are dropped wherever they appear: removing the points, slash and hyphen from
    // 0.1/0-2.2024 leaves 01022024, the eight-digit form.
    QTest::addRow("separators anywhere") << "0.1/0-2.2024" << february_first;
    // These rows fix the two-digit pivot: 69 gives 2069, 70 gives 1970 and 00 gives 2000.
    QTest::addRow("69 is 2069") << "31.12.69" << QDate(2069, 12, 31);
    QTest::addRow("70 is 1970") << "01.01.70" << QDate(1970, 1, 1);
    QTest::addRow("00 is 2000") << "010100" << QDate(2000, 1, 1);
    QTest::addRow("leap day") << "29.02.2024" << QDate(2024, 2, 29);
    // Four-digit years are taken literally, from year 1 up to 9999.
    QTest::addRow("first year") << "01.01.0001" << QDate(1, 1, 1);
    QTest::addRow("last day of year 9999") << "31129999" << QDate(9999, 12, 31);
}

void TestDateInput::accepted() {
    QFETCH(QString, value);
    QFETCH(QDate, date);
    QCOMPARE(database::parse_date_input(value), app::wall_clock(date, QTime(0, 0, 0, 0)));
    const QDateTime end = database::parse_date_input(value, true);
    QCOMPARE(end, app::wall_clock(date, QTime(23, 59, 59, 0)));
    // This spells out that the end of day is 23:59:59.000 and not 23:59:59.999.
    QCOMPARE(end.time().msec(), 0);
}

void TestDateInput::refused_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message_start"); // the whole message when it is the format one
    const QString invalid = QStringLiteral("Date invalide (");
    QTest::addRow("null text") << QString() << FORMAT;
    QTest::addRow("empty text") << "" << FORMAT;
    QTest::addRow("blanks only") << "   " << FORMAT;
    QTest::addRow("separators only") << "../-" << FORMAT;
    // Once separators are removed, only six or eight digits pass the shape check; five, seven and
    // nine digits all give the format message.
    QTest::addRow("seven digits") << "0102202" << FORMAT;
    QTest::addRow("five digits") << "01022" << FORMAT;
    QTest::addRow("nine digits") << "010220245" << FORMAT;
    QTest::addRow("letter among the digits") << "01.O2.2024" << FORMAT;
    QTest::addRow("blank inside") << "01 02 2024" << FORMAT;
    QTest::addRow("sign") << "+1022024" << FORMAT;
    // Only ASCII digits count: other Unicode digits fail the shape check instead of being
    // converted.
    QTest::addRow("Arabic-Indic digits") << QStringLiteral("٠١٠٢٢٤") << FORMAT;
    QTest::addRow("superscript digit") << QStringLiteral("01022²") << FORMAT;
    QTest::addRow("full-width digits") << QStringLiteral("０１０２２４") << FORMAT;
    // The shape passes but the date does not: 1.2.2024 leaves the six digits 122024, read as day
    // 12, month 20, year 24. That is no date, so the invalid-date message quoting the input is
    // raised.
    QTest::addRow("one-digit day and month") << "1.2.2024" << invalid + "1.2.2024) : ";
    // 2024-02-01 leaves 20240201, read as day 20, month 24, so the year-first order is refused as
    // an invalid date, not as a bad format.
    QTest::addRow("ISO order") << "2024-02-01" << invalid + "2024-02-01) : ";
    QTest::addRow("29 February of a common year") << "29.02.2023" << invalid + "29.02.2023) : ";
    QTest::addRow("day 0") << "00.01.2024" << invalid + "00.01.2024) : ";
    QTest::addRow("month 13") << "01.13.2024" << invalid + "01.13.2024) : ";
    QTest::addRow("month 0") << "01.00.2024" << invalid + "01.00.2024) : ";
    QTest::addRow("31 April") << "31.04.24" << invalid + "31.04.24) : ";
    QTest::addRow("year 0") << "01.01.0000" << invalid + "01.01.0000) : ";
    // The message quotes the text as typed, blanks included, even though the blanks are ignored
    // when parsing.
    QTest::addRow("value quoted untrimmed") << " 32.01.2024 " << invalid + " 32.01.2024 ) : ";
}

void TestDateInput::refused() {
    QFETCH(QString, value);
    QFETCH(QString, message_start);
    // The start-of-day and end-of-day calls must both refuse the input with the same message.
    for (const bool end_of_day : {false, true}) {
        try {
            database::parse_date_input(value, end_of_day);
            QFAIL("the value was accepted");
        } catch (const app::UserError& error) {
            if (message_start == FORMAT) {
                QCOMPARE(error.text(), FORMAT);
            } else {
                QVERIFY2(error.text().startsWith(message_start), qPrintable(error.text()));
                // startsWith alone would also accept the bare prefix, so this makes sure a reason
                // follows it.
                QVERIFY2(error.text().size() > message_start.size(), "the reason is missing");
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestDateInput)
#include "test_date_input.moc"
