// The workers on their own threads where no database server is needed: instance discovery with a
// fake sqlcmd, and the failures that come before any server is reached.
#include "app/startup.h"
#include "database/connection.h"
#include "database/odbc.h"
#include "jobs/workers.h"
#include "tests/database/instances_fake_sqlcmd.h"
#include "tests/jobs/worker_run.h"
#include "tests/support/standin.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QDateTime FEBRUARY_START(QDate(2024, 2, 1), QTime(0, 0));
const QDateTime FEBRUARY_END(QDate(2024, 2, 29), QTime(23, 59, 59));

} // namespace

class TestWorkers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void instances_data();
    void instances();
    void failures_before_any_server_data();
    void failures_before_any_server();
    void driver_library_missing_data();
    void driver_library_missing();

private:
    // Holds the report path of the failure rows and each odbcinst folder of
    // driver_library_missing, and is removed with the test object.
    QTemporaryDir temp_;
};

void TestWorkers::initTestCase() {
    // Test mode makes QStandardPaths use test locations instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    app::detect_components();
    QVERIFY(temp_.isValid());
}

void TestWorkers::instances_data() {
    QTest::addColumn<bool>("with_sqlcmd");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("expected");

    // The lines after "Servers:" are the names. "pc1" and "PC1" become one, keeping the first
    // seen, and the sort ignores case, so pc1 comes before PC2\SQLEXPRESS.
    QTest::addRow("network names, once each regardless of case, sorted")
        << true << QByteArray("Servers:\n    PC2\\SQLEXPRESS\n    pc1\n    PC1\n")
        << QStringList{"pc1", "PC2\\SQLEXPRESS"};
    QTest::addRow("sqlcmd fails: empty list") << true << QByteArray() << QStringList{};
    QTest::addRow("no sqlcmd: empty list") << false << QByteArray() << QStringList{};
}

void TestWorkers::instances() {
    QFETCH(bool, with_sqlcmd);
    QFETCH(QByteArray, output);
    QFETCH(QStringList, expected);

    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // Only the fake (or nothing) is found; /bin stays reachable for the fake's own shell.
    support::FakeSqlcmd sqlcmd(with_sqlcmd ? QByteArray("/bin:/usr/bin") : QFile::encodeName(empty.path()));
    QVERIFY(sqlcmd.is_valid());
    if (with_sqlcmd)
        QVERIFY(sqlcmd.install(output, {}, output.isEmpty() ? 1 : 0));

    RUN_WORKER(run, new jobs::InstancesWorker);
    // Neither a failing sqlcmd nor a missing one is reported as a failure; the result is an empty
    // list.
    QCOMPARE(run.failed_spy.count(), 0);
    QCOMPARE(run.result<QStringList>(), expected);
}

void TestWorkers::failures_before_any_server_data() {
    QTest::addColumn<QString>("worker");
    QTest::addColumn<bool>("odbc_present");
    QTest::addColumn<QString>("expected");

    const QString no_connection = QStringLiteral("Connexion ODBC impossible.");
    QTest::addRow("check, no connection string") << "check" << true << no_connection;
    QTest::addRow("report, no connection string") << "report" << true << no_connection;
    QTest::addRow("check, ODBC layer absent") << "check" << false << database::ODBC_MISSING_TEXT;
    QTest::addRow("report, ODBC layer absent") << "report" << false << database::ODBC_MISSING_TEXT;
    QTest::addRow("databases, ODBC layer absent") << "databases" << false << database::ODBC_MISSING_TEXT;
}

