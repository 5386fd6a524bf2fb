// The duplicate check in the main window: the request's checks, the report file's name and
// folder, the journals text, the start of the job and the handling of its three outcomes.
#include "app/constants.h"
#include "app/records.h"
#include "app/startup.h"
#include "app/theme.h"
#include "jobs/results.h"
#include "tests/mainwindow/window_harness.h"
#include "tests/support/scoped_env.h"
#include "widgets/animated_button.h"
#include "widgets/busy_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <memory>

using mainwindow::MessageKind;

// Registers MessageKind as a metatype so it can be a data column in outcomes_data and be compared
// through QTEST.
Q_DECLARE_METATYPE(MessageKind)

namespace {

// The box text expected when the job's error carries the IM002 code. The last row of outcomes_data
// and the live run in check_runs_behind_wait_window_and_fails both compare against it.
const QString DRIVER_MISSING_TEXT =
    QStringLiteral("Le pilote Microsoft ODBC Driver 17 ou 18 for SQL Server n’est pas installé.\n\n"
                   "Installez le pilote ODBC Microsoft correspondant, puis relancez le programme.");

// Re-declares these members of DuplicateControlApp as public, so the tests can call the handlers
// and inspect the job state directly rather than only through the buttons.
class CheckProbe : public harness::WindowProbe {
public:
    using DuplicateControlApp::_automatic_report_file;
    using DuplicateControlApp::_downloads_folder;
    using DuplicateControlApp::_get_filters;
    using DuplicateControlApp::_journals_text_for_report;
    using DuplicateControlApp::_on_report_failed;
    using DuplicateControlApp::_on_report_finished;
    using DuplicateControlApp::_report_thread;
    using DuplicateControlApp::_report_worker;
    using DuplicateControlApp::_set_action_buttons_enabled;
};

// Checks a box exactly when its code is in codes, so an empty list unticks every box and unknown
// codes are ignored. Each change goes through the box's own signals, which, as criteria_status
// shows, update the status line.
void tick_only(CheckProbe& window, const QStringList& codes) {
    for (const auto& [code, box] : window.criteria_checks)
        box->setChecked(codes.contains(code));
}

// Names the current page as plain text, so data rows can state the expected tab. Any page other
// than these four, such as the about page, reads "other".
QString current_tab(const CheckProbe& window) {
    QWidget* page = window.tabs->currentWidget();
    if (page == window.tab_control)
        return QStringLiteral("control");
    if (page == window.tab_criteria)
        return QStringLiteral("criteria");
    if (page == window.tab_settings)
        return QStringLiteral("settings");
    if (page == window.tab_conditions)
        return QStringLiteral("conditions");
    return QStringLiteral("other");
}

// Returns the last non-empty activity line from just after its first " — ". For example, "X —
// Recherche" gives "Recherche". Without that separator, indexOf gives -1 and mid(2) drops the
// first two characters.
QString last_activity_text(const CheckProbe& window) {
    const QStringList lines = window.activity_log->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return {};
    const QString line = lines.last();
    return line.mid(line.indexOf(QStringLiteral(" — ")) + 3);
}

} // namespace

// Receives what the desktop would open, noting how many message boxes had been shown by then.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Points at the current test's ScriptedPrompts messages. It is set in init and made null in
    // cleanup, and while it is null, open records -1.
    const QList<harness::Message>* messages = nullptr;
    QList<QUrl> urls;
    // Has one entry per opened URL: the number of message boxes already shown when that URL was
    // opened. Outcomes uses it to prove the PDF opens after the result box.
    QList<int> boxes_shown_before;
public slots:
    // Registered by this name in initTestCase as the handler for file URLs. A local file the
    // window asks the desktop to open lands here instead of in a real viewer.
    void open(const QUrl& url) {
        urls.append(url);
        boxes_shown_before.append(messages ? int(messages->size()) : -1);
    }
};

class TestDuplicateCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void refused_requests_data();
    void refused_requests();
    void accepted_filters_data();
    void accepted_filters();
    void journals_text_data();
    void journals_text();
    void downloads_folder_data();
    void downloads_folder();
    void report_file_name();
    void outcomes_data();
    void outcomes();
    void check_runs_behind_wait_window_and_fails();
    void terms_before_check_data();
    void terms_before_check();
    void criteria_status();

