/*
 * Tests the catalogue functions over the fixture databases: listing databases, counting the
 * accounting table, listing journals and their fallback, and connect_any, which tries connection
 * strings in order. The connect_any cases need driver registrations that unixODBC reads only once
 * per process. For those, main doubles as a child: started with the flag below, it registers the
 * drivers of a given folder, calls connect_any and prints one line that the parent checks.
 * Otherwise main runs the QtTest cases.
 */
#include "app/errors.h"
#include "app/startup.h"
#include "database/connection.h"
#include "tests/database/fixture_connection.h"
#include "tests/support/linux_tools.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

// Lets QList<app::Journal> be used as a QTest data column.
Q_DECLARE_METATYPE(QList<app::Journal>)

namespace {

// The first argument that turns this executable into the connect_any child instead of a test run.
const QString CONNECT_ANY_CHILD = QStringLiteral("--connect-any-child");

// Counts objects named F_ECRITUREC in the connected database, 1 in SAGECOMPTA and 0 in AUTREBASE,
// which tells which database a connection reached.
qint64 count_f_ecriturec(database::Connection& connection) {
    database::Statement statement = connection.statement();
    statement.execute(QStringLiteral("SELECT COUNT(*) FROM sys.objects WHERE name = 'F_ECRITUREC'"));
    return statement.fetch_one().value().value(0).integer;
}

} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { app::detect_components(); }

    void database_listing_leaves_out_system_and_offline();
    void accounting_table_count_data();
    void accounting_table_count();
    void journals_data();
    void journals();
    void fallback_error_reaches_the_caller();
    void connect_any_order_and_fallback_data();
    void connect_any_order_and_fallback();
    void connect_any_without_strings();
    void connect_any_without_driver_manager();

private:
    QTemporaryDir folder_;
};

void TestCatalogue::database_listing_leaves_out_system_and_offline() {
    OPEN_FIXTURE(connection, "master");
    const QStringList names = database::_list_databases(connection);
    if (!support::using_real_sqlserver()) {
        // Names trimmed; NULL and empty names, ids 1 to 4 and states other than ONLINE left out.
        QCOMPARE(names, (QStringList{"Compta Filiale", "AUTREBASE", "bureau", "SAGECOMPTA",
                                     "SAGEJOURNAUXVIDES", "SAGESANSJOURNAUX"}));
        return;
    }
    // A real server may hold other databases, so only the presence and absence of named ones is
    // checked.
    for (const char* present : {"SAGECOMPTA", "AUTREBASE", "SAGESANSJOURNAUX", "SAGEJOURNAUXVIDES"})
        QVERIFY2(names.contains(QLatin1String(present)), present);
    for (const char* system : {"master", "tempdb", "model", "msdb"})
        QVERIFY2(!names.contains(QLatin1String(system), Qt::CaseInsensitive), system);
}

void TestCatalogue::accounting_table_count_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<qint64>("count");
    QTest::addRow("accounting database") << "SAGECOMPTA" << qint64(1);
    QTest::addRow("other database") << "AUTREBASE" << qint64(0);
}

void TestCatalogue::accounting_table_count() {
    QFETCH(QString, database);
    QFETCH(qint64, count);
    // An empty string means no server is reachable.
    const QString text = support::fixture_connection_string(database);
    if (text.isEmpty())
        QFAIL(qPrintable(support::Standin::why_unavailable()));
    database::Connection connection = database::Connection::open(text, 8);
    QCOMPARE(count_f_ecriturec(connection), count);
}

void TestCatalogue::journals_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QList<app::Journal>>("expected");
    QTest::addRow("trimmed codes and titles, blank codes never listed")
        << "SAGECOMPTA" << QList<app::Journal>{{"ACH", "Achats"}, {"BQ", ""}, {"OD", ""}, {"VTE", "Ventes"}};
    QTest::addRow("no journal with a code: empty, no fallback")
        << "SAGEJOURNAUXVIDES" << QList<app::Journal>{};
    // Without a journal table the codes are gathered from the entries and journal months, and
    // their titles are empty.
    QTest::addRow("no journal table: codes of the entries and journal months")
        << "SAGESANSJOURNAUX" << QList<app::Journal>{{"ACH", ""}, {"BQ", ""}, {"OD", ""}, {"VTE", ""}};
}

