// The workers with the program's own connection strings and statements, on their own threads,
// against the SQL Server stand-in through the test ODBC driver registered under Microsoft's
// driver names; the driver manager's trace shows what each run sent.
#include "app/startup.h"
#include "database/connection.h"
#include "jobs/workers.h"
#include "tests/jobs/worker_run.h"
#include "tests/support/linux_tools.h"
#include "tests/support/shim_setup.h"
#include "tests/support/standin.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using Journals = QList<app::Journal>;

namespace {

// SAGE names the database every check and report here targets; connection_check compares the
// result against it and expects the journal fallback statement for any other database.
const QString SAGE = QLatin1String(support::SAGE_DATABASE);
// Start at midnight and end at the last second of the month's last day, so entries dated on either
// bounding day fall inside the period.
const QDateTime FEBRUARY_START(QDate(2024, 2, 1), QTime(0, 0));
const QDateTime FEBRUARY_END(QDate(2024, 2, 29), QTime(23, 59, 59));
// The three criteria used by most report rows and by the failure runs; ALL_CRITERIA below extends
// them to seven.
const QStringList DEFAULT_CRITERIA = {"date", "ct_num", "ec_montant"};
const QStringList ALL_CRITERIA = {"date",      "ct_num",       "ec_montant", "ec_refpiece",
                                  "ec_devise", "ec_reference", "ec_echeance"};
// The exact list, in this order, that DatabasesWorker and a check whose login can open master must
// return; QCOMPARE on lists compares element by element, so order counts.
const QStringList ALL_DATABASES = {"Compta Filiale", "AUTREBASE",         "bureau",
                                   "SAGECOMPTA",     "SAGEJOURNAUXVIDES", "SAGESANSJOURNAUX"};

// The statements as the trace shows them: it cuts a long text short with "...".
QStringList as_traced(QStringList statements, const QStringList& traced) {
    // Only the common prefix is walked: extra expected statements stay as they are, so a length
    // mismatch still fails the later QCOMPARE. Example: expected "SELECT a, b FROM t" and traced
    // "SELECT a..." give "SELECT a" after chopped(3), a prefix, so the expected entry becomes
    // "SELECT a...". A shortened entry that is not a prefix is left alone, so the difference still
    // shows.
    for (qsizetype i = 0; i < statements.size() && i < traced.size(); ++i) {
        const QString& shown = traced[i];
        if (shown.endsWith(QLatin1String("...")) && statements[i].startsWith(shown.chopped(3)))
            statements[i] = shown;
    }
    // The list was taken by value, so the caller's expected statements are unchanged.
    return statements;
}

// Runs pdftotext with -layout and "-" as output, so the text comes back on standard output and is
// decoded as UTF-8; 20000 is the limit run_linux_tool takes.
QString pdf_text(const QString& path) {
    return QString::fromUtf8(support::run_linux_tool(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, 20000));
}

} // namespace

// All cases share the Standin pointer, the ODBC registration and the temporary folder that
// initTestCase sets up, so initTestCase must succeed before any case can run.
class TestWorkersShim : public QObject {
    Q_OBJECT

    const support::Standin* standin_ = nullptr;
    // Optional so that it is built only once standin_ is known, and destroyed in cleanupTestCase
    // rather than with the object.
    std::optional<support::ShimOdbc> odbc_;
    // Every report written by these cases goes below this folder, which is removed with the test
    // object.
    QTemporaryDir temp_;

    // Turns a kind such as "standin", "windows", "shim data" or "wrong password" into the user and
    // password pair that shim_login gives for it.
    QPair<QString, QString> login(const QString& kind) const { return support::shim_login(*standin_, kind); }

private slots:
    void initTestCase();
    void connection_check_data();
    void connection_check();
    void connection_check_refuses_a_database_without_entries();
    void connection_check_server_without_name_data();
    void connection_check_server_without_name();
    void failures_data();
    void failures();
    void databases();
    void duplicate_report_data();
    void duplicate_report();
    void duplicate_report_without_criteria_sends_nothing();
    void cleanupTestCase() { odbc_.reset(); }
};

void TestWorkersShim::initTestCase() {
    // Makes QStandardPaths return test locations, so the program's startup does not touch the
    // user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    app::detect_components();
    QVERIFY(temp_.isValid());
    standin_ = support::Standin::instance();
    // A null instance fails initTestCase with the reason, and QtTest then skips every other case.
    QVERIFY2(standin_, qPrintable(support::Standin::why_unavailable()));
    // Before any connection: the driver manager keeps the registration of the first one.
    odbc_.emplace(*standin_);
    // The registration must be ready before any worker connects, or every case would fail on the
    // driver name.
    QVERIFY2(odbc_->is_ready(), qPrintable(odbc_->error()));
}

