/*
 * Drives database::Connection and database::Statement against the SAGECOMPTA fixture over ODBC.
 * Rows come back as app::SqlRow, and each column's app::SqlValue must keep its kind: integer,
 * exact decimal held as text, date-time, text, or absent for NULL. A Statement is checked for
 * reuse after a failed execute, after a half-read result, and after the Connection it came from
 * has been moved and destroyed. A failed connection must raise app::OdbcError whose text is one
 * "[SQLSTATE] message" record per line, and with no driver manager app::UserError must carry
 * ODBC_MISSING_TEXT.
 */
#include "app/errors.h"
#include "app/startup.h"
#include "database/odbc.h"
#include "tests/database/fixture_connection.h"

#include <QRegularExpression>
#include <QtTest>

using app::SqlValue;

namespace {

// Opens straight from a connection string, for the tests that only care whether opening throws and
// with what text.
database::Connection make_connection(const QString& text) {
    return database::Connection::open(text, 8);
}

} // namespace

// Registers SqlRow with Qt's metatype system so it can be a QTest data column in
// columns_keep_their_kind_data.
Q_DECLARE_METATYPE(app::SqlRow)

class TestOdbc : public QObject {
    Q_OBJECT
private slots:
    // Fills app::components() once; absent_driver_manager_fails_at_once later switches its odbc
    // flag off and restores it.
    void initTestCase() { app::detect_components(); }

    void columns_keep_their_kind_data();
    void columns_keep_their_kind();
    void text_parameters_round_trip_data();
    void text_parameters_round_trip();
    void statement_stays_usable_after_a_failure();
    void fetch_one_reads_row_by_row();
    void statements_outlive_a_moved_connection();
    void connection_errors_carry_sqlstate_data();
    void connection_errors_carry_sqlstate();
    void absent_driver_manager_fails_at_once();
};

void TestOdbc::columns_keep_their_kind_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<app::SqlRow>("expected");
    const QDateTime first_february = app::wall_clock(QDate(2024, 2, 1), QTime(0, 0));
    QTest::addRow("integer, exact decimal, date-times, accented text")
        << "P001"
        << app::SqlRow{SqlValue::from_integer(1),
                       SqlValue::from_decimal("1234.500000"),
                       SqlValue::from_date_time(first_february),
                       SqlValue::from_text(QStringLiteral("Loyer février")),
                       SqlValue::from_date_time(app::wall_clock(QDate(2024, 3, 1), QTime(0, 0))),
                       SqlValue::from_integer(0),
                       SqlValue::from_text("F0012")};
    // Row P002 has NULL in the reference, due date and currency columns, each read as
    // SqlValue::absent(), and its CT_Num is compared with a trailing blank, so text is not
    // trimmed.
    QTest::addRow("NULL columns are absent, trailing blanks kept")
        << "P002"
        << app::SqlRow{SqlValue::from_integer(2),
                       SqlValue::from_decimal("1234.500000"),
                       SqlValue::from_date_time(first_february),
                       SqlValue::absent(),
                       SqlValue::absent(),
                       SqlValue::absent(),
                       SqlValue::from_text("F0012 ")};
    // 987654321098.765432 has 18 significant digits, more than a double keeps exactly, so the
    // value must stay in decimal text form all the way into SqlValue.
    QTest::addRow("more digits than a double holds")
        << "P010"
        << app::SqlRow{SqlValue::from_integer(5),
                       SqlValue::from_decimal("987654321098.765432"),
                       SqlValue::from_date_time(first_february),
                       SqlValue::from_text("Avoir"),
                       SqlValue::from_date_time(app::wall_clock(QDate(2024, 2, 15), QTime(0, 0))),
                       SqlValue::from_integer(2),
                       SqlValue::from_text("F0020")};
}