void TestCatalogue::journals() {
    QFETCH(QString, database);
    QFETCH(QList<app::Journal>, expected);
    const QString text = support::fixture_connection_string(database);
    if (text.isEmpty())
        QFAIL(qPrintable(support::Standin::why_unavailable()));
    database::Connection connection = database::Connection::open(text, 8);
    const QList<app::Journal> journals = database::list_journals(connection);
    QStringList shown;
    for (const app::Journal& journal : journals)
        shown.append(journal.code + "=" + journal.title);
    // On failure the message lists what was returned as "code=title" pairs, for example
    // "ACH=Achats, BQ=".
    QVERIFY2(journals == expected, qPrintable(shown.join(", ")));
}

// AUTREBASE has no journal tables, so the fallback query fails too; its OdbcError must reach the
// caller with a bracketed state at the start of its text.
void TestCatalogue::fallback_error_reaches_the_caller() {
    OPEN_FIXTURE(connection, "AUTREBASE");
    try {
        database::list_journals(connection);
        QFAIL("journals listed in a database without journal tables");
    } catch (const app::OdbcError& error) {
        QVERIFY2(error.text().startsWith(QLatin1Char('[')), qPrintable(error.text()));
    }
}

void TestCatalogue::connect_any_order_and_fallback_data() {
    // Each driver is registered at psqlODBC ("psql") or at a library that does not exist
    // ("missing"), or not at all (""); the Driver 18 string names SAGECOMPTA, the Driver 17 one
    // AUTREBASE, so the database reached tells which string opened.
    QTest::addColumn<QString>("driver_18");
    QTest::addColumn<QString>("driver_17");
    QTest::addColumn<bool>("wrong_password_18");
    QTest::addColumn<QString>("outcome"); // database reached, or a part of the error text
    QTest::addRow("Driver 18 first") << "psql"
                                     << "psql" << false << "SAGECOMPTA";
    QTest::addRow("Driver 18 library missing: Driver 17") << "missing"
                                                          << "psql" << false << "AUTREBASE";
    QTest::addRow("Driver 18 not registered: Driver 17") << ""
                                                         << "psql" << false << "AUTREBASE";
    QTest::addRow("Driver 18 refuses the login: Driver 17") << "psql"
                                                            << "psql" << true << "AUTREBASE";
    // The %1 is filled in with the case folder's Linux path before comparing.
    QTest::addRow("both missing: the last attempt's error")
        << "missing"
        << "missing" << false << "[01000] [unixODBC][Driver Manager]Can't open lib '%1/driver17.so'";
    // With Driver 17 not registered at all, the error names the driver rather than a library file.
    QTest::addRow("login refused, Driver 17 absent: Driver 17's error")
        << "psql"
        << "" << true << "Can't open lib 'ODBC Driver 17 for SQL Server'";
}