void TestWorkers::failures_before_any_server() {
    QFETCH(QString, worker);
    QFETCH(bool, odbc_present);
    QFETCH(QString, expected);

    const bool was_present = app::components().odbc;
    // ODBC is only ever switched off here, never switched on where the machine lacks it.
    app::components().odbc = odbc_present && was_present;
    // Restores the shared flag on every exit from the slot, a failed check included, so later rows
    // and slots see the real value.
    auto restore = qScopeGuard([was_present] { app::components().odbc = was_present; });
    // The folder of this path must not exist at the end, which shows the report worker failed
    // before creating anything.
    const QString output = temp_.filePath(QStringLiteral("jamais/rapport.pdf"));

    std::unique_ptr<support::WorkerRun> run;
    if (worker == QLatin1String("check"))
        run = std::make_unique<support::WorkerRun>(new jobs::ConnectionCheckWorker(
            {}, QStringLiteral("SRV"), QStringLiteral("sa"), QStringLiteral("pw")));
    else if (worker == QLatin1String("report"))
        run = std::make_unique<support::WorkerRun>(new jobs::DuplicateReportWorker(
            {}, QStringLiteral("SAGECOMPTA"), FEBRUARY_START, FEBRUARY_END, {},
            QStringLiteral("Tous les journaux"), {QStringLiteral("ct_num")}, output));
    else
        run = std::make_unique<support::WorkerRun>(
            new jobs::DatabasesWorker(QStringLiteral("SRV"), QStringLiteral("sa"), QStringLiteral("pw")));
    VERIFY_RUN(*run);
    // No finished signal is allowed: each row ends only in failure.
    QCOMPARE(run->finished_spy.count(), 0);
    // Compared whole, so the text is the program's own rather than a driver message.
    QCOMPARE(run->error(), expected);
    QVERIFY(!QFileInfo::exists(QFileInfo(output).path()));
}

void TestWorkers::driver_library_missing_data() {
    QTest::addColumn<QString>("worker");
    QTest::addRow("databases") << "databases";
    QTest::addRow("connection check") << "check";
    QTest::addRow("duplicate report") << "report";
}

// Both Microsoft driver names registered at libraries that do not exist: the driver manager's
// own text of the last attempt (Driver 17) comes back unchanged.
void TestWorkers::driver_library_missing() {
    QFETCH(QString, worker);

    // One folder per worker row, so each row writes its own odbcinst.
    const QString folder = temp_.filePath(QStringLiteral("odbc-missing-") + worker);
    // Neither library exists, so loading either driver fails before any server is reached.
    const QString missing_18 = temp_.filePath(QStringLiteral("absent/driver18.so"));
    const QString missing_17 = temp_.filePath(QStringLiteral("absent/driver17.so"));
    QVERIFY(support::write_odbcinst(folder, {{QString::fromLatin1(support::DRIVER_18_NAME), missing_18},
                                             {QString::fromLatin1(support::DRIVER_17_NAME), missing_17}}));
    support::ScopedOdbcSysIni sys_ini(folder);

    const QString server = QStringLiteral("127.0.0.1,1433");
    // The check and report workers get these strings; DatabasesWorker gets only the server and the
    // login.
    const QStringList strings = database::build_connection_strings(
        server, QStringLiteral("SAGECOMPTA"), QStringLiteral("sa"), QStringLiteral("pw"));
    std::unique_ptr<support::WorkerRun> run;
    if (worker == QLatin1String("databases"))
        run = std::make_unique<support::WorkerRun>(
            new jobs::DatabasesWorker(server, QStringLiteral("sa"), QStringLiteral("pw")));
    else if (worker == QLatin1String("check"))
        run = std::make_unique<support::WorkerRun>(
            new jobs::ConnectionCheckWorker(strings, server, QStringLiteral("sa"), QStringLiteral("pw")));
    else
        run = std::make_unique<support::WorkerRun>(new jobs::DuplicateReportWorker(
            strings, QStringLiteral("SAGECOMPTA"), FEBRUARY_START, FEBRUARY_END, {},
            QStringLiteral("Tous les journaux"), {QStringLiteral("ct_num")},
            temp_.filePath(QStringLiteral("rapport.pdf"))));
    VERIFY_RUN(*run);
    QCOMPARE(run->finished_spy.count(), 0);
    const QString error = run->error();
    // The driver manager's load error for Driver 17's path, the last attempt, must be in the text.
    QVERIFY2(error.contains(QLatin1String("Can't open lib")) && error.contains(missing_17),
             qPrintable(error));
    // Driver 18's path must be absent, so the earlier attempt's error is not kept alongside the
    // last one.
    QVERIFY2(!error.contains(missing_18), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestWorkers)
#include "test_workers.moc"
