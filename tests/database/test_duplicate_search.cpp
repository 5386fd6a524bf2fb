/*
 * Runs database::fetch_duplicate_records against a fixture database opened with OPEN_FIXTURE and
 * checks which entries come back and in what order. groups() reduces each result to its EC_Piece
 * texts and compares them with one expected list per combination of criteria, period and journal
 * filter. rows_hold_the_columns_unchanged() checks every field of the first three rows of one
 * search. The last two tests fix the errors: an unknown criterion raises app::UserError with the
 * criteria message, and a database without F_ECRITUREC lets app::OdbcError reach the caller.
 */
#include "app/errors.h"
#include "app/startup.h"
#include "database/duplicate_search.h"
#include "tests/database/fixture_connection.h"

#include <QtTest>

using app::SqlValue;

namespace {

// Shorthand for a wall-clock QDateTime; the time parts default to midnight.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return app::wall_clock(QDate(year, month, day), QTime(hour, minute, second));
}

const QDateTime FEBRUARY_START = at(2024, 2, 1);
// In 2024, a leap year, 29 February 23:59:59 is the last second of the month, so this pair covers
// all of February.
const QDateTime FEBRUARY_END = at(2024, 2, 29, 23, 59, 59);

// Reducing each row to its EC_Piece text lets one QCOMPARE check both the membership and the order
// of a result.
QStringList pieces(const QList<app::DuplicateRecord>& records) {
    QStringList result;
    for (const app::DuplicateRecord& record : records)
        result.append(record.EC_Piece.to_text());
    return result;
}

} // namespace

class TestDuplicateSearch : public QObject {
    Q_OBJECT
private slots:
    // Qt runs initTestCase before any test slot, so app::detect_components has run once before the
    // first search.
    void initTestCase() { app::detect_components(); }

    void groups_data();
    void groups();
    void rows_hold_the_columns_unchanged();
    void criteria_errors_come_first();
    void statement_error_reaches_the_caller();
};

void TestDuplicateSearch::groups_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QStringList>("journals");
    QTest::addColumn<QStringList>("expected"); // EC_Piece of each row, in order
    const QStringList third_party_amount{"ct_num", "ec_montant"};
    // An empty journal list applies no journal filter at all.
    const QStringList all_journals;
    // Groups by key (5:F0012… < 5:F0020… < 5:F0040…), within a group by entry date.
    QTest::addRow("third party and amount over February")
        << third_party_amount << FEBRUARY_START << FEBRUARY_END << all_journals
        << QStringList{"P001", "P002", "P011", "P010", "P041", "P040", "P050", "P051"};
    // Keys sort as text, so the length prefix decides first: P011's key 17:987654321098.7654 comes
    // before P001's 9:1234.5000 because '1' sorts before '9'.
    QTest::addRow("amount alone: blank and NULL third parties stay out")
        << QStringList{"ec_montant"} << FEBRUARY_START << FEBRUARY_END << all_journals
        << QStringList{"P011", "P010", "P041", "P040", "P050", "P051", "P001", "P002"};
    QTest::addRow("invoice numbers differing by trailing blanks are one")
        << QStringList{"ct_num", "ec_montant", "ec_refpiece"} << FEBRUARY_START << FEBRUARY_END
        << all_journals << QStringList{"P041", "P040"};
    QTest::addRow("debit entries (EC_Sens 0) stay out")
        << third_party_amount << at(2024, 2, 5) << at(2024, 2, 6, 23, 59, 59) << all_journals
        << QStringList{};
    // P003 on 31 January pairs with P001 on 1 February, and within the group the earlier date
    // comes first.
    QTest::addRow("start bound included")
        << third_party_amount << at(2024, 1, 31) << at(2024, 2, 1, 23, 59, 59) << all_journals
        << QStringList{"P003", "P001"};
    // BETWEEN includes both bounds; here the end bound is midnight on 1 March.
    QTest::addRow("end bound included") << third_party_amount << at(2024, 2, 29) << at(2024, 3, 1)
                                        << all_journals << QStringList{"P002", "P004"};
    QTest::addRow("period without duplicates")
        << third_party_amount << at(2024, 2, 21) << at(2024, 2, 28, 23, 59, 59) << all_journals
        << QStringList{};
    // Only VTE and BQ entries are searched, which leaves P011 and P010 as the only group.
    QTest::addRow("two journal codes") << third_party_amount << FEBRUARY_START << FEBRUARY_END
                                       << QStringList{"VTE", "BQ"} << QStringList{"P011", "P010"};
    QTest::addRow("three journal codes")
        << third_party_amount << FEBRUARY_START << FEBRUARY_END << QStringList{"BQ", "ACH", "VTE"}
        << QStringList{"P001", "P002", "P011", "P010", "P041", "P040", "P050", "P051"};
    // Groups are counted after the journal filter, so a pair split between a chosen and an
    // unchosen journal is not a duplicate.
    QTest::addRow("groups form among the chosen journals only")
        << third_party_amount << FEBRUARY_START << FEBRUARY_END << QStringList{"VTE", "OD"} << QStringList{};
}