// The test driver refuses a statement while another one's result is pending, as SQL Server
// does: every statement of the check runs on one connection after the previous result is done.
void TestWorkersShim::connection_check_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("database");
    QTest::addColumn<Journals>("journals");
    QTest::addColumn<QStringList>("databases");
    // How many connections the trace must see opened and closed: 2 when the database list is
    // fetched as well, 1 when it is not.
    QTest::addColumn<int>("connections");

    // Code and title pairs in the order the worker returns them; an empty title must come back as
    // an empty string.
    const Journals sage_journals = {{"ACH", "Achats"}, {"BQ", ""}, {"OD", ""}, {"VTE", "Ventes"}};
    QTest::addRow("SQL login") << "standin" << SAGE << sage_journals << ALL_DATABASES << 2;
    QTest::addRow("Windows authentication") << "windows" << SAGE << sage_journals << ALL_DATABASES << 2;
    // The data set's own login exists in SAGECOMPTA only: "master" refuses it.
    QTest::addRow("login that cannot open master: a success without databases")
        << "shim data" << SAGE << Journals{{"ACH", "Achats"}, {"VTE", "Ventes"}} << QStringList{} << 1;
    // Without a journal table, the fallback statement follows JOURNAL_STATEMENT, and the journals
    // carry codes only, with empty titles.
    QTest::addRow("no journal table: the codes of the entries, on the same connection")
        << "standin" << QStringLiteral("SAGESANSJOURNAUX")
        << Journals{{"ACH", ""}, {"BQ", ""}, {"OD", ""}, {"VTE", ""}} << ALL_DATABASES << 2;
}

void TestWorkersShim::connection_check() {
    QFETCH(QString, login);
    QFETCH(QString, database);
    QFETCH(Journals, journals);
    QFETCH(QStringList, databases);
    QFETCH(int, connections);

    // Reset on every row because duplicate_report sets the Windows login to the data set's user;
    // without this, the "windows" row would depend on which case ran before.
    odbc_->set_windows_login(standin_->user(), standin_->password());
    const auto [user, password] = this->login(login);
    const QString server = support::shim_server(*standin_);
    // Built just before the run, so it counts only the statements and connections of this run.
    const support::TraceSince trace;
    // RUN_WORKER both runs the worker and fails the case unless exactly one signal came and the
    // worker was disposed of.
    RUN_WORKER(run, new jobs::ConnectionCheckWorker(
                        database::build_connection_strings(server, database, user, password), server, user,
                        password));
    QCOMPARE(run.error(), QString());
    const auto result = run.result<jobs::ConnectionCheckResult>();
    QCOMPARE(result.database, database);
    // The name the server reports about itself, not the address the worker was given.
    QCOMPARE(result.server, QLatin1String(support::STANDIN_SERVER_NAME));
    QCOMPARE(result.journals, journals);
    QCOMPARE(result.databases, databases);

    // The statements expected in order; the two conditional ones below are appended after the
    // three that every successful check sends.
    QStringList sent{jobs::SERVER_NAMES_STATEMENT, jobs::SAGE_TABLE_STATEMENT, database::JOURNAL_STATEMENT};
    if (database != SAGE)
        sent.append(database::JOURNAL_FALLBACK_STATEMENT);
    if (connections == 2)
        sent.append(database::LIST_DATABASES_STATEMENT);
    const QStringList traced = trace.statements();
    // The expected list is shortened the way the trace shortens long statements, so the two
    // compare equal when they match.
    QCOMPARE(traced, as_traced(sent, traced));
    QCOMPARE(trace.opened(), connections);
    // Every connection opened by the check must also be closed, on success as well as on refusal.
    QCOMPARE(trace.closed(), connections);
}

