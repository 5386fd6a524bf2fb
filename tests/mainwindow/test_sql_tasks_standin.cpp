// The connection check and the database listing of the main window on the SQL Server stand-in,
// the program's own connection strings reaching it through the test ODBC driver, as a user
// runs them from the SQL settings page or as the start-up task runs them.
#include "app/constants.h"
#include "app/startup.h"
#include "jobs/workers.h"
#include "tests/mainwindow/test_sql_tasks_probe.h"
#include "tests/support/shim_setup.h"
#include "widgets/animated_button.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include <memory>

using app::Journal;
using harness::activity_lines;
using harness::SqlTaskProbe;
using harness::SqlWindow;

namespace {

// Converted once so the comparisons below take QStrings: SAGE is the database the check accepts
// and loads journals from, OTHER the one it rejects with the not-a-Sage-database text, and STANDIN
// the server name the check's status, log line and box report.
const QString SAGE = QString::fromLatin1(support::SAGE_DATABASE);
const QString OTHER = QString::fromLatin1(support::OTHER_DATABASE);
const QString STANDIN = QString::fromLatin1(support::STANDIN_SERVER_NAME);

// The online user databases of the fixture's server, as the listing gives them.
const QStringList LISTED{"Compta Filiale", "AUTREBASE",         "bureau",
                         "SAGECOMPTA",     "SAGEJOURNAUXVIDES", "SAGESANSJOURNAUX"};
// The journals the check loads from SAGE, in the order the window keeps them; BQ and OD come with
// empty labels. The four entries match the count of 4 in the check's log line and box.
const QList<Journal> SAGE_JOURNALS{{"ACH", "Achats"}, {"BQ", ""}, {"OD", ""}, {"VTE", "Ventes"}};

// The field's database first in its own spelling, then the others in the order listed.
QStringList listed_with(const QString& first) {
    // Example: listed_with("sagecompta") gives "sagecompta", "Compta Filiale", "AUTREBASE",
    // "bureau", "SAGEJOURNAUXVIDES", "SAGESANSJOURNAUX". The case-insensitive compare drops
    // "SAGECOMPTA", so the name appears once, in the field's spelling, and the list keeps LISTED's
    // size whenever first matches an entry.
    QStringList names{first};
    for (const QString& name : LISTED)
        if (name.compare(first, Qt::CaseInsensitive) != 0)
            names << name;
    return names;
}

} // namespace

class TestSqlTasksStandin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void connection_check_data();
    void connection_check();
    void save_when_settings_cannot_be_written();
    void check_failures_data();
    void check_failures();
    void database_listing_data();
    void database_listing();

private:
    const support::Standin* standin_ = nullptr;
    std::unique_ptr<support::ShimOdbc> odbc_;
    std::unique_ptr<harness::DataFolder> folder_;
    std::unique_ptr<harness::ScriptedPrompts> prompts_;

    // The server name written to the settings and repeated by the listing box. The connection
    // check reports STANDIN instead, so the tests compare against the two names separately.
    QString server() const { return support::shim_server(*standin_); }

    // Settings naming the stand-in; the user is stored, the password never is.
    void write_settings(const QString& database, const QString& user = {}) {
        // accepted_settings supplies settings with the terms already accepted; only the SQL fields
        // and the journal selection are replaced.
        app::SettingsDocument document = harness::accepted_settings();
        document["db"]["server"] = server().toStdString();
        document["db"]["database"] = database.toStdString();
        document["db"]["user"] = user.toStdString();
        // ZZZ is no journal code of SAGE, so a successful check must prune the selection down to
        // ACH, both in the window and in the file a save writes.
        document["ui"]["journals"] = app::SettingsDocument::parse(R"(["ACH", "ZZZ"])");
        folder_->write_settings(document);
    }

    // Windows authentication (the test driver logs in as the stand-in), or the stand-in's SQL login
    // typed with its password, or that login with a wrong password.
    void log_in(SqlTaskProbe& window, const QString& login) const {
        // With Windows authentication nothing is typed, and the user and password fields stay as
        // the window filled them.
        if (login == u"windows")
            return;
        window.user_input->setText(standin_->user());
        // The wrong password contains ';' and '}', characters that ODBC connection-string syntax
        // treats specially. The row using it expects the driver's [08001] diagnostic in the box.
        window.password_input->setText(login == u"sql" ? standin_->password()
                                                       : QStringLiteral("not;the}password"));
    }

    // For "start-up timer" this does nothing, because open_window has already waited for the
    // start-up task to begin. QFAIL here returns only from this helper, not from the calling test.
    void start(SqlTaskProbe& window, const QString& action) const {
        if (action == u"test button")
            window.test_connection_button->click();
        else if (action == u"save button")
            window.save_apply_button->click();
        else if (action == u"databases button")
            window.load_databases_button->click();
        else if (action != u"start-up timer")
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
    }

    // Builds the window; with the start-up timer, waits until the start-up task has begun.
    SqlWindow open_window(const QString& action, const QString& login) {
        // The window is built directly rather than through sql_window, so its start-up timer keeps
        // running. The timer can only fire once qWaitFor processes events, so the credentials
        // typed by log_in are in place before the task starts.
        if (action == u"start-up timer") {
            SqlWindow window(new SqlTaskProbe);
            log_in(*window, login);
            // Returns a null window if the start-up task has not begun within 5 seconds, and every
            // caller verifies the pointer. The deleter never runs on a null unique_ptr.
            if (!QTest::qWaitFor([&window] { return window->_sql_busy; }, 5000))
                return nullptr;
            return window;
        }
        // sql_window stops the start-up timer, so the only task that runs is the one the button in
        // start() launches.
        SqlWindow window = harness::sql_window();
        log_in(*window, login);
        return window;
    }
};