private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<support::ScopedEnv> env_;
    std::unique_ptr<harness::ScopedDownloadsFolder> downloads_;
    std::unique_ptr<harness::DataFolder> folder_;
    std::unique_ptr<harness::ScriptedPrompts> prompts_;
    UrlRecorder opened_;

    // Writes settings with accepted terms and the given server and database before building the
    // window, so the window starts from them. The default dates, 1 Feb 2024 in JJMMAA form and 29
    // Feb 2024 in JJ.MM.AAAA form, make a valid request.
    std::unique_ptr<CheckProbe> make_window(const QString& server = QStringLiteral("SRV"),
                                            const QString& database = QStringLiteral("COMPTA"),
                                            const QString& start = QStringLiteral("010224"),
                                            const QString& end = QStringLiteral("29.02.2024")) {
        app::SettingsDocument document = harness::accepted_settings();
        document["db"]["server"] = server.toStdString();
        document["db"]["database"] = database.toStdString();
        folder_->write_settings(document);
        auto window = std::make_unique<CheckProbe>();
        // The start-up connection check is not what these tests look at.
        window->autoload_timer->stop();
        window->date_start_input->setText(start);
        window->date_end_input->setText(end);
        return window;
    }

    QString home_downloads() const { return QDir(home_->path()).filePath(QStringLiteral("Downloads")); }
};

void TestDuplicateCheck::initTestCase() {
    app::detect_components();
    // The recorder is a member so it outlives every test. The handler is removed again in
    // cleanupTestCase.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened_, "open");
}

void TestDuplicateCheck::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestDuplicateCheck::init() {
    // The download folder lies under the home folder: give each test a home of its own.
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    // HOME is changed through an object that cleanup resets, so each test's change ends with that
    // test.
    env_ = std::make_unique<support::ScopedEnv>();
    env_->set("HOME", QFile::encodeName(home_->path()));
    downloads_ = std::make_unique<harness::ScopedDownloadsFolder>(home_downloads());
    folder_ = std::make_unique<harness::DataFolder>();
    prompts_ = std::make_unique<harness::ScriptedPrompts>();
    // Lets UrlRecorder count the boxes shown by this test's prompts.
    opened_.messages = &prompts_->messages;
    opened_.urls.clear();
    opened_.boxes_shown_before.clear();
}

void TestDuplicateCheck::cleanup() {
    // Copied because resetting prompts_ destroys the list. The comparison comes last because a
    // failing QCOMPARE returns at once, which would otherwise leave members unreleased.
    const QStringList unexpected = prompts_->unexpected;
    // Cleared before prompts_ is reset, so the recorder never points at a freed list.
    opened_.messages = nullptr;
    prompts_.reset();
    folder_.reset();
    downloads_.reset();
    env_.reset();
    home_.reset();
    QCOMPARE(unexpected, QStringList());
}

