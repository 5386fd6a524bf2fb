// The duplicate check and the connection check on their own threads against the SQL Server
// stand-in (or the real SQL Server of QUELM_REAL_SQLSERVER), over connection strings of the
// tests' own that reach the driver directly.
#include "app/startup.h"
#include "database/connection.h"
#include "jobs/workers.h"
#include "tests/database/fixture_connection.h"
#include "tests/jobs/worker_run.h"
#include "tests/support/linux_tools.h"
#include "tests/support/standin.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The same inclusive bounds as in the other worker tests: midnight of the first day to the last
// second of the last.
const QDateTime FEBRUARY_START(QDate(2024, 2, 1), QTime(0, 0));
const QDateTime FEBRUARY_END(QDate(2024, 2, 29), QTime(23, 59, 59));

// pdftotext writes the layout text to standard output ("-"), which is decoded as UTF-8.
QString pdf_text(const QString& path) {
    return QString::fromUtf8(
        support::run_linux_tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, 20000));
}

// Builds a report worker for SAGECOMPTA; the caller hands the raw pointer to WorkerRun, whose
// connections delete it once it finishes or fails.
jobs::DuplicateReportWorker* report_worker(const QStringList& strings, const QDateTime& start,
                                           const QDateTime& end, const QStringList& journals,
                                           const QStringList& fields, const QString& output_file) {
    // An empty journal list is labelled "Tous les journaux"; otherwise the codes are joined, e.g.
    // {"VTE", "BQ"} gives "VTE, BQ".
    return new jobs::DuplicateReportWorker(
        strings, QStringLiteral("SAGECOMPTA"), start, end, journals,
        journals.isEmpty() ? QStringLiteral("Tous les journaux") : journals.join(", "), fields, output_file);
}

} // namespace

class TestWorkersStandin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void report_with_duplicates_data();
    void report_with_duplicates();
    void report_without_duplicates_data();
    void report_without_duplicates();
    void report_file_cannot_be_written_data();
    void report_file_cannot_be_written();
    void unreachable_server();

private:
    QTemporaryDir temp_;
    // A connection string from fixture_connection_string; it is empty when the database cannot be
    // reached.
    QString sage_;
};

void TestWorkersStandin::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    app::detect_components();
    QVERIFY(temp_.isValid());
    sage_ = support::fixture_connection_string(QLatin1String(support::SAGE_DATABASE));
    // An empty string fails initTestCase with the reason, so no case runs without a database.
    QVERIFY2(!sage_.isEmpty(), qPrintable(support::Standin::why_unavailable()));
}

void TestWorkersStandin::report_with_duplicates_data() {
    QTest::addColumn<QStringList>("journals");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("groups");

    // February: F0012, F0020, F0040 and F0050 have two credit entries each; F0030 one.
    QTest::addRow("third party, all journals") << QStringList{} << QStringList{"ct_num"} << 8 << 4;
    QTest::addRow("third party and amount, one journal")
        << QStringList{"ACH"} << QStringList{"ct_num", "ec_montant"} << 6 << 3;
    QTest::addRow("third party and amount, two journals")
        << QStringList{"VTE", "BQ"} << QStringList{"ct_num", "ec_montant"} << 2 << 1;
    // Only F0040's invoice numbers, which differ by trailing blanks, are alike.
    QTest::addRow("five criteria without a date")
        << QStringList{} << QStringList{"ct_num", "ec_montant", "ec_refpiece", "ec_devise", "ec_reference"}
        << 2 << 1;
}

void TestWorkersStandin::report_with_duplicates() {
    QFETCH(QStringList, journals);
    QFETCH(QStringList, fields);
    QFETCH(int, records);
    QFETCH(int, groups);

    // The folder's name has accented letters, a space and the data tag; it does not exist yet, so
    // the worker must create it before writing.
    const QString output = temp_.filePath(
        QStringLiteral("Téléchargements %1/Doublons_fournisseurs.pdf").arg(QTest::currentDataTag()));
    RUN_WORKER(run, report_worker({sage_}, FEBRUARY_START, FEBRUARY_END, journals, fields, output));
    QCOMPARE(run.error(), QString());
    const auto result = run.result<jobs::ReportResult>();
    QCOMPARE(result.records, records);
    QCOMPARE(result.groups, groups);
    QCOMPARE(result.path, QDir::toNativeSeparators(output));

    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first five bytes must be the PDF signature, so the file is a real PDF and not just any
    // file.
    QVERIFY(file.read(5) == "%PDF-");
    const QString text = pdf_text(output);
    QVERIFY2(text.contains(QStringLiteral("%1 écriture(s) dans %2 groupe(s)").arg(records).arg(groups)),
             qPrintable(text));
}