void TestSqlTasksStandin::initTestCase() {
    app::detect_components();
    standin_ = support::Standin::instance();
    QVERIFY2(standin_, qPrintable(support::Standin::why_unavailable()));
    odbc_ = std::make_unique<support::ShimOdbc>(*standin_);
    QVERIFY2(odbc_->is_ready(), qPrintable(odbc_->error()));
}

void TestSqlTasksStandin::cleanupTestCase() {
    // The driver is released only after every test's window has been deleted, since each SqlWindow
    // waits for its task to go idle first.
    odbc_.reset();
}

void TestSqlTasksStandin::init() {
    folder_ = std::make_unique<harness::DataFolder>();
    prompts_ = std::make_unique<harness::ScriptedPrompts>();
}

void TestSqlTasksStandin::cleanup() {
    // The list is copied before the prompts are destroyed, and compared last. A failing QCOMPARE
    // returns from cleanup, and by then the prompts and folder are already released.
    const QStringList unexpected = prompts_->unexpected;
    prompts_.reset();
    folder_.reset();
    QCOMPARE(unexpected, QStringList());
}

// The mode column is the value _sql_mode must hold right after the action. The save row types the
// SQL login, so the stored user can be checked.
void TestSqlTasksStandin::connection_check_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("mode");
    QTest::addRow("test, Windows authentication") << "test button"
                                                  << "windows"
                                                  << "test";
    QTest::addRow("test, SQL login") << "test button"
                                     << "sql"
                                     << "test";
    QTest::addRow("save, SQL login") << "save button"
                                     << "sql"
                                     << "save";
    QTest::addRow("start-up check") << "start-up timer"
                                    << "windows"
                                    << "autoload";
}