void TestDuplicateCheck::refused_requests_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("criteria");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tab");

    // Every row expects exactly one warning box. Together the rows fix the order of checks:
    // connection first, then the start date, the end date, the date order and finally the
    // criteria.
    const QStringList defaults{"date", "ct_num", "ec_montant"};
    const QString connection = QStringLiteral("Configurez et testez d’abord la connexion SQL.");
    const QString format = QStringLiteral("Format attendu : JJMMAA ou JJ.MM.AAAA.");
    QTest::addRow("no server") << ""
                               << "COMPTA"
                               << "010224"
                               << "290224" << defaults << "Connexion requise" << connection << "settings";
    // A database made only of spaces counts as missing. Because the connection is checked first,
    // this row's bad dates and empty criteria raise nothing.
    QTest::addRow("no database, before the bad dates are read")
        << "SRV"
        << "   "
        << ""
        << "xx" << QStringList{} << "Connexion requise" << connection << "settings";
    // A start of 2 Feb and an end of 1 Feb: both dates are valid, but the end comes first, so the
    // order message appears.
    QTest::addRow("end one day before start")
        << "SRV"
        << "COMPTA"
        << "02.02.2024"
        << "010224" << defaults << "Dates"
        << "La date de fin doit être supérieure ou égale à la date de début."
        << "control";
    QTest::addRow("empty start date") << "SRV"
                                      << "COMPTA"
                                      << ""
                                      << "290224" << defaults << "Dates" << format << "control";
    // Only the start date's error is shown. "1.2.24" fits neither accepted form, so the generic
    // format text appears, and the day-32 end date is never reported.
    QTest::addRow("both dates bad: only the start's error")
        << "SRV"
        << "COMPTA"
        << "1.2.24"
        << "320124" << defaults << "Dates" << format << "control";
    // "320124" has the six-digit shape, so it gets the day-range message quoting the text instead
    // of the format message.
    QTest::addRow("bad end date")
        << "SRV"
        << "COMPTA"
        << "010224"
        << "320124" << defaults << "Dates"
        << "Date invalide (320124) : le jour doit être compris entre 1 et 31 pour ce mois"
        << "control";
    // The date check comes before the criteria check, so an empty criteria list adds no second
    // box.
    QTest::addRow("bad dates and no criterion: only the dates box")
        << "SRV"
        << "COMPTA"
        << "abc"
        << "290224" << QStringList{} << "Dates" << format << "control";
    // With valid dates and no box ticked, the warning sends the user to the criteria page.
    QTest::addRow("no criterion") << "SRV"
                                  << "COMPTA"
                                  << "010224"
                                  << "290224" << QStringList{} << "Critères de doublon"
                                  << "Sélectionnez au moins un critère dans l’onglet « Critères de doublon »."
                                  << "criteria";
}

void TestDuplicateCheck::refused_requests() {
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QStringList, criteria);
    auto window = make_window(server, database, start, end);
    tick_only(*window, criteria);
    // Kept to prove that a refused request leaves the status line unchanged.
    const QString status_before = window->status_text->text();

    // Goes through the button's own connection, as a user click would.
    window->run_check_button->click();

    QCOMPARE(prompts_->messages.size(), 1);
    QCOMPARE(prompts_->messages[0].kind, MessageKind::Warning);
    QTEST(prompts_->messages[0].title, "title");
    QTEST(prompts_->messages[0].text, "text");
    QTEST(current_tab(*window), "tab");
    // No file was named (naming it creates the download folder) and no job started.
    QVERIFY(!QFileInfo::exists(home_downloads()));
    QVERIFY(!window->_operation_busy);
    QVERIFY(!window->_report_thread);
    QVERIFY(!window->_busy_dialog);
    QCOMPARE(window->status_text->text(), status_before);
    QVERIFY(window->run_check_button->isEnabled());
}

void TestDuplicateCheck::accepted_filters_data() {
    QTest::addColumn<QString>("start_text");
    QTest::addColumn<QString>("end_text");
    QTest::addColumn<QStringList>("ticked"); // in the order they are ticked
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QStringList>("fields");

    // The start becomes 00:00:00 and the end 23:59:59 of its day, so a single date covers the
    // whole day.
    QTest::addRow("same start and end day: the whole day")
        << "15.03.2024"
        << "150324" << QStringList{"date", "ct_num", "ec_montant"}
        << app::wall_clock(QDate(2024, 3, 15), QTime(0, 0))
        << app::wall_clock(QDate(2024, 3, 15), QTime(23, 59, 59))
        << QStringList{"date", "ct_num", "ec_montant"};
    // Spaces around the start are accepted, and so is a slash-separated end. The fields come back
    // in the boxes' order, not the order in which they were ticked.
    QTest::addRow("criteria in display order, whatever the order of ticking")
        << " 010124 "
        << "31/12/2024" << QStringList{"ec_echeance", "ec_refpiece", "date"}
        << app::wall_clock(QDate(2024, 1, 1), QTime(0, 0))
        << app::wall_clock(QDate(2024, 12, 31), QTime(23, 59, 59))
        << QStringList{"date", "ec_refpiece", "ec_echeance"};
}