void TestDuplicateSearch::groups() {
    QFETCH(QStringList, fields);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QStringList, journals);
    QFETCH(QStringList, expected);
    // OPEN_FIXTURE declares the local connection on the named fixture database.
    OPEN_FIXTURE(connection, "SAGECOMPTA");
    const QList<app::DuplicateRecord> records =
        database::fetch_duplicate_records(connection, start, end, journals, fields);
    QCOMPARE(pieces(records), expected);
}

void TestDuplicateSearch::rows_hold_the_columns_unchanged() {
    OPEN_FIXTURE(connection, "SAGECOMPTA");
    const QList<app::DuplicateRecord> records = database::fetch_duplicate_records(
        connection, FEBRUARY_START, FEBRUARY_END, {"ACH", "VTE", "BQ"}, {"ct_num", "ec_montant"});
    // These are the same eight rows as the three-journal case in groups(); only the first three
    // are checked field by field.
    QCOMPARE(records.size(), 8);
    // The last field is the group key: each part is its length, a colon and its text, and the
    // parts are joined by |. F0012 has 5 characters and 1234.5000 has 9, which gives
    // 5:F0012|9:1234.5000.
    const QList<app::DuplicateRecord> expected{
        {SqlValue::from_date_time(at(2024, 2, 1)), SqlValue::from_text("P001"), SqlValue::from_text("F0012"),
         SqlValue::from_decimal("1234.500000"), SqlValue::from_text("ACH"), SqlValue::from_text("FA-100"),
         SqlValue::from_integer(0), SqlValue::from_text(QStringLiteral("Loyer février")),
         SqlValue::from_date_time(at(2024, 3, 1)), SqlValue::from_text("5:F0012|9:1234.5000")},
        // The third party with its trailing blank, as stored; NULL columns absent.
        {SqlValue::from_date_time(at(2024, 2, 29)), SqlValue::from_text("P002"),
         SqlValue::from_text("F0012 "), SqlValue::from_decimal("1234.500000"), SqlValue::from_text("ACH"),
         SqlValue::from_text("FA-101"), SqlValue::absent(), SqlValue::absent(), SqlValue::absent(),
         SqlValue::from_text("5:F0012|9:1234.5000")},
        // EC_Jour NULL counts as day 1; the amount exact to the last digit.
        {SqlValue::from_date_time(at(2024, 2, 1)), SqlValue::from_text("P011"), SqlValue::from_text("F0020"),
         SqlValue::from_decimal("987654321098.765432"), SqlValue::from_text("BQ"), SqlValue::from_text("X-2"),
         SqlValue::from_integer(2), SqlValue::from_text("Avoir"), SqlValue::absent(),
         SqlValue::from_text("5:F0020|17:987654321098.7654")},
    };
    // Comparing field by field means a failure names the row and the field, together with the
    // value's kind and text.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        for (int field = 0; field < app::DuplicateRecord::FIELD_COUNT; ++field) {
            const SqlValue& value = records[i].field(field);
            QVERIFY2(value == expected[i].field(field),
                     qPrintable(QStringLiteral("row %1 field %2: kind %3, \"%4\"")
                                    .arg(i + 1)
                                    .arg(field + 1)
                                    .arg(static_cast<int>(value.kind))
                                    .arg(value.to_text())));
        }
    }
}

void TestDuplicateSearch::criteria_errors_come_first() {
    OPEN_FIXTURE(connection, "SAGECOMPTA");
    try {
        // The dates are valid and the journal list is empty, so only the unknown code can cause
        // the refusal.
        database::fetch_duplicate_records(connection, FEBRUARY_START, FEBRUARY_END, {},
                                          {"ct_num", "inconnu"});
        QFAIL("an unknown criterion was accepted");
    } catch (const app::UserError& error) {
        QCOMPARE(error.text(), QStringLiteral("Un critère de doublon n'est pas reconnu."));
    }
}

void TestDuplicateSearch::statement_error_reaches_the_caller() {
    // AUTREBASE is a fixture database without F_ECRITUREC, so the statement itself must fail.
    OPEN_FIXTURE(connection, "AUTREBASE");
    try {
        database::fetch_duplicate_records(connection, FEBRUARY_START, FEBRUARY_END, {}, {"ct_num"});
        QFAIL("a search ran without F_ECRITUREC");
    } catch (const app::OdbcError& error) {
        // Only the leading bracket is checked, which is the start of a diagnostic passed through
        // from ODBC.
        QVERIFY2(error.text().startsWith(QLatin1Char('[')), qPrintable(error.text()));
    }
}

QTEST_GUILESS_MAIN(TestDuplicateSearch)
#include "test_duplicate_search.moc"