void TestCatalogue::connect_any_order_and_fallback() {
    QFETCH(QString, driver_18);
    QFETCH(QString, driver_17);
    QFETCH(bool, wrong_password_18);
    QFETCH(QString, outcome);
    REQUIRE_STANDIN(standin);
    QVERIFY(folder_.isValid());
    // A folder a case, named after it in characters every file system takes (no ":" on Windows).
    QString name = QString::fromLatin1(QTest::currentDataTag());
    for (QChar& character : name)
        if (!character.isLetterOrNumber())
            character = u'_';
    const QString odbc = folder_.filePath(name);
    QList<support::OdbcDriverEntry> drivers;
    // "psql" maps to the real psqlODBC library; "missing" maps to a file in the case folder that
    // is never written, so the driver manager cannot load it.
    const auto library = [&](const QString& kind, const QString& file) {
        return kind == "psql" ? support::psql_driver_library() : odbc + "/" + file;
    };
    if (!driver_18.isEmpty())
        drivers.append({support::DRIVER_18_NAME, library(driver_18, "driver18.so")});
    if (!driver_17.isEmpty())
        drivers.append({support::DRIVER_17_NAME, library(driver_17, "driver17.so")});
    QVERIFY(support::write_odbcinst(odbc, drivers));

    QString first = standin->connection_string_for_driver(support::DRIVER_18_NAME, "SAGECOMPTA");
    // Only the first string gets a wrong password, so Driver 18 is refused the login and Driver 17
    // is tried.
    if (wrong_password_18)
        first.replace("PWD=" + standin->password() + ";", "PWD=faux" + standin->password() + ";");
    const QString second = standin->connection_string_for_driver(support::DRIVER_17_NAME, "AUTREBASE");

    // unixODBC keeps what it read of odbcinst.ini for the rest of a process: each registration
    // is tried in a process of its own. Under Wine the child's driver manager reads the folder
    // this process was given, not one the child names: the scope gives this process its own
    // file back once the child has rewritten it.
    support::ScopedOdbcSysIni keep_own_registrations(odbc);
    QProcess child;
    // The child receives the folder, then the two strings in the order connect_any must try them.
    child.start(QCoreApplication::applicationFilePath(), {CONNECT_ANY_CHILD, odbc, first, second});
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // The child always returns 0; the outcome is carried by its printed line instead.
    QCOMPARE(child.exitCode(), 0);
    if (outcome == "SAGECOMPTA" || outcome == "AUTREBASE") {
        // "opened:1" means the first string reached SAGECOMPTA; "opened:0" means the second string
        // reached AUTREBASE.
        QCOMPARE(output, QStringLiteral("opened:%1").arg(outcome == "SAGECOMPTA" ? 1 : 0));
    } else {
        QVERIFY2(output.startsWith("OdbcError:"), qPrintable(output));
        // The driver manager names the library as the Linux side does.
        const QString expected = outcome.contains("%1") ? outcome.arg(support::linux_path(odbc)) : outcome;
        QVERIFY2(output.contains(expected), qPrintable(output));
        // The error reported must come from the last attempt, not from the Driver 18 string.
        QVERIFY2(!output.contains("driver18"), qPrintable(output));
    }
}

void TestCatalogue::connect_any_without_strings() {
    try {
        // An empty list gives a UserError with a fixed message, not an OdbcError.
        database::connect_any({});
        QFAIL("connected without a connection string");
    } catch (const app::UserError& error) {
        QCOMPARE(error.text(), QStringLiteral("Connexion ODBC impossible."));
    }
}

void TestCatalogue::connect_any_without_driver_manager() {
    REQUIRE_STANDIN(standin);
    // Clearing the odbc flag makes the driver manager look absent; the guard sets it back even
    // when a check fails.
    app::components().odbc = false;
    auto restore = qScopeGuard([] { app::components().odbc = true; });
    // Both a non-empty and an empty list must give ODBC_MISSING_TEXT, so the missing driver
    // manager is reported before the empty-list message.
    for (const QStringList& strings :
         {QStringList{standin->psql_connection_string("SAGECOMPTA")}, QStringList{}}) {
        try {
            database::connect_any(strings);
            QFAIL("connected without the driver manager");
        } catch (const app::UserError& error) {
            QCOMPARE(error.text(), database::ODBC_MISSING_TEXT);
        }
    }
    try {
        database::list_databases("127.0.0.1", "sa", "pw");
        QFAIL("listed databases without the driver manager");
    } catch (const app::UserError& error) {
        QCOMPARE(error.text(), database::ODBC_MISSING_TEXT);
    }
}

// The child of connect_any_order_and_fallback: registers the drivers of <folder>/odbcinst.ini,
// tries the strings and prints what became of them.
int connect_any_child(const QString& folder, const QStringList& strings) {
    // The scope points the driver manager at the case folder before detect_components runs, so the
    // registrations read are that case's.
    support::ScopedOdbcSysIni sys_ini(folder);
    app::detect_components();
    QTextStream out(stdout);
    try {
        // Each outcome is printed as one prefixed line; "other:" matches neither form the parent
        // accepts, so the case fails.
        database::Connection connection = database::connect_any(strings, 8);
        out << "opened:" << count_f_ecriturec(connection) << Qt::endl;
    } catch (const app::OdbcError& error) {
        out << "OdbcError:" << error.text() << Qt::endl;
    } catch (const std::exception& error) {
        out << "other:" << error.what() << Qt::endl;
    }
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The arguments are the program, the flag, the folder, then the connection strings.
    if (arguments.size() >= 3 && arguments[1] == CONNECT_ANY_CHILD)
        return connect_any_child(arguments[2], arguments.mid(3));
    // Otherwise this is a normal test run; main is written by hand, so QTEST_SET_MAIN_SOURCE_PATH
    // is called here to do what QTEST_MAIN would.
    TestCatalogue test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_catalogue.moc"