void TestDuplicateCheck::accepted_filters() {
    QFETCH(QString, start_text);
    QFETCH(QString, end_text);
    QFETCH(QStringList, ticked);
    auto window = make_window();
    window->_selected_journal_codes = {QStringLiteral("VTE"), QStringLiteral("ACH")};
    // Unticks the defaults first so that only the listed codes end up ticked.
    tick_only(*window, {});
    for (const QString& code : ticked)
        for (const auto& [box_code, box] : window->criteria_checks)
            if (box_code == code)
                box->setChecked(true);
    window->date_start_input->setText(start_text);
    window->date_end_input->setText(end_text);

    // Returns an empty optional when the request is refused. Here the request is valid, so a value
    // is expected and no box is shown.
    const std::optional<mainwindow::CheckFilters> filters = window->_get_filters();

    QVERIFY(filters.has_value());
    QTEST(filters->start, "start");
    QTEST(filters->end, "end");
    QCOMPARE(filters->journals, QStringList({"VTE", "ACH"}));
    QTEST(filters->fields, "fields");
    QVERIFY(prompts_->messages.isEmpty());
    // A copy: a later change of the selection does not reach the request.
    window->_selected_journal_codes.clear();
    QCOMPARE(filters->journals, QStringList({"VTE", "ACH"}));
}

void TestDuplicateCheck::journals_text_data() {
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("text");
    QTest::addRow("no selection: all journals") << QStringList{} << "Tous les journaux";
    QTest::addRow("labels in the order of the selection")
        << QStringList{"VTE", "ACH"} << "VTE — Ventes, ACH — Achats";
    // BQ has an empty title and ZZZ is not among the applied journals, so each stands as its code
    // alone.
    QTest::addRow("empty title and missing code stand as the code alone")
        << QStringList{"BQ", "ZZZ", "ACH"} << "BQ, ZZZ, ACH — Achats";
    // A lower-case "ach" does not match "ACH", so it falls back to the code alone.
    QTest::addRow("codes compared exactly") << QStringList{"ach"} << "ach";
}

void TestDuplicateCheck::journals_text() {
    QFETCH(QStringList, selected);
    auto window = make_window();
    // BQ is given an empty title on purpose, for the third row of journals_text_data.
    window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")},
                             {QStringLiteral("VTE"), QStringLiteral("Ventes")},
                             {QStringLiteral("BQ"), QString()}});
    window->_selected_journal_codes = selected;
    QTEST(window->_journals_text_for_report(), "text");
}

void TestDuplicateCheck::downloads_folder_data() {
    QTest::addColumn<bool>("block_home_downloads");
    QTest::addColumn<QString>("expected"); // relative to home; "." is home itself
    // In test mode Qt's download location is always the home folder's "Downloads".
    QTest::addRow("home Downloads, created when missing") << false << "Downloads";
    // A file named Downloads occupies the spot where the folder would go, so the folder cannot be
    // created and the home folder is returned instead.
    QTest::addRow("Downloads cannot be created: the home folder") << true << ".";
}