// A successful check fills the database list, the field, the badge and the journals, prunes the
// journal selection to the codes of the database, and then reports as its mode says.
void TestSqlTasksStandin::connection_check() {
    QFETCH(QString, action);
    QFETCH(QString, login);
    QFETCH(QString, mode);
    // The settings are written before the window is built, because the window reads them when it
    // is constructed. The bytes are kept so that a run without a save can prove the file
    // untouched.
    write_settings(SAGE);
    const QByteArray stored = folder_->stored_bytes();
    SqlWindow window = open_window(action, login);
    QVERIFY(window);

    start(*window, action);
    // Read synchronously after start, while the task is still running on its thread.
    QCOMPARE(window->_sql_mode, mode);
    QVERIFY(harness::wait_until_idle(*window));

    // The field's database comes first, then the others in listed order.
    QCOMPARE(window->_database_values, listed_with(SAGE));
    QCOMPARE(window->_database(), SAGE);
    QCOMPARE(window->database_badge->text(), QStringLiteral("Base SQL\n") + SAGE);
    QCOMPARE(window->_journal_values, SAGE_JOURNALS);
    // ZZZ has been pruned; only ACH remains selected.
    QCOMPARE(window->_selected_journal_codes, QStringList{"ACH"});
    QCOMPARE(window->journals_summary->text(), QStringLiteral("ACH — Achats"));
    QVERIFY(window->database_choose_button->isEnabled());
    QVERIFY(window->journals_choose_button->isEnabled());
    QVERIFY(harness::status_is(*window, app::SUCCESS));

    const QString where = STANDIN + QStringLiteral(" · ") + SAGE;
    // A save reports in the status bar and in one information box, and writes no activity line.
    if (mode == u"save") {
        QCOMPARE(window->status_text->text(), QStringLiteral("Paramètres enregistrés · connecté à ") + where);
        QVERIFY(activity_lines(*window).isEmpty());
        QCOMPARE(prompts_->messages.size(), 1);
        QCOMPARE(prompts_->messages.first().kind, mainwindow::MessageKind::Information);
        QCOMPARE(prompts_->messages.first().title, QStringLiteral("Paramètres enregistrés"));
        QCOMPARE(
            prompts_->messages.first().text,
            QStringLiteral("Les paramètres ont été enregistrés et la connexion est active.\n\nServeur : ") +
                STANDIN + QStringLiteral("\nBase : ") + SAGE);
        const app::SettingsDocument settings = folder_->stored_settings();
        QVERIFY(settings.is_object());
        QCOMPARE(QString::fromStdString(settings["db"]["server"].get<std::string>()), server());
        QCOMPARE(QString::fromStdString(settings["db"]["database"].get<std::string>()), SAGE);
        QCOMPARE(QString::fromStdString(settings["db"]["user"].get<std::string>()), standin_->user());
        // The pruned selection is what reaches the file as well.
        QCOMPARE(settings["ui"]["journals"], app::SettingsDocument::parse(R"(["ACH"])"));
        // The stored document and the window's in-memory config must agree exactly.
        QCOMPARE(settings, window->config);
        // The user is stored but the typed password never is: its bytes appear nowhere in the
        // file.
        QVERIFY(!folder_->stored_bytes().contains(standin_->password().toUtf8()));
        return;
    }

    // A test or a start-up check leaves the settings file byte for byte as written.
    QCOMPARE(folder_->stored_bytes(), stored);
    QCOMPARE(window->status_text->text(), QStringLiteral("Connexion SQL active · ") + where);
    QCOMPARE(activity_lines(*window), QStringList{QStringLiteral("Connexion SQL active : ") + where +
                                                  QStringLiteral(". Journaux chargés : 4.")});
    // The start-up check reports only through the status bar and the log, with no box.
    if (mode == u"autoload") {
        QCOMPARE(prompts_->messages.size(), 0);
        return;
    }
    QCOMPARE(prompts_->messages.size(), 1);
    QCOMPARE(prompts_->messages.first().kind, mainwindow::MessageKind::Information);
    QCOMPARE(prompts_->messages.first().title, QStringLiteral("Connexion SQL"));
    QCOMPARE(prompts_->messages.first().text, QStringLiteral("Connexion réussie.\n\nServeur : ") + STANDIN +
                                                  QStringLiteral("\nBase : ") + SAGE +
                                                  QStringLiteral("\nJournaux chargés : 4"));
}

// The connection is good but the settings cannot be stored: a warning, and the results of the
// check stay applied.
void TestSqlTasksStandin::save_when_settings_cannot_be_written() {
    write_settings(SAGE);
    const QByteArray stored = folder_->stored_bytes();
    SqlWindow window = harness::sql_window();
    // Saving is blocked only after the window is built, so the window opens on the settings
    // normally and only the save step fails.
    folder_->block_saving();

    window->save_apply_button->click();
    QVERIFY(harness::wait_until_idle(*window));

    QCOMPARE(window->status_text->text(),
             QStringLiteral("Connexion SQL active, mais enregistrement impossible."));
    QVERIFY(harness::status_is(*window, app::WARNING));
    QCOMPARE(prompts_->messages.size(), 1);
    const harness::Message& box = prompts_->messages.first();
    QCOMPARE(box.kind, mainwindow::MessageKind::Warning);
    QCOMPARE(box.title, QStringLiteral("Paramètres"));
    const QString lead = QStringLiteral("Impossible d’enregistrer la configuration.\n\n");
    // Only the lead is fixed; the rest is the error detail, which must simply be non-empty.
    QVERIFY2(box.text.startsWith(lead) && box.text.size() > lead.size(), qPrintable(box.text));
    // The file stays as written, yet the check's databases, journals and badge are applied below.
    QCOMPARE(folder_->stored_bytes(), stored);
    QVERIFY(activity_lines(*window).isEmpty());
    QCOMPARE(window->_database_values, listed_with(SAGE));
    QCOMPARE(window->_journal_values, SAGE_JOURNALS);
    QCOMPARE(window->database_badge->text(), QStringLiteral("Base SQL\n") + SAGE);
}