void TestWorkersStandin::report_without_duplicates_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QStringList>("journals");

    // Each row yields no group: a period without entries, a month with a single entry, and a
    // journal without entries in February.
    QTest::addRow("period without entries")
        << QDateTime(QDate(2023, 6, 1), QTime(0, 0)) << QDateTime(QDate(2023, 6, 30), QTime(23, 59, 59))
        << QStringList{};
    QTest::addRow("March: one entry") << QDateTime(QDate(2024, 3, 1), QTime(0, 0))
                                      << QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)) << QStringList{};
    QTest::addRow("journal without entries") << FEBRUARY_START << FEBRUARY_END << QStringList{"OD"};
}

void TestWorkersStandin::report_without_duplicates() {
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QStringList, journals);

    const QString folder =
        temp_.filePath(QStringLiteral("vide-") + QString::fromLatin1(QTest::currentDataTag()));
    RUN_WORKER(run, report_worker({sage_}, start, end, journals, {"ct_num", "ec_montant"},
                                  folder + QStringLiteral("/Doublons_fournisseurs.pdf")));
    QCOMPARE(run.error(), QString());
    // The whole result is compared: zero records, zero groups and no path.
    QCOMPARE(run.result<jobs::ReportResult>(), (jobs::ReportResult{0, 0, QString()}));
    // A run without duplicates must not even create the folder.
    QVERIFY(!QFileInfo::exists(folder));
}

void TestWorkersStandin::report_file_cannot_be_written_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected_start");
    QTest::addColumn<bool>("reason_follows"); // the file system's own words after the program's

    // The data function itself creates these on disk: a plain file to put a folder under, and a
    // folder whose name ends in .pdf.
    const QString blocker = temp_.filePath(QStringLiteral("fichier.txt"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString folder = temp_.filePath(QStringLiteral("dossier.pdf"));
    QVERIFY(QDir().mkpath(folder));

    // Creating a folder below a regular file fails; the message is the whole error, with nothing
    // after it.
    QTest::addRow("folder below a file")
        << blocker + QStringLiteral("/Doublons_fournisseurs.pdf")
        << QStringLiteral("Impossible de créer le dossier du rapport « %1 ».")
               .arg(QDir::toNativeSeparators(blocker))
        << false;
    // The output path is an existing folder: the program's text is followed by the file system's
    // reason, so only the start and a longer length are checked.
    QTest::addRow("report path is a folder") << folder
                                             << QStringLiteral("Impossible d’écrire le rapport PDF « %1 » : ")
                                                    .arg(QDir::toNativeSeparators(folder))
                                             << true;
}

void TestWorkersStandin::report_file_cannot_be_written() {
    QFETCH(QString, output);
    QFETCH(QString, expected_start);
    QFETCH(bool, reason_follows);

    // A snapshot taken per row, hidden entries included, so the check after the run ignores what
    // earlier cases left in the shared folder.
    const QStringList before =
        QDir(temp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    RUN_WORKER(run, report_worker({sage_}, FEBRUARY_START, FEBRUARY_END, {}, {"ct_num"}, output));
    QCOMPARE(run.finished_spy.count(), 0);
    if (reason_follows)
        QVERIFY2(run.error().startsWith(expected_start) && run.error().size() > expected_start.size(),
                 qPrintable(run.error()));
    else
        QCOMPARE(run.error(), expected_start);
    // The failed write must leave nothing behind, not even a partial file or an empty folder.
    QCOMPARE(QDir(temp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

// Nothing listens on port 1: the driver's own text comes back, from both workers that take
// connection strings.
void TestWorkersStandin::unreachable_server() {
    REQUIRE_STANDIN(standin);
    QString unreachable = standin->psql_connection_string(QLatin1String(support::SAGE_DATABASE));
    // QString::replace changes nothing when the text is not found, so the next line checks that
    // the port was actually replaced.
    unreachable.replace(QStringLiteral("PORT=%1;").arg(standin->port()), QStringLiteral("PORT=1;"));
    QVERIFY(unreachable.contains(QLatin1String("PORT=1;")));

    RUN_WORKER(report, report_worker({unreachable}, FEBRUARY_START, FEBRUARY_END, {}, {"ct_num"},
                                     temp_.filePath(QStringLiteral("injoignable/rapport.pdf"))));
    QCOMPARE(report.finished_spy.count(), 0);
    QVERIFY2(report.error().startsWith(QLatin1String("[08001]")), qPrintable(report.error()));

    // The same unreachable string goes to the connection check; its server argument only echoes
    // that address, and the user and password are empty.
    RUN_WORKER(check, new jobs::ConnectionCheckWorker({unreachable}, QStringLiteral("127.0.0.1,1"), QString(),
                                                      QString()));
    QCOMPARE(check.finished_spy.count(), 0);
    // Both workers must pass on the driver's text unchanged, so their errors are identical.
    QCOMPARE(check.error(), report.error());
    // The report worker failed before creating its output folder.
    QVERIFY(!QFileInfo::exists(temp_.filePath(QStringLiteral("injoignable"))));
}

QTEST_GUILESS_MAIN(TestWorkersStandin)
#include "test_workers_standin.moc"