void TestDuplicateCheck::downloads_folder() {
    QFETCH(bool, block_home_downloads);
    QFETCH(QString, expected);
    const QDir home(home_->path());
    if (block_home_downloads) {
        QFile file(home.filePath(QStringLiteral("Downloads")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    auto window = make_window();

    const QString folder = window->_downloads_folder();

#ifdef Q_OS_WIN
    // Windows takes the home folder from the account's profile, not from HOME.
    if (expected == QLatin1String("."))
        expected = QDir::homePath();
#endif
    QCOMPARE(QDir::cleanPath(folder), QDir::cleanPath(home.filePath(expected)));
    // The returned folder must exist, so in the first row the call itself must have created
    // Downloads.
    QVERIFY(QFileInfo(folder).isDir());
}

void TestDuplicateCheck::report_file_name() {
    auto window = make_window();
    // One second is taken off because the file name's stamp keeps whole seconds. If before were
    // 10:00:00.500, a stamp of 10:00:00 would fall below it; with the margin, before is
    // 09:59:59.500.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    const QString file = window->_automatic_report_file();
    const QDateTime after = QDateTime::currentDateTime();

    const QFileInfo info(file);
    QCOMPARE(QDir::cleanPath(info.absolutePath()), QDir::cleanPath(home_downloads()));
    const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("Doublons_fournisseurs_(\\d{8}_\\d{6})\\.pdf")));
    const QRegularExpressionMatch match = name.match(info.fileName());
    QVERIFY2(match.hasMatch(), qPrintable(info.fileName()));
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd_HHmmss"));
    QVERIFY(stamp >= before && stamp <= after);
    QVERIFY(!info.exists()); // named, not written
}

void TestDuplicateCheck::outcomes_data() {
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("groups");
    QTest::addColumn<QString>("path"); // or the error text
    QTest::addColumn<bool>("journals_loaded");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("activity");
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opens");

    const QString nothing = QStringLiteral("Aucun doublon n’a été détecté pour les critères sélectionnés.");
    // Native separators, so the box text compares equal on Windows as well.
    const QString report =
        QDir::toNativeSeparators(QStringLiteral("/tmp/r/Doublons_fournisseurs_20261214_190355.pdf"));
    QTest::addRow("zero entries: nothing opened")
        << false << 0 << 0 << "" << true << "Aucun doublon détecté." << app::SUCCESS
        << "Aucun doublon détecté pour les critères sélectionnés." << MessageKind::Information
        << "Résultat du contrôle" << nothing << false;
    // The entry count alone decides the result. Zero entries give the no-duplicate box and nothing
    // is opened, even with 3 groups and a path.
    QTest::addRow("zero entries with a path: still nothing opened")
        << false << 0 << 3 << report << false << "Aucun doublon détecté." << app::SUCCESS
        << "Aucun doublon détecté pour les critères sélectionnés." << MessageKind::Information
        << "Résultat du contrôle" << nothing << false;
    // Twelve entries in five groups: the box ends with the report path, and that file is then
    // opened.
    QTest::addRow("report written: the PDF opened after the box")
        << false << 12 << 5 << report << true << "Contrôle terminé : 12 écriture(s) dans 5 groupe(s)."
        << app::SUCCESS << "Rapport créé : 12 écriture(s) dans 5 groupe(s) détecté(s)."
        << MessageKind::Information << "Rapport généré"
        << "Contrôle terminé.\n\nÉcritures concernées : 12\nGroupes de doublons détectés : 5\n\nRapport PDF "
           ":\n" +
               report
        << true;
    // Entries with an empty path still report success, but the box's last line is empty and no
    // file is opened.
    QTest::addRow("entries with an empty path: empty last line, nothing opened")
        << false << 2 << 1 << "" << false << "Contrôle terminé : 2 écriture(s) dans 1 groupe(s)."
        << app::SUCCESS << "Rapport créé : 2 écriture(s) dans 1 groupe(s) détecté(s)."
        << MessageKind::Information << "Rapport généré"
        << "Contrôle terminé.\n\nÉcritures concernées : 2\nGroupes de doublons détectés : 1\n\nRapport PDF "
           ":\n"
        << false;
    QTest::addRow("job failed: the error text shown")
        << true << 0 << 0 << "[08001] Connexion refusée" << true << "Contrôle des doublons impossible."
        << app::DANGER << "Erreur lors du contrôle : [08001] Connexion refusée" << MessageKind::Critical
        << "Contrôle des doublons"
        << "[08001] Connexion refusée" << false;
    // The box shows the driver-missing text, while the status and activity lines keep the raw
    // driver-manager error.
    QTest::addRow("IM002: the driver-missing text shown, the error text logged")
        << true << 0 << 0 << "[IM002] [unixODBC][Driver Manager]Data source name not found" << false
        << "Contrôle des doublons impossible." << app::DANGER
        << "Erreur lors du contrôle : [IM002] [unixODBC][Driver Manager]Data source name not found"
        << MessageKind::Critical << "Contrôle des doublons" << DRIVER_MISSING_TEXT << false;
}

void TestDuplicateCheck::outcomes() {
    QFETCH(bool, failed);
    QFETCH(int, records);
    QFETCH(int, groups);
    QFETCH(QString, path);
    QFETCH(bool, journals_loaded);
    QFETCH(QString, colour);
    auto window = make_window();
    if (journals_loaded)
        window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")}});
    // As while a check runs.
    window->_operation_busy = true;
    window->_set_action_buttons_enabled(false);
    // Confirms the chooser starts disabled, so its final state depends only on the outcome
    // handler.
    QVERIFY(!window->journals_choose_button->isEnabled());

    // The handlers are called directly, as the worker's outcome would reach them, without starting
    // any thread.
    if (failed)
        window->_on_report_failed(path);
    else
        window->_on_report_finished(jobs::ReportResult{records, groups, path});

    QTEST(window->status_text->text(), "status");
    QVERIFY2(window->status_text->styleSheet().contains(colour),
             qPrintable(window->status_text->styleSheet()));
    QFETCH(QString, activity);
    QCOMPARE(last_activity_text(*window), activity);
    // Each activity line must also reach the data folder's log text.
    QVERIFY(folder_->log_text().contains(activity));
    QCOMPARE(prompts_->messages.size(), 1);
    QTEST(prompts_->messages[0].kind, "kind");
    QTEST(prompts_->messages[0].title, "title");
    QTEST(prompts_->messages[0].text, "text");

    QFETCH(bool, opens);
    if (opens) {
        QCOMPARE(opened_.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
        // The one opened URL came after exactly one box, the result box.
        QCOMPARE(opened_.boxes_shown_before, QList<int>{1});
    } else {
        QVERIFY(opened_.urls.isEmpty());
    }

    // The controls are back after every outcome; the journal chooser only with journals loaded.
    QVERIFY(!window->_operation_busy);
    QVERIFY(window->run_check_button->isEnabled());
    for (const auto& [code, box] : window->criteria_checks)
        QVERIFY2(box->isEnabled(), qPrintable(code));
    // The journal chooser comes back only when journals were applied. In the other rows it stays
    // disabled.
    QCOMPARE(window->journals_choose_button->isEnabled(), journals_loaded);
}

void TestDuplicateCheck::check_runs_behind_wait_window_and_fails() {
    // No driver is registered under the Microsoft names in this process: the job fails quickly
    // with the driver manager's text.
    auto window = make_window();
    window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")}});
    // Requests that arrive while the wait window is being painted find the check running.
    bool early_requests_ran = false;
    QMetaObject::invokeMethod(
        window.get(),
        [&] {
            early_requests_ran = true;
            // Both requests must return without starting anything. The single "démarrée" line and
            // the false _sql_busy below prove it.
            window->run_duplicate_check();
            window->test_connection();
        },
        Qt::QueuedConnection);

    window->run_check_button->click();

    QVERIFY(early_requests_ran);
    QCOMPARE(window->activity_log->toPlainText().count(QStringLiteral("Recherche des doublons démarrée.")),
             1);
    QVERIFY(!window->_sql_busy);
    // Running: flag set, controls off, wait window up, thread started.
    QVERIFY(window->_operation_busy);
    QVERIFY(window->_report_thread);
    QVERIFY(window->_report_worker);
    QVERIFY(window->_busy_dialog && window->_busy_dialog->isVisible());
    QCOMPARE(window->_busy_dialog->windowTitle(), QStringLiteral("Contrôle des doublons en cours"));
    QVERIFY(!window->run_check_button->isEnabled());
    QVERIFY(!window->journals_choose_button->isEnabled());
    for (const auto& [code, box] : window->criteria_checks)
        QVERIFY2(!box->isEnabled(), qPrintable(code));
    // The date fields stay enabled while the criteria boxes and buttons are disabled.
    QVERIFY(window->date_start_input->isEnabled());
    QCOMPARE(window->status_text->text(), QStringLiteral("Recherche des doublons en cours…"));
    QCOMPARE(last_activity_text(*window), QStringLiteral("Recherche des doublons démarrée."));
    // Naming the report file created the download folder, although nothing gets written into it.
    QVERIFY(QFileInfo(home_downloads()).isDir());

    // A second press while it runs changes nothing.
    QThread* const thread = window->_report_thread;
    // A second request while the job runs must leave the same thread in place and show no box.
    window->run_duplicate_check();
    QCOMPARE(window->_report_thread, thread);
    QVERIFY(prompts_->messages.isEmpty());

    // Polls the event loop for up to 20 seconds until the failure box has been shown.
    QTRY_COMPARE_WITH_TIMEOUT(prompts_->messages.size(), 1, 20000);
    QCOMPARE(prompts_->messages[0].kind, MessageKind::Critical);
    QCOMPARE(prompts_->messages[0].title, QStringLiteral("Contrôle des doublons"));
    QVERIFY2(prompts_->messages[0].text.contains(QLatin1String("ODBC Driver 17 for SQL Server")),
             qPrintable(prompts_->messages[0].text));
    QCOMPARE(window->status_text->text(), QStringLiteral("Contrôle des doublons impossible."));
    QCOMPARE(last_activity_text(*window),
             QStringLiteral("Erreur lors du contrôle : ") + prompts_->messages[0].text);
    QVERIFY(!window->_busy_dialog);
    QVERIFY(!window->_operation_busy);
    QVERIFY(window->run_check_button->isEnabled());
    QVERIFY(window->journals_choose_button->isEnabled());
    // Polled, because the thread pointer may still be set just after the box is shown.
    QTRY_VERIFY(!window->_report_thread);
    QVERIFY(!window->_report_worker);
    // The failed job leaves the folder empty and opens nothing.
    QVERIFY(QDir(home_downloads()).isEmpty());
    QVERIFY(opened_.urls.isEmpty());
}

void TestDuplicateCheck::terms_before_check_data() {
    QTest::addColumn<bool>("accept");
    QTest::addRow("declined: nothing starts") << false;
    QTest::addRow("accepted and stored: the check goes on") << true;
}

void TestDuplicateCheck::terms_before_check() {
    QFETCH(bool, accept);
    auto window = make_window();
    // Terms not accepted, in memory and in the file.
    window->config["conditions"] = app::SettingsDocument::object();
    folder_->write_settings(window->config);
    // Queues the answer that the scripted prompts give to the terms dialog.
    prompts_->dialog_answers.append(accept ? harness::accept_terms : harness::decline_terms);

    window->run_check_button->click();

    // Exactly one dialog, the terms dialog, is met before anything else happens.
    QCOMPARE(prompts_->dialogs, QStringList{QStringLiteral("widgets::ConditionsAcceptanceDialog")});
    QCOMPARE(window->_operation_busy, accept);
    QCOMPARE(window->_report_thread != nullptr, accept);
    QCOMPARE(window->_conditions_are_accepted(), accept);
    const app::SettingsDocument stored = folder_->stored_settings();
    // Only accepting the terms stores a version under "conditions" in the settings file.
    QCOMPARE(stored["conditions"].contains("version"), accept);
    if (!accept) {
        QVERIFY(prompts_->messages.isEmpty());
        // Declining switches to the conditions page and shows no box.
        QCOMPARE(current_tab(*window), QStringLiteral("conditions"));
        return;
    }
    // Once accepted, the job really starts and fails for lack of a driver, as in the previous
    // test.
    QTRY_COMPARE_WITH_TIMEOUT(prompts_->messages.size(), 1, 20000);
    QCOMPARE(prompts_->messages[0].title, QStringLiteral("Contrôle des doublons"));
    QTRY_VERIFY(!window->_report_thread);
}

void TestDuplicateCheck::criteria_status() {
    auto window = make_window();
    tick_only(*window, {QStringLiteral("ct_num")});
    // Any ticked criterion gives the muted status line.
    QCOMPARE(window->status_text->text(), QStringLiteral("Critères de doublon mis à jour."));
    QVERIFY(window->status_text->styleSheet().contains(app::MUTED));

    tick_only(*window, {});
    // With no box ticked, the status line warns at once, before any check is run.
    QCOMPARE(window->status_text->text(), QStringLiteral("Sélectionnez au moins un critère de doublon."));
    QVERIFY(window->status_text->styleSheet().contains(app::WARNING));

    // Ticks the last box in display order, whose code ec_echeance is the only selected field
    // afterwards.
    window->criteria_checks.last().second->setChecked(true);
    QCOMPARE(window->status_text->text(), QStringLiteral("Critères de doublon mis à jour."));
    QVERIFY(window->status_text->styleSheet().contains(app::MUTED));
    QCOMPARE(window->_selected_duplicate_fields(), QStringList{QStringLiteral("ec_echeance")});
}

QTEST_MAIN(TestDuplicateCheck)
#include "test_duplicate_check.moc"