void TestSqlTasksStandin::check_failures_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("title"); // empty: no box
    QTest::addColumn<QString>("text");  // the box's text holds it
    QTest::addRow("not a Sage database") << OTHER << "test button"
                                         << "windows"
                                         << "Test de connexion" << jobs::NOT_SAGE_DATABASE_TEXT;
    QTest::addRow("not a Sage database, save") << OTHER << "save button"
                                               << "windows"
                                               << "Connexion SQL impossible" << jobs::NOT_SAGE_DATABASE_TEXT;
    // An empty title means the row expects no box at all; the start-up task fails silently.
    QTest::addRow("not a Sage database at start-up: no box") << OTHER << "start-up timer"
                                                             << "windows"
                                                             << ""
                                                             << "";
    // The right database but a wrong password: the login itself is refused.
    QTest::addRow("login refused: the driver's own diagnostic") << SAGE << "test button"
                                                                << "wrong password"
                                                                << "Test de connexion"
                                                                << "[08001]";
}

void TestSqlTasksStandin::check_failures() {
    QFETCH(QString, database);
    QFETCH(QString, action);
    QFETCH(QString, login);
    QFETCH(QString, title);
    QFETCH(QString, text);
    write_settings(database);
    const QByteArray stored = folder_->stored_bytes();
    SqlWindow window = open_window(action, login);
    QVERIFY(window);
    // Gives the window journals before the task, so the snapshot has a non-empty state that a
    // failed task must leave alone.
    window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")}});
    const harness::KeptState before = harness::kept_state(*window, stored);

    start(*window, action);
    QVERIFY(harness::wait_until_idle(*window));

    QCOMPARE(window->status_text->text(), QStringLiteral("Connexion SQL impossible."));
    QVERIFY(harness::status_is(*window, app::DANGER));
    if (title.isEmpty()) {
        QCOMPARE(prompts_->messages.size(), 0);
    } else {
        QCOMPARE(prompts_->messages.size(), 1);
        QCOMPARE(prompts_->messages.first().kind, mainwindow::MessageKind::Critical);
        QCOMPARE(prompts_->messages.first().title, title);
        QVERIFY2(prompts_->messages.first().text.contains(text), qPrintable(prompts_->messages.first().text));
    }
    // Called last, because a failed comparison inside verify_kept returns only from that helper.
    harness::verify_kept(*window, *folder_, before);
}

void TestSqlTasksStandin::database_listing_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("box");
    QTest::addColumn<QStringList>("kept");
    // The lowercase field still matches SAGECOMPTA, and the listing must keep the field's spelling
    // at the head of the list.
    QTest::addRow("button: the field's database stays selected, first")
        << "sagecompta"
        << "databases button" << true << listed_with("sagecompta");
    // With no database in the settings, the start-up task is a listing. The list comes out exactly
    // as listed and the field stays empty.
    QTest::addRow("start-up listing with no database: silent") << ""
                                                               << "start-up timer" << false << LISTED;
}

void TestSqlTasksStandin::database_listing() {
    QFETCH(QString, database);
    QFETCH(QString, action);
    QFETCH(bool, box);
    write_settings(database);
    SqlWindow window = open_window(action, QStringLiteral("windows"));
    QVERIFY(window);
    window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")}});

    start(*window, action);
    // Both rows run in "databases" mode, whether started by the button or by the start-up timer.
    QCOMPARE(window->_sql_mode, QStringLiteral("databases"));
    QVERIFY(harness::wait_until_idle(*window));

    // QTEST compares against the row's kept column.
    QTEST(window->_database_values, "kept");
    QCOMPARE(window->_database(), database);
    QCOMPARE(window->database_choose_button->isEnabled(), true);
    // Six databases, so the status reads "6 base(s) chargée(s).".
    const QString count = QString::number(LISTED.size());
    QCOMPARE(window->status_text->text(), count + QStringLiteral(" base(s) chargée(s)."));
    QVERIFY(harness::status_is(*window, app::SUCCESS));
    // A listing is no change of database: the journals stay.
    QCOMPARE(window->_journal_values, (QList<Journal>{{"ACH", "Achats"}}));
    QVERIFY(activity_lines(*window).isEmpty());
    // The start-up listing shows no box.
    if (!box) {
        QCOMPARE(prompts_->messages.size(), 0);
        return;
    }
    QCOMPARE(prompts_->messages.size(), 1);
    QCOMPARE(prompts_->messages.first().kind, mainwindow::MessageKind::Information);
    QCOMPARE(prompts_->messages.first().title, QStringLiteral("Bases SQL"));
    // The box names the connection name from server(), not STANDIN.
    QCOMPARE(prompts_->messages.first().text,
             count + QStringLiteral(" base(s) trouvée(s) sur ") + server() + QStringLiteral("."));
}

QTEST_MAIN(TestSqlTasksStandin)
#include "test_sql_tasks_standin.moc"