void TestOdbc::columns_keep_their_kind() {
    QFETCH(QString, piece);
    QFETCH(app::SqlRow, expected);
    OPEN_FIXTURE(connection, "SAGECOMPTA");
    database::Statement statement = connection.statement();
    statement.execute(
        QStringLiteral("SELECT EC_No, EC_Montant, JM_Date, EC_Reference, EC_Echeance, EC_Devise, CT_Num "
                       "FROM F_ECRITUREC WHERE EC_Piece = ?"),
        {piece});
    const QList<app::SqlRow> rows = statement.fetch_all();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.front().size(), expected.size());
    // Compared column by column so a failure names the column, its kind as a number and its text,
    // instead of only reporting unequal rows.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const SqlValue& value = rows.front()[i];
        QVERIFY2(value == expected[i], qPrintable(QStringLiteral("column %1: kind %2, \"%3\"")
                                                      .arg(i + 1)
                                                      .arg(static_cast<int>(value.kind))
                                                      .arg(value.to_text())));
    }
}

void TestOdbc::text_parameters_round_trip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column_size");
    // Empty text must come back as kind Text with no characters, distinct from the absent NULL in
    // the second column.
    QTest::addRow("empty text") << QString("") << 2000;
    QTest::addRow("accents and euro sign") << QStringLiteral("Écriture « été » 12 €") << 2000;
    // 1500 copies of 'x' then "fin", 1503 characters in all; the marker shows the end of the text
    // was not cut off.
    QTest::addRow("longer than one fetch buffer, in blocks")
        << QString(1500, QLatin1Char('x')) + "fin" << 2000;
    // A column too wide for blocks is read value by value, in pieces.
    QTest::addRow("wide column, in pieces") << QString(4500, QLatin1Char('y')) + "fin" << 5000;
    QTest::addRow("wide column, empty text") << QString("") << 5000;
}

void TestOdbc::text_parameters_round_trip() {
    QFETCH(QString, text);
    QFETCH(int, column_size);
    OPEN_FIXTURE(connection, "SAGECOMPTA");
    database::Statement statement = connection.statement();
    statement.execute(
        QStringLiteral("SELECT CAST(? AS NVARCHAR(%1)), CAST(NULL AS NVARCHAR(%1))").arg(column_size),
        {text});
    const std::optional<app::SqlRow> row = statement.fetch_one();
    QVERIFY(row.has_value());
    QCOMPARE(row->value(0).kind, SqlValue::Kind::Text);
    QCOMPARE(row->value(0).text, text);
    QVERIFY(row->value(1).is_absent());
}

void TestOdbc::statement_stays_usable_after_a_failure() {
    OPEN_FIXTURE(connection, "SAGECOMPTA");
    database::Statement statement = connection.statement();
    try {
        statement.execute(QStringLiteral("SELECT EC_Inexistante FROM F_ECRITUREC"));
        QFAIL("a statement on a missing column succeeded");
    } catch (const app::OdbcError& error) {
        // The error text must begin with "[42", three more word characters, "] " and then a
        // non-blank message; SQLSTATE class 42 is the standard class for syntax errors and access
        // rule violations.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\[42\w{3}\] \S)")).match(error.text()).hasMatch(),
                 qPrintable(error.text()));
    }
    // The same Statement then binds two QDateTime parameters covering all of 1 January 2024 and
    // must count exactly one row between them.
    statement.execute(
        QStringLiteral("SELECT COUNT(*) FROM F_ECRITUREC WHERE JM_Date BETWEEN ? AND ?"),
        {QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59))});
    const QList<app::SqlRow> rows = statement.fetch_all();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.front().value(0), SqlValue::from_integer(1));
}

