/*
 * Runs the program's listing, journal and duplicate search calls through the psql driver with the
 * driver manager's trace on, then reads back every statement the trace recorded. The driver is
 * registered in a temporary odbcinst together with the trace file. The inner block ends both the
 * connections and the scoped sys-ini setting before the trace is read. The check counts five
 * statements, fixes the first and the third, and requires each one to begin with SELECT or WITH.
 */
#include "app/errors.h"
#include "app/startup.h"
#include "database/connection.h"
#include "database/duplicate_search.h"
#include "tests/database/fixture_connection.h"

#include <QTemporaryDir>
#include <QtTest>

// The driver manager's own trace of every statement the program's queries send: only reading
// statements ever reach the server.
class TestOdbcTrace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { app::detect_components(); }
    void only_reading_statements_are_sent();
};

void TestOdbcTrace::only_reading_statements_are_sent() {
    REQUIRE_STANDIN(standin);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Under Wine the process traces from its start, into a file of its own.
    const QString trace = support::process_trace_file().isEmpty() ? folder.filePath("trace.log")
                                                                  : support::process_trace_file();
    // Registers only the psql driver, so every connection below goes through it and is written
    // into the trace.
    QVERIFY(support::write_odbcinst(folder.path(),
                                    {{support::PSQL_DRIVER_NAME, support::psql_driver_library()}}, trace));
    {
        support::ScopedOdbcSysIni sys_ini(folder.path());
        const auto open = [&](const char* name) {
            // Each connection gets a single string, so connect_any makes one attempt.
            return database::connect_any({standin->psql_connection_string(QLatin1String(name))});
        };
        database::Connection master = open("master");
        // _list_databases works on an already open connection; its statement is the first one
        // traced.
        QVERIFY(!database::_list_databases(master).isEmpty());

        database::Connection sage = open("SAGECOMPTA");
        QVERIFY(!database::list_journals(sage).isEmpty());
        const QDateTime start(QDate(2024, 2, 1), QTime(0, 0));
        const QDateTime end(QDate(2024, 2, 29), QTime(23, 59, 59));
        // This search is the third traced statement, checked below to begin with WITH
        // FilteredEntries.
        QVERIFY(!database::fetch_duplicate_records(
                     sage, start, end, {"ACH", "VTE"},
                     {"ct_num", "ec_montant", "ec_refpiece", "ec_devise", "ec_reference"})
                     .isEmpty());
        // Refused criteria send nothing.
        QVERIFY_THROWS_EXCEPTION(app::UserError, database::fetch_duplicate_records(sage, start, end, {}, {}));

        // In a database without journals, list_journals still returns entries.
        database::Connection without_journals = open("SAGESANSJOURNAUX");
        QVERIFY(!database::list_journals(without_journals).isEmpty());
    }
    const QStringList statements = support::traced_statements(trace);
    // Listing, journals, search, then the failed journal statement and its fallback.
    QCOMPARE(statements.size(), 5);
    QVERIFY(statements[0].startsWith("SELECT name FROM sys.databases"));
    QVERIFY(statements[2].startsWith("WITH FilteredEntries AS ("));
    for (const QString& statement : statements) {
        // Takes the first six characters, trimmed and upper-cased. "SELECT" must match whole,
        // while "WITH" is checked only as a prefix because the word is four letters long.
        const QString start = statement.trimmed().left(6).toUpper();
        QVERIFY2(start == "SELECT" || start.startsWith("WITH"), qPrintable(statement));
    }
}

QTEST_GUILESS_MAIN(TestOdbcTrace)
#include "test_odbc_trace.moc"