// Nothing is listed after the refusal, and the connection is closed.
void TestWorkersShim::connection_check_refuses_a_database_without_entries() {
    const auto [user, password] = login(QStringLiteral("standin"));
    const QString server = support::shim_server(*standin_);
    const support::TraceSince trace;
    RUN_WORKER(run, new jobs::ConnectionCheckWorker(
                        database::build_connection_strings(server, QLatin1String(support::OTHER_DATABASE),
                                                           user, password),
                        server, user, password));
    // A refusal reports through failed only; finished must not have been emitted at all.
    QCOMPARE(run.finished_spy.count(), 0);
    QCOMPARE(run.error(), jobs::NOT_SAGE_DATABASE_TEXT);
    // The check stops right after the table test: neither the journal statement nor the database
    // list is sent.
    QCOMPARE(trace.statements(), (QStringList{jobs::SERVER_NAMES_STATEMENT, jobs::SAGE_TABLE_STATEMENT}));
    QCOMPARE(trace.opened(), 1);
    QCOMPARE(trace.closed(), 1);
}

void TestWorkersShim::connection_check_server_without_name_data() {
    // Three ways a server can lack a name: NULL, empty, and blanks only; each must fall back to
    // the configured name.
    QTest::addColumn<QString>("server_name"); // the SQL expression the server's name comes from
    QTest::addRow("NULL") << "CAST(NULL AS VARCHAR(128))";
    QTest::addRow("empty") << "''";
    QTest::addRow("blank") << "'   '";
}

// A server without a name of its own: the configured one, trimmed. The names come from a small
// schema of this test's own, the default schema of its own login.
void TestWorkersShim::connection_check_server_without_name() {
    QFETCH(QString, server_name);
    const QString user = QStringLiteral("QUELM_SANS_NOM");
    const QString password = QStringLiteral("SansNom1");
    try {
        database::Connection admin = database::Connection::open(standin_->psql_connection_string(SAGE), 8);
        database::Statement statement = admin.statement();
        // Swallows errors, so the two drops succeed whether or not a previous run left the user
        // and schema behind.
        const auto attempt = [&](const QString& sql) {
            try {
                statement.execute(sql);
            } catch (const std::exception&) {
                // Left by an earlier run against the same stand-in, or not there yet.
            }
        };
        attempt(QStringLiteral("DROP USER %1").arg(user));
        attempt(QStringLiteral("DROP SCHEMA SANSNOM CASCADE"));
        // Every creation must succeed; any exception reaches the outer catch and fails the case.
        // DB_NAME returns the name padded with blanks, so comparing result.database with SAGE also
        // checks that the worker trims it.
        for (const QString& sql : {
                 QStringLiteral("CREATE SCHEMA SANSNOM"),
                 QStringLiteral(
                     "CREATE FUNCTION SANSNOM.DB_NAME() RETURNS VARCHAR(128) RETURN ' SAGECOMPTA  '"),
                 QStringLiteral("CREATE FUNCTION SANSNOM.QUELM_SERVERNAME() RETURNS VARCHAR(128) RETURN %1")
                     .arg(server_name),
                 QStringLiteral(
                     "CREATE TABLE SANSNOM.F_JOURNAUX (JO_Num VARCHAR(6), JO_Intitule VARCHAR(35))"),
                 QStringLiteral("INSERT INTO SANSNOM.F_JOURNAUX VALUES ('ACH', 'Achats')"),
                 QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(user, password),
                 QStringLiteral("GRANT DBA TO %1").arg(user),
                 QStringLiteral("ALTER USER %1 SET INITIAL SCHEMA SANSNOM").arg(user),
             })
            statement.execute(sql);
    } catch (const std::exception& failure) {
        // QFAIL returns from the test function, so no worker runs on a half-built schema.
        QFAIL(failure.what());
    }

    // The configured name is passed with a leading blank and tab and two trailing blanks; the
    // result must be the bare server string, e.g. " \t" + server + "  " gives server.
    const QString server = support::shim_server(*standin_);
    RUN_WORKER(run, new jobs::ConnectionCheckWorker(
                        database::build_connection_strings(server, SAGE, user, password),
                        QStringLiteral(" \t") + server + QStringLiteral("  "), user, password));
    QCOMPARE(run.error(), QString());
    const auto result = run.result<jobs::ConnectionCheckResult>();
    QCOMPARE(result.database, SAGE);
    QCOMPARE(result.server, server);
    // The single row inserted into the schema's journal table.
    QCOMPARE(result.journals, (Journals{{"ACH", "Achats"}}));
}