void TestOdbc::fetch_one_reads_row_by_row() {
    OPEN_FIXTURE(connection, "SAGECOMPTA");
    database::Statement statement = connection.statement();
    statement.execute(QStringLiteral("SELECT EC_Piece FROM F_ECRITUREC WHERE EC_No <= 2 ORDER BY EC_No"));
    QCOMPARE(statement.fetch_one().value().value(0).text, QStringLiteral("P001"));
    QCOMPARE(statement.fetch_one().value().value(0).text, QStringLiteral("P002"));
    // EC_No <= 2 matches two rows, so the third fetch_one reports the end with an empty optional.
    QVERIFY(!statement.fetch_one().has_value());
    // A result left half-read does not stand in the way of the next statement.
    statement.execute(QStringLiteral("SELECT EC_Piece FROM F_ECRITUREC ORDER BY EC_No"));
    QCOMPARE(statement.fetch_one().value().value(0).text, QStringLiteral("P001"));
    // On an empty result fetch_one reports no row, and fetch_all after it still returns an empty
    // list rather than throwing.
    statement.execute(QStringLiteral("SELECT EC_Piece FROM F_ECRITUREC WHERE EC_No < 0"));
    QVERIFY(!statement.fetch_one().has_value());
    QVERIFY(statement.fetch_all().isEmpty());
}

void TestOdbc::statements_outlive_a_moved_connection() {
    std::optional<database::Statement> statement;
    {
        OPEN_FIXTURE(connection, "SAGECOMPTA");
        // The Statement is made from the moved-to Connection; both Connection objects are
        // destroyed at the closing brace, before the Statement runs.
        database::Connection moved = std::move(connection);
        statement.emplace(moved.statement());
    }
    statement->execute(QStringLiteral("SELECT COUNT(*) FROM F_JMOUV"));
    // F_JMOUV holds five rows in the fixture.
    QCOMPARE(statement->fetch_all().value(0).value(0), SqlValue::from_integer(5));
}

void TestOdbc::connection_errors_carry_sqlstate_data() {
    QTest::addColumn<QString>("connection_string");
    QTest::addColumn<QString>("sqlstate");
    QTest::addColumn<QString>("message_part");
    QTest::addRow("unregistered driver name") << "DRIVER={Pilote Inexistant};SERVER=127.0.0.1;"
                                              << "01000"
                                              << "Can't open lib 'Pilote Inexistant'";
    QTest::addRow("unknown data source") << "DSN=quelm_nulle_part;"
                                         << "IM002"
                                         << "Data source name not found";
}

void TestOdbc::connection_errors_carry_sqlstate() {
    QFETCH(QString, connection_string);
    QFETCH(QString, sqlstate);
    QFETCH(QString, message_part);
    // standin, from REQUIRE_STANDIN, supplies the ODBC folder that sys_ini keeps in place for the
    // whole connection attempt below.
    REQUIRE_STANDIN(standin);
    support::ScopedOdbcSysIni sys_ini(standin->odbc_folder());
    try {
        make_connection(connection_string);
        QFAIL("the connection opened");
    } catch (const app::OdbcError& error) {
        const QStringList records = error.text().split(QLatin1Char('\n'));
        // Every line of the error text must be one record: "[", five digits or capital letters, "]
        // ", then a non-blank message, as in "[IM002] ... Data source name not found".
        const QRegularExpression record(QStringLiteral(R"(^\[[0-9A-Z]{5}\] \S.*$)"));
        for (const QString& line : records)
            QVERIFY2(record.match(line).hasMatch(), qPrintable(error.text()));
        QVERIFY2(error.text().contains(QLatin1Char('[') + sqlstate + QStringLiteral("] ")),
                 qPrintable(error.text()));
        QVERIFY2(error.text().contains(message_part), qPrintable(error.text()));
    }
}

void TestOdbc::absent_driver_manager_fails_at_once() {
    REQUIRE_STANDIN(standin);
    // Marks the driver manager as missing; the scope guard sets it back when the test returns,
    // even after a failed check, so later tests still see ODBC.
    app::components().odbc = false;
    auto restore = qScopeGuard([] { app::components().odbc = true; });
    QVERIFY(!database::odbc_available());
    try {
        make_connection(standin->psql_connection_string(QStringLiteral("SAGECOMPTA")));
        QFAIL("a connection opened without the driver manager");
    } catch (const app::UserError& error) {
        // The text must be exactly ODBC_MISSING_TEXT, even though a working connection string for
        // the SAGECOMPTA database was given.
        QCOMPARE(error.text(), database::ODBC_MISSING_TEXT);
    }
}

QTEST_GUILESS_MAIN(TestOdbc)
#include "test_odbc.moc"
