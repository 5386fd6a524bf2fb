/*
 * Each test opens its own connection to the fixture database through OPEN_FIXTURE. The server name
 * is checked only as non-empty text. The search results are compared piece by piece, order
 * included, together with the first group's key.
 */
#include "app/startup.h"
#include "database/duplicate_search.h"
#include "tests/database/fixture_connection.h"

#include <QtTest>

// What the stand-in engine cannot run by itself, against a real SQL Server holding the fixture
// (QUELM_REAL_SQLSERVER); reported as skipped otherwise.
class TestRealSqlServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        REQUIRE_REAL_SQLSERVER();
        app::detect_components();
    }

    void database_and_server_names();
    void date_criteria_data();
    void date_criteria();
};

void TestRealSqlServer::database_and_server_names() {
    OPEN_FIXTURE(connection, "SAGECOMPTA");
    database::Statement statement = connection.statement();
    statement.execute(QStringLiteral("SELECT DB_NAME(), @@SERVERNAME"));
    const app::SqlRow row = statement.fetch_one().value();
    // Compared with a text value, so both the kind and the text must match.
    QCOMPARE(row.value(0), app::SqlValue::from_text(QStringLiteral("SAGECOMPTA")));
    QCOMPARE(row.value(1).kind, app::SqlValue::Kind::Text);
    // The name depends on the server, so only its kind and that it is not empty are checked.
    QVERIFY(!row.value(1).text.isEmpty());
}

void TestRealSqlServer::date_criteria_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("expected"); // EC_Piece of each row, in order
    QTest::addColumn<QString>("first_key");
    QTest::addRow("entry date and amount")
        << QStringList{"date", "ec_montant"} << QStringList{"P050", "P051"} << "10:20/02/2024|8:300.0000";
    // Grouped by due date first, the key starts with the due date. P041 before P040 shows that the
    // order within a group is not by piece.
    QTest::addRow("due date and third party")
        << QStringList{"ec_echeance", "ct_num"} << QStringList{"P041", "P040", "P050", "P051"}
        << "10:10/03/2024|5:F0040";
}

void TestRealSqlServer::date_criteria() {
    QFETCH(QStringList, fields);
    QFETCH(QStringList, expected);
    QFETCH(QString, first_key);
    OPEN_FIXTURE(connection, "SAGECOMPTA");
    const QList<app::DuplicateRecord> records =
        database::fetch_duplicate_records(connection, QDateTime(QDate(2024, 2, 1), QTime(0, 0)),
                                          QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), {}, fields);
    QStringList pieces;
    for (const app::DuplicateRecord& record : records)
        pieces.append(record.EC_Piece.to_text());
    QCOMPARE(pieces, expected);
    // Only the first record's key is compared; its parts follow the order of the fields in the
    // row.
    QCOMPARE(records.front().GroupKey.to_text(), first_key);
}

QTEST_GUILESS_MAIN(TestRealSqlServer)
#include "test_real_sqlserver.moc"