void TestWorkersShim::failures_data() {
    QTest::addColumn<QString>("worker");
    // Empty means the real server from shim_server; a non-empty value is used as given.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("login");

    // Nothing listens on port 1.
    for (const char* worker : {"databases", "check", "report"}) {
        // Each worker kind gets both rows, so all three workers are checked against both kinds of
        // connection failure.
        QTest::addRow("%s, unreachable server", worker) << worker << "127.0.0.1,1"
                                                        << "standin";
        // The real server with a login kind whose password is refused.
        QTest::addRow("%s, wrong password", worker) << worker << ""
                                                    << "wrong password";
    }
}

// The driver's own text comes back, and no report is written.
void TestWorkersShim::failures() {
    QFETCH(QString, worker);
    QFETCH(QString, server);
    QFETCH(QString, login);
    // Rows with an empty server connect to the real server, so the failure comes from the login
    // alone.
    if (server.isEmpty())
        server = support::shim_server(*standin_);
    const auto [user, password] = this->login(login);
    const QStringList strings = database::build_connection_strings(server, SAGE, user, password);
    // The report lies in a subfolder that does not exist yet; the last check below makes sure a
    // failed run never creates it.
    const QString output = temp_.filePath(QStringLiteral("échec/Doublons_fournisseurs.pdf"));

    std::unique_ptr<support::WorkerRun> run;
    // Any worker name other than "databases" or "check" builds the report worker, the else branch.
    if (worker == u"databases")
        run = std::make_unique<support::WorkerRun>(new jobs::DatabasesWorker(server, user, password));
    else if (worker == u"check")
        run = std::make_unique<support::WorkerRun>(
            new jobs::ConnectionCheckWorker(strings, server, user, password));
    else
        run = std::make_unique<support::WorkerRun>(
            new jobs::DuplicateReportWorker(strings, SAGE, FEBRUARY_START, FEBRUARY_END, {},
                                            QStringLiteral("Tous les journaux"), DEFAULT_CRITERIA, output));
    // VERIFY_RUN rather than RUN_WORKER, because the run is built on the heap inside the branches
    // above.
    VERIFY_RUN(*run);
    QCOMPARE(run->finished_spy.count(), 0);
    // The driver's text starts with SQLSTATE 08001 (client unable to establish a connection) for
    // both the unreachable server and the refused password.
    QVERIFY2(run->error().startsWith(QLatin1String("[08001]")), qPrintable(run->error()));
    QVERIFY(!QFileInfo::exists(QFileInfo(output).path()));
}

void TestWorkersShim::databases() {
    // Both login kinds run in one case, each with its own trace, so the counts of one do not leak
    // into the other.
    for (const QString kind : {"standin", "windows"}) {
        const auto [user, password] = login(kind);
        const support::TraceSince trace;
        RUN_WORKER(run, new jobs::DatabasesWorker(support::shim_server(*standin_), user, password));
        QCOMPARE(run.error(), QString());
        QCOMPARE(run.result<QStringList>(), ALL_DATABASES);
        // The trace must show a connection string naming master, the database the list is read
        // from.
        QVERIFY2(trace.text().contains(QStringLiteral("DATABASE={master};")), "not connected to master");
        // No fixed number of connections is required, only that every one opened is closed.
        QCOMPARE(trace.closed(), trace.opened());
    }
}

void TestWorkersShim::duplicate_report_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QStringList>("criteria");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QStringList>("journals");
    // The records and groups the result and the PDF summary must report; 0 records means no file
    // at all.
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("groups");

    // The data set's February: F0012 on the 1st (two journals) and F0050 on the 29th form
    // groups under the default criteria; only F0050's pair is alike under all seven.
    QTest::addRow("default criteria, February")
        << "shim data" << DEFAULT_CRITERIA << FEBRUARY_START << FEBRUARY_END << QStringList{} << 4 << 2;
    // Under all seven criteria only one pair stays alike: 2 records in 1 group.
    QTest::addRow("all seven criteria")
        << "shim data" << ALL_CRITERIA << FEBRUARY_START << FEBRUARY_END << QStringList{} << 2 << 1;
    // Widening the period by one day on each side doubles the counts to 8 records in 4 groups,
    // which shows that both bounding days are included.
    QTest::addRow("31 January to 1 March: both bounding days in")
        << "shim data" << DEFAULT_CRITERIA << QDateTime(QDate(2024, 1, 31), QTime(0, 0))
        << QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59)) << QStringList{} << 8 << 4;
    QTest::addRow("journals ACH and VTE") << "shim data" << DEFAULT_CRITERIA << FEBRUARY_START << FEBRUARY_END
                                          << QStringList{"ACH", "VTE"} << 4 << 2;
    // Restricting to ACH halves the default February counts, to 2 records in 1 group.
    QTest::addRow("journal ACH only")
        << "shim data" << DEFAULT_CRITERIA << FEBRUARY_START << FEBRUARY_END << QStringList{"ACH"} << 2 << 1;
    QTest::addRow("Windows authentication")
        << "windows" << DEFAULT_CRITERIA << FEBRUARY_START << FEBRUARY_END << QStringList{} << 4 << 2;
    // From the month's second day on there is no duplicate: 0 and 0, so no file and no folder.
    QTest::addRow("no duplicate in March")
        << "shim data" << DEFAULT_CRITERIA << QDateTime(QDate(2024, 3, 2), QTime(0, 0))
        << QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)) << QStringList{} << 0 << 0;
}

void TestWorkersShim::duplicate_report() {
    QFETCH(QString, login);
    QFETCH(QStringList, criteria);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QStringList, journals);
    QFETCH(int, records);
    QFETCH(int, groups);

    // The Windows login is set to the data set's own user, so the "windows" row sees the same rows
    // as the "shim data" rows.
    odbc_->set_windows_login(QLatin1String(support::SHIM_DATA_USER),
                             QLatin1String(support::SHIM_DATA_PASSWORD));
    const auto [user, password] = this->login(login);
    // One folder per data tag, so no row can find a file or folder left by another row.
    const QString folder =
        temp_.filePath(QStringLiteral("rapport-") + QString::fromLatin1(QTest::currentDataTag()));
    const QString output = folder + QStringLiteral("/Doublons_fournisseurs_20240301_120000.pdf");
    const support::TraceSince trace;
    // The journal label is "Tous les journaux" for an empty list and the codes joined otherwise,
    // e.g. {"ACH", "VTE"} gives "ACH, VTE".
    RUN_WORKER(
        run,
        new jobs::DuplicateReportWorker(
            database::build_connection_strings(support::shim_server(*standin_), SAGE, user, password), SAGE,
            start, end, journals,
            journals.isEmpty() ? QStringLiteral("Tous les journaux") : journals.join(QStringLiteral(", ")),
            criteria, output));
    QCOMPARE(run.error(), QString());
    const auto result = run.result<jobs::ReportResult>();
    QCOMPARE(result.records, records);
    QCOMPARE(result.groups, groups);
    // The whole report comes from one statement on one connection.
    QCOMPARE(trace.statements().size(), 1);
    QCOMPARE(trace.opened(), 1);
    QCOMPARE(trace.closed(), 1);
    // Without records no path is returned and the output folder is never created.
    if (records == 0) {
        QCOMPARE(result.path, QString());
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    // The returned path uses the platform's native separators.
    QCOMPARE(result.path, QDir::toNativeSeparators(output));
    const QString text = pdf_text(output);
    // The summary line, e.g. 4 records in 2 groups gives "4 écriture(s) dans 2 groupe(s)".
    QVERIFY2(text.contains(QStringLiteral("%1 écriture(s) dans %2 groupe(s)").arg(records).arg(groups)),
             qPrintable(text));
}

// The criteria are refused once the connection is open, before any statement; the connection
// is closed again.
void TestWorkersShim::duplicate_report_without_criteria_sends_nothing() {
    const auto [user, password] = login(QStringLiteral("standin"));
    const QString output = temp_.filePath(QStringLiteral("sans-critere/Doublons_fournisseurs.pdf"));
    const support::TraceSince trace;
    RUN_WORKER(run,
               new jobs::DuplicateReportWorker(
                   database::build_connection_strings(support::shim_server(*standin_), SAGE, user, password),
                   SAGE, FEBRUARY_START, FEBRUARY_END, {}, QStringLiteral("Tous les journaux"), {}, output));
    QCOMPARE(run.finished_spy.count(), 0);
    QCOMPARE(run.error(), QStringLiteral("Sélectionnez au moins un critère de doublon."));
    QCOMPARE(trace.opened(), 1);
    QCOMPARE(trace.closed(), 1);
    // The refusal comes after the connection is opened but before any statement is sent.
    QCOMPARE(trace.statements(), QStringList{});
    // The report's folder is not created either.
    QVERIFY(!QFileInfo::exists(QFileInfo(output).path()));
}

// Only a QCoreApplication is needed: WorkerRun pumps its event loop to receive the queued signals.
QTEST_GUILESS_MAIN(TestWorkersShim)
#include "test_workers_shim.moc"
