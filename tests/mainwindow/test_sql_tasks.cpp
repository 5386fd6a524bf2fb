// The background SQL tasks of the main window, with real workers on real threads: the instance
// search through a fake sqlcmd, the failures that come before any server is reached, the
// refusals, and the rules of the result handler.
#include "app/constants.h"
#include "app/startup.h"
#include "jobs/results.h"
#include "jobs/workers.h"
#include "tests/database/instances_fake_sqlcmd.h"
#include "tests/mainwindow/test_sql_tasks_probe.h"
#include "widgets/animated_button.h"
#include "widgets/busy_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

using app::Journal;
using harness::activity_lines;
using harness::combo_texts;
using harness::MANUAL;
using harness::SqlTaskProbe;
using harness::SqlWindow;
using jobs::ConnectionCheckResult;

namespace {

const QString CHECK_TITLE = QStringLiteral("Connexion SQL Server");
const QString CHECK_MESSAGE = QStringLiteral("Vérification de la connexion et chargement des journaux…");
const QString DRIVER_MISSING =
    QStringLiteral("Le pilote Microsoft ODBC Driver 17 ou 18 for SQL Server n’est pas installé.\n\n"
                   "Installez le pilote ODBC Microsoft correspondant, puis relancez le programme.");

// The order is relied on: wait_window re-enables mid(0,4) and mid(5,4), which skips index 4
// (database_choose_button) and index 9 (journals_choose_button). Those two choosers are checked
// apart, because they come back only when there is something to choose. Indices 0–3 are the server
// combo and the user, password and database fields. Indices 5–8 are the search, load, test and
// save buttons.
QList<QWidget*> sql_controls(const SqlTaskProbe& window) {
    return {window.server_combo,           window.user_input,
            window.password_input,         window.database_input,
            window.database_choose_button, window.search_instances_button,
            window.load_databases_button,  window.test_connection_button,
            window.save_apply_button,      window.journals_choose_button};
}

// How a test starts a task: the buttons as the user presses them, or the start-up task.
void start(SqlTaskProbe& window, const QString& action) {
    // Each name maps to the entry point the user or the start-up path calls. "silent listing"
    // passes true to load_databases. "silent check" starts a check in mode "autoload" with silent
    // set, bypassing every button. An unknown name makes QFAIL record the failure and return from
    // start only, so the calling test goes on with no task started.
    if (action == u"instances button")
        window.search_instances_button->click();
    else if (action == u"databases button")
        window.load_databases_button->click();
    else if (action == u"test button")
        window.test_connection_button->click();
    else if (action == u"save button")
        window.save_apply_button->click();
    else if (action == u"start-up")
        window._autoload();
    else if (action == u"silent listing")
        window.load_databases(true);
    else if (action == u"silent check")
        window._start_connection_check(QStringLiteral("autoload"), true);
    else
        QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
}

} // namespace

// Each slot ending in _data fills the rows that QtTest feeds to the slot of the same name without
// the suffix. init and cleanup run around every row of every test.
class TestSqlTasks : public QObject {
    Q_OBJECT

private slots:
    // app::detect_components runs once for the whole run, before the first init.
    void initTestCase();
    void init();
    void cleanup();

    void wait_window_data();
    void wait_window();
    void instances_data();
    void instances();
    void failures_data();
    void failures();
    void refusals_data();
    void refusals();
    void second_task_refused_until_thread_finished();
    void worker_runs_on_its_thread_and_is_freed();
    void handler_data();
    void handler();

private:
    // All three fixtures are rebuilt in init and reset in cleanup for each row. No settings
    // folder, recorded prompt or installed sqlcmd script carries over from one row to the next.
    std::unique_ptr<harness::DataFolder> folder_;
    // prompts_ records every message box shown (messages) and every prompt it had no answer for
    // (unexpected). cleanup fails any row that left an unexpected prompt.
    std::unique_ptr<harness::ScriptedPrompts> prompts_;
    std::unique_ptr<support::FakeSqlcmd> sqlcmd_;

    // Settings are written through harness::settings_naming into the fresh folder before the
    // window is built. The journals default to none.
    void write_settings(const QString& server, const QString& database, const QStringList& journals = {}) {
        folder_->write_settings(harness::settings_naming(server, database, journals));
    }
};

void TestSqlTasks::initTestCase() {
    app::detect_components();
}

void TestSqlTasks::init() {
    // The folder and the scripted prompts exist before any window is built, so a window made in a
    // test reads these settings and sends its boxes to these prompts.
    folder_ = std::make_unique<harness::DataFolder>();
    prompts_ = std::make_unique<harness::ScriptedPrompts>();
    // Only the fake sqlcmd is found; the shell it is written in stays reachable.
    sqlcmd_ = std::make_unique<support::FakeSqlcmd>(QByteArray("/bin:/usr/bin"));
    // is_valid is checked before install, so a setup failure shows as such rather than as a task
    // failure later.
    QVERIFY(sqlcmd_->is_valid());
    // By default the fake prints nothing and exits with 1, the same script the instance rows
    // install when they have no output. Only instances() reinstalls it with rows of its own.
    QVERIFY(sqlcmd_->install({}, {}, 1));
}

void TestSqlTasks::cleanup() {
    // The list is copied first because prompts_ is freed two lines below. The QCOMPARE comes last
    // because it returns early on mismatch, and placing it after the resets means every fixture is
    // torn down even when a row fails.
    const QStringList unexpected = prompts_->unexpected;
    sqlcmd_.reset();
    prompts_.reset();
    folder_.reset();
    QCOMPARE(unexpected, QStringList());
}

// The database column decides what start-up does. With "COMPTA" it runs a connection check (mode
// "autoload"), and with an empty database it lists databases instead. silent is the _sql_silent
// value expected both during and after the task.
void TestSqlTasks::wait_window_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("silent");
    QTest::addRow("instance search") << "COMPTA"
                                     << "instances button"
                                     << "instances"
                                     << "Recherche des instances SQL"
                                     << "Recherche des instances SQL Server disponibles…" << false;
    // With no database saved, the database chooser must stay disabled once the listing fails.
    QTest::addRow("database listing")
        << ""
        << "databases button"
        << "databases"
        << "Chargement des bases"
        << "Recherche des bases de données disponibles sur SQL Server…" << false;
    QTest::addRow("connection test") << "COMPTA"
                                     << "test button"
                                     << "test" << CHECK_TITLE << CHECK_MESSAGE << false;
    QTest::addRow("save") << "COMPTA"
                          << "save button"
                          << "save" << CHECK_TITLE << CHECK_MESSAGE << false;
    QTest::addRow("start-up check, silent but still behind the wait window")
        << "COMPTA"
        << "start-up"
        << "autoload" << CHECK_TITLE << CHECK_MESSAGE << true;
    QTest::addRow("start-up listing") << ""
                                      << "start-up"
                                      << "databases"
                                      << "Chargement des bases"
                                      << "Recherche des bases de données disponibles sur SQL Server…" << true;
}

// While a task runs: the wait window, the progress status and every connection control off.
// Afterwards: the controls back, the choosers only with something to choose, and the thread,
// the worker and the wait window gone.
void TestSqlTasks::wait_window() {
    QFETCH(QString, database);
    QFETCH(QString, action);
    QFETCH(QString, mode);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(bool, silent);
    // "NOSERVER" makes every connection task fail. The saved journal "ACH", once applied with its
    // name, gives the journals chooser something to choose, so it must come back enabled
    // afterwards.
    write_settings(QStringLiteral("NOSERVER"), database, {QStringLiteral("ACH")});
    SqlWindow window = harness::sql_window();
    window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")}});

    start(*window, action);
    // Busy state, mode and silence are set synchronously by the start call, before any event is
    // processed, so they can be read right here.
    QVERIFY(window->_sql_busy);
    QCOMPARE(window->_sql_mode, mode);
    QCOMPARE(window->_sql_silent, silent);
    // The worker may already be gone on its own thread: only its thread is looked at here.
    QPointer<QThread> thread = window->_sql_thread;
    QVERIFY(thread && window->_sql_worker);
    QPointer<widgets::BusyDialog> dialog = window->_busy_dialog;
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), window.get());
    QCOMPARE(dialog->windowTitle(), title);
    // The message may sit in any label of the dialog, so all QLabel children are searched.
    bool message_shown = false;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        message_shown = message_shown || label->text() == message;
    QVERIFY(message_shown);
    QCOMPARE(window->status_text->text(), message);
    QVERIFY(harness::status_is(*window, app::MUTED));
    // All ten connection controls must be off while the task runs, including the two choosers.
    for (QWidget* control : sql_controls(*window))
        QVERIFY2(!control->isEnabled(), control->metaObject()->className());

    QVERIFY(harness::wait_until_idle(*window));
    // The window clears its dialog and worker pointers by the time it is idle. The dialog and the
    // thread themselves are deleted later through the event loop, so QTRY_VERIFY spins the loop
    // until both QPointers go null.
    QVERIFY(!window->_busy_dialog);
    QVERIFY(!window->_sql_worker);
    QTRY_VERIFY(!dialog && !thread);
    // Mode and silence keep the finished task's values; nothing resets them when the task ends.
    QCOMPARE(window->_sql_mode, mode);
    QCOMPARE(window->_sql_silent, silent);
    for (QWidget* control : sql_controls(*window).mid(0, 4) + sql_controls(*window).mid(5, 4))
        QVERIFY2(control->isEnabled(), control->metaObject()->className());
    // Example: the "database listing" row has an empty database, so the database chooser stays
    // disabled. Every "COMPTA" row expects it enabled.
    QCOMPARE(window->database_choose_button->isEnabled(), !database.isEmpty());
    QVERIFY(window->journals_choose_button->isEnabled());
    // A non-silent task ends with exactly one box, whether it succeeds or fails against NOSERVER.
    // A silent one ends with none.
    QCOMPARE(prompts_->messages.size(), silent ? 0 : 1);
}

void TestSqlTasks::instances_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("box");

    const QString found = QStringLiteral("2 instance(s) SQL détectée(s).");
    const QString found_box =
        found + QStringLiteral("\n\nSélectionnez-en une, puis cliquez sur « Actualiser les bases ».");
    const QString none = QStringLiteral("0 instance(s) SQL détectée(s).");
    const QString none_box = QStringLiteral("Aucune instance SQL n’a été détectée automatiquement.\n\n"
                                            "Utilisez « Saisir une instance manuellement… » dans la liste si "
                                            "nécessaire.");
    // The fake prints a header line and then two names, PC2\SQLEXPRESS first and pc1 second.
    const QByteArray two = "Servers:\n    PC2\\SQLEXPRESS\n    pc1\n";
    // Expected list: the saved server first, then the two found names, then MANUAL last. The
    // status counts the 2 names received, not the 4 entries that end up in the list.
    QTest::addRow("found: counted as received, before the saved server joins the list")
        << "SAVED\\SQL" << two << QStringList{"SAVED\\SQL", "pc1", "PC2\\SQLEXPRESS", MANUAL} << 0 << found
        << app::SUCCESS << found_box;
    // "pc2\sqlexpress" matches PC2\SQLEXPRESS apart from case. Only the saved spelling stays,
    // leaving 3 entries, yet the count is still 2.
    QTest::addRow("found with the saved server in another case: the saved spelling stays")
        << "pc2\\sqlexpress" << two << QStringList{"pc2\\sqlexpress", "pc1", MANUAL} << 0 << found
        << app::SUCCESS << found_box;
    // With nothing saved and nothing found, only MANUAL remains and no entry is selected (index
    // -1). The colour is WARNING instead of SUCCESS.
    QTest::addRow("none found at a first start")
        << "" << QByteArray() << QStringList{MANUAL} << -1 << none << app::WARNING << none_box;
    QTest::addRow("none found: the saved server stays")
        << "SAVED" << QByteArray() << QStringList{"SAVED", MANUAL} << 0 << none << app::WARNING << none_box;
}

void TestSqlTasks::instances() {
    QFETCH(QString, saved);
    QFETCH(QByteArray, output);
    QFETCH(QString, colour);
    // An empty output goes with exit code 1, as in init. Output with names goes with exit code 0.
    QVERIFY(sqlcmd_->install(output, {}, output.isEmpty() ? 1 : 0));
    write_settings(saved, QStringLiteral("COMPTA"), {QStringLiteral("ACH")});
    SqlWindow window = harness::sql_window();
    window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")}});

    window->search_instances_button->click();
    QVERIFY(harness::wait_until_idle(*window));
    QTEST(combo_texts(window->server_combo), "entries");
    QTEST(window->server_combo->currentIndex(), "current");
    QTEST(window->status_text->text(), "status");
    QVERIFY(harness::status_is(*window, colour));
    // Success and "none found" both use an Information box titled "Instances SQL". The two differ
    // only in their text.
    QCOMPARE(prompts_->messages.size(), 1);
    QCOMPARE(prompts_->messages.first().kind, mainwindow::MessageKind::Information);
    QCOMPARE(prompts_->messages.first().title, QStringLiteral("Instances SQL"));
    QTEST(prompts_->messages.first().text, "box");
    // A new server list is no change of server.
    QCOMPARE(window->_database(), QStringLiteral("COMPTA"));
    QCOMPARE(window->_selected_journal_codes, QStringList{"ACH"});
    // An instance search writes no activity line, whatever it finds.
    QVERIFY(activity_lines(*window).isEmpty());
}

void TestSqlTasks::failures_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title"); // empty: no box
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole"); // the box shows exactly `text`, else a text holding it

    // unixODBC answers a driver name that nothing registers with "[01000] … Can't open lib",
    // which is shown as it is; the last driver tried gives the text.
    const QString cannot_open = QStringLiteral("Can't open lib 'ODBC Driver 17 for SQL Server'");
    // Both connection-check rows share this status. The two boxes differ by title: "Test de
    // connexion" for the test button, "Connexion SQL impossible" for save.
    const QString check_failed = QStringLiteral("Connexion SQL impossible.");
    QTest::addRow("test: the driver manager's text")
        << "COMPTA"
        << "test button" << check_failed << "Test de connexion" << cannot_open << false;
    QTest::addRow("save: its own title, nothing stored")
        << "COMPTA"
        << "save button" << check_failed << "Connexion SQL impossible" << cannot_open << false;
    // For rows with an empty title, failures() expects no box and never reads text, so the empty
    // text is only a filler.
    QTest::addRow("start-up check: red status, no box") << "COMPTA"
                                                        << "start-up" << check_failed << ""
                                                        << "" << false;
    QTest::addRow("listing") << ""
                             << "databases button"
                             << "Chargement des bases impossible."
                             << "Chargement des bases impossible" << cannot_open << false;
    QTest::addRow("start-up listing: red status, no box") << ""
                                                          << "start-up"
                                                          << "Chargement des bases impossible."
                                                          << ""
                                                          << "" << false;
    // What a missing driver gives on Windows; here a data source name that does not exist.
    QTest::addRow("IM002: the driver-missing text")
        << "COMPTA"
        << "data source" << check_failed << "Test de connexion" << DRIVER_MISSING << true;
}

// A failed task turns the status red, shows the error unless silent, writes no activity line
// and leaves the lists, the journals and the settings as they were.
void TestSqlTasks::failures() {
    QFETCH(QString, database);
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, whole);
    write_settings(QStringLiteral("NOSERVER"), database, {QStringLiteral("ACH")});
    // The settings bytes are taken before the window exists, so verify_kept can show that a failed
    // save wrote nothing.
    const QByteArray stored = folder_->stored_bytes();
    SqlWindow window = harness::sql_window();
    window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")}});
    // PAIE joins the database list only when a database is saved, which gives verify_kept a
    // non-trivial list to compare. The listing rows have no database and keep the list as built.
    if (!database.isEmpty())
        window->_apply_databases({QStringLiteral("PAIE")});
    const harness::KeptState before = harness::kept_state(*window, stored);

    if (action == u"data source") {
        // The worker is started by hand in mode "test" with non-silent boxes, so its failure takes
        // the same path and box title as the test button's.
        auto* worker = new jobs::ConnectionCheckWorker({QStringLiteral("DSN=QuelmConnectAbsent;")},
                                                       window->_server(), {}, {});
        window->_start_sql_task(worker, QStringLiteral("test"), CHECK_TITLE, CHECK_MESSAGE, false);
    } else {
        start(*window, action);
    }
    // Checked before waiting, this proves every row really started a task and was not refused up
    // front.
    QVERIFY(window->_sql_busy);
    QVERIFY(harness::wait_until_idle(*window));

    QTEST(window->status_text->text(), "status");
    QVERIFY(harness::status_is(*window, app::DANGER));
    if (title.isEmpty()) {
        QCOMPARE(prompts_->messages.size(), 0);
    } else {
        QCOMPARE(prompts_->messages.size(), 1);
        const harness::Message& box = prompts_->messages.first();
        QCOMPARE(box.kind, mainwindow::MessageKind::Critical);
        QCOMPARE(box.title, title);
        // whole picks an exact match. Otherwise the box need only contain the driver manager's
        // text, which the window wraps in text of its own.
        if (whole)
            QCOMPARE(box.text, text);
        else
            QVERIFY2(box.text.contains(text), qPrintable(box.text));
    }
    harness::verify_kept(*window, *folder_, before);
}

void TestSqlTasks::refusals_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("check_running");
    QTest::addColumn<QString>("action");
    // Empty title means the request is dropped with no box. Rows with a title expect exactly one
    // Warning box.
    QTest::addColumn<QString>("title"); // empty: refused without a word
    QTest::addColumn<QString>("text");

    const QString required = QStringLiteral("Champs obligatoires");
    const QString required_text = QStringLiteral("Sélectionnez une instance SQL et une base de données.");
    const QString no_server = QStringLiteral("Instance SQL manquante");
    const QString no_server_text = QStringLiteral("Recherchez ou sélectionnez d’abord une instance SQL.");
    QTest::addRow("test with a server but no database")
        << "SRV"
        << "" << false << "test button" << required << required_text;
    QTest::addRow("test with a database but no server")
        << ""
        << "COMPTA" << false << "test button" << required << required_text;
    QTest::addRow("save with a server but no database")
        << "SRV"
        << "" << false << "save button" << required << required_text;
    // The silent paths give no box even where their button counterpart warns. Compare this row
    // with "save with a server but no database".
    QTest::addRow("silent check without a database") << "SRV"
                                                     << "" << false << "silent check"
                                                     << ""
                                                     << "";
    QTest::addRow("listing without a server")
        << ""
        << "" << false << "databases button" << no_server << no_server_text;
    QTest::addRow("silent listing without a server") << ""
                                                     << "" << false << "silent listing"
                                                     << ""
                                                     << "";
    QTest::addRow("start-up with neither server nor database") << ""
                                                               << "" << false << "start-up"
                                                               << ""
                                                               << "";
    // Server and database are both set in these three rows, so the refusal can only come from
    // _operation_busy, which refusals() sets from check_running.
    QTest::addRow("instance search while a duplicate check runs") << "SRV"
                                                                  << "COMPTA" << true << "instances button"
                                                                  << ""
                                                                  << "";
    QTest::addRow("test while a duplicate check runs") << "SRV"
                                                       << "COMPTA" << true << "test button"
                                                       << ""
                                                       << "";
    QTest::addRow("listing while a duplicate check runs") << "SRV"
                                                          << "COMPTA" << true << "databases button"
                                                          << ""
                                                          << "";
}

void TestSqlTasks::refusals() {
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(bool, check_running);
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(QString, text);
    write_settings(server, database);
    SqlWindow window = harness::sql_window();
    // The flag is set directly on the window; no check is actually running.
    window->_operation_busy = check_running;

    start(*window, action);
    // A refused request leaves no trace: no busy flag, thread or dialog, an empty mode, the status
    // still at its initial "Prêt." and the controls still enabled.
    QVERIFY(!window->_sql_busy);
    QVERIFY(!window->_sql_thread);
    QVERIFY(!window->_busy_dialog);
    QCOMPARE(window->_sql_mode, QString());
    QCOMPARE(window->status_text->text(), QStringLiteral("Prêt."));
    QVERIFY(window->test_connection_button->isEnabled());
    if (title.isEmpty()) {
        QCOMPARE(prompts_->messages.size(), 0);
    } else {
        QCOMPARE(prompts_->messages.size(), 1);
        QCOMPARE(prompts_->messages.first().kind, mainwindow::MessageKind::Warning);
        QCOMPARE(prompts_->messages.first().title, title);
        QCOMPARE(prompts_->messages.first().text, text);
    }
}

// Running, then handled while the thread still ends, then idle: a new task is refused without a
// word until the thread has finished, and accepted afterwards.
void TestSqlTasks::second_task_refused_until_thread_finished() {
    write_settings(QStringLiteral("NOSERVER"), QStringLiteral("COMPTA"));
    SqlWindow window = harness::sql_window();

    // A request that arrives while the wait window is being painted.
    bool early_request_ran = false;
    QMetaObject::invokeMethod(
        window.get(),
        [&] {
            early_request_ran = true;
            window->load_databases();
        },
        Qt::QueuedConnection);
    window->search_instances_button->click();
    QVERIFY(early_request_ran);
    QCOMPARE(window->_sql_mode, QStringLiteral("instances"));

    // Running.
    QThread* const thread = window->_sql_thread;
    widgets::BusyDialog* const dialog = window->_busy_dialog;
    // Every entry point is tried while the search runs. Each must leave mode, thread and dialog
    // exactly as they were.
    const std::function<void()> requests[] = {
        [&] { window->search_sql_instances(); },
        [&] { window->load_databases(); },
        [&] { window->test_connection(); },
        [&] { window->save_and_apply(); },
        [&] { window->_autoload(); },
    };
    for (const auto& request : requests) {
        request();
        QCOMPARE(window->_sql_mode, QStringLiteral("instances"));
        QCOMPARE(window->_sql_thread, thread);
        QCOMPARE(window->_busy_dialog, dialog);
    }

    // Handled: the result box is shown while the thread still ends.
    bool handled_state_seen = false;
    QPointer<QObject> dropped;
    // The prompt hook is replaced for the rest of this test. The first box marks the moment the
    // result has been handled: busy and dialog are cleared, but _sql_thread still holds the same
    // thread because that thread has not yet finished.
    mainwindow::prompts().message = [&](QWidget*, mainwindow::MessageKind kind, const QString& title,
                                        const QString& text) {
        prompts_->messages.append({kind, title, text});
        // Only the first box runs the checks and new requests inside it; later boxes are just
        // recorded.
        if (handled_state_seen)
            return;
        handled_state_seen = true;
        QVERIFY(!window->_sql_busy);
        QVERIFY(!window->_busy_dialog);
        QCOMPARE(window->_sql_thread, thread);
        QVERIFY(window->load_databases_button->isEnabled());
        window->load_databases_button->click();
        window->test_connection_button->click();
        auto* worker = new jobs::DatabasesWorker(QStringLiteral("NOSERVER"), {}, {});
        dropped = worker;
        window->_start_sql_task(worker, QStringLiteral("databases"), {}, {}, false);
    };
    QVERIFY(harness::wait_until_idle(*window));
    QVERIFY(handled_state_seen);
    QVERIFY(!dropped);
    // The mode is still "instances", which shows that nothing refused inside the hook replaced the
    // finished task.
    QCOMPARE(window->_sql_mode, QStringLiteral("instances"));
    QCOMPARE(prompts_->messages.size(), 1);
    QCOMPARE(prompts_->messages.first().title, QStringLiteral("Instances SQL"));

    // Idle again: accepted.
    window->load_databases_button->click();
    QCOMPARE(window->_sql_mode, QStringLiteral("databases"));
    QVERIFY(window->_sql_busy);
    QVERIFY(harness::wait_until_idle(*window));
    QCOMPARE(prompts_->messages.size(), 2);
    QCOMPARE(prompts_->messages.last().title, QStringLiteral("Chargement des bases impossible"));
}

// Watched from before the task starts: the worker lives on the task's thread from its start,
// runs there, and is freed after it has reported.
void TestSqlTasks::worker_runs_on_its_thread_and_is_freed() {
    write_settings(QStringLiteral("NOSERVER"), QStringLiteral("COMPTA"));
    SqlWindow window = harness::sql_window();
    auto* worker = new jobs::DatabasesWorker(QStringLiteral("NOSERVER"), {}, {});
    // Atomic because these pointers are written on the worker's thread and read on the test
    // thread.
    std::atomic<QThread*> reported_on = nullptr;
    std::atomic<QThread*> freed_on = nullptr;
    // With DirectConnection the lambda runs in whatever thread emits failed, so it records the
    // thread the worker reported on. NOSERVER makes the listing fail, so failed is the signal that
    // fires.
    connect(
        worker, &jobs::DatabasesWorker::failed, worker, [&] { reported_on = QThread::currentThread(); },
        Qt::DirectConnection);
    // destroyed is emitted by the thread that deletes the worker, so this records where the worker
    // was freed.
    connect(
        worker, &QObject::destroyed, worker, [&] { freed_on = QThread::currentThread(); },
        Qt::DirectConnection);

    window->_start_sql_task(worker, QStringLiteral("databases"), QStringLiteral("Chargement des bases"),
                            QStringLiteral("Recherche des bases de données disponibles sur SQL Server…"),
                            false);
    QThread* const thread = window->_sql_thread;
    QVERIFY(thread);
    // The window keeps the very worker it was given; it does not wrap or copy it.
    QCOMPARE(window->_sql_worker, static_cast<QObject*>(worker));
    QVERIFY(harness::wait_until_idle(*window));
    // The worker may be freed after the window is already idle, so the check polls until the
    // destroyed lambda has run.
    QTRY_COMPARE(freed_on.load(), thread);
    QCOMPARE(reported_on.load(), thread);
}

void TestSqlTasks::handler_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QVariant>("payload");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("box_title"); // empty: no box
    QTest::addColumn<QString>("box_text");
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QStringList>("databases");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("activity"); // empty: none

    // These are the starting lists: the saved server SRV plus MANUAL, and COMPTA from the settings
    // plus PAIE, which handler() applies.
    const QStringList servers{"SRV", MANUAL};
    const QStringList databases{"COMPTA", "PAIE"};
    const QList<Journal> one{{"ACH", "Achats"}};
    // A ConnectionCheckResult goes in a QVariant so one column can carry either it or a
    // QStringList; handler() dispatches on the variant's type.
    const auto payload = [](const ConnectionCheckResult& result) { return QVariant::fromValue(result); };

    // "srv" matches the current "SRV" apart from case, so it is dropped and the current spelling
    // stays. The list becomes SRV, A, MANUAL, while the status still counts the 2 names received.
    QTest::addRow("instances counted as received, before the current server is added")
        << "instances" << false << QVariant(QStringList{"A", "srv"}) << "2 instance(s) SQL détectée(s)."
        << "Instances SQL"
        << "2 instance(s) SQL détectée(s).\n\nSélectionnez-en une, puis cliquez sur « Actualiser les bases »."
        << QStringList{"SRV", "A", MANUAL} << databases << "COMPTA"
        << "";
    // "compta" matches the field's COMPTA and merges into it, and COMPTA is kept first. Result:
    // COMPTA, PAIE, AUTRE. The earlier PAIE is not repeated, and the count is 3, as received.
    QTest::addRow("databases counted as received, the field's database kept first")
        << "databases" << false << QVariant(QStringList{"PAIE", "compta", "AUTRE"}) << "3 base(s) chargée(s)."
        << "Bases SQL"
        << "3 base(s) trouvée(s) sur SRV." << servers << QStringList{"COMPTA", "PAIE", "AUTRE"} << "COMPTA"
        << "";
    // An empty answer still keeps the field's database as the only entry; the earlier PAIE is
    // dropped.
    QTest::addRow("no database found")
        << "databases" << false << QVariant(QStringList{}) << "0 base(s) chargée(s)."
        << "Bases SQL"
        << "0 base(s) trouvée(s) sur SRV." << servers << QStringList{"COMPTA"} << "COMPTA"
        << "";
    // The first two fields are the database and the server. When both are empty, the handler falls
    // back to the field's COMPTA and the current SRV for the status, the box and the activity
    // line.
    QTest::addRow("check without names: the field's database and the current server")
        << "test" << false << payload({"", "", one, {}}) << "Connexion SQL active · SRV · COMPTA"
        << "Connexion SQL"
        << "Connexion réussie.\n\nServeur : SRV\nBase : COMPTA\nJournaux chargés : 1" << servers << databases
        << "COMPTA"
        << "Connexion SQL active : SRV · COMPTA. Journaux chargés : 1.";
    // The names are trimmed. The code "  " is blank, so its journal is not counted, while "VTE"
    // with an empty name still counts, giving 2. The reported " compta " replaces COMPTA at the
    // head of the list, but the server list stays SRV, MANUAL.
    QTest::addRow("check: journals counted once blank codes are dropped, reported database selected")
        << "test" << false
        << payload({" compta ",
                    " SRV\\REEL ",
                    {{"ACH", "Achats"}, {"  ", "Sans code"}, {"VTE", ""}},
                    {"PAIE", "COMPTA", "NOUVELLE"}})
        << "Connexion SQL active · SRV\\REEL · compta"
        << "Connexion SQL"
        << "Connexion réussie.\n\nServeur : SRV\\REEL\nBase : compta\nJournaux chargés : 2" << servers
        << QStringList{"compta", "PAIE", "NOUVELLE"} << "compta"
        << "Connexion SQL active : SRV\\REEL · compta. Journaux chargés : 2.";
    // A silent start-up check shows no box, yet it still writes the same activity line as a test.
    QTest::addRow("start-up check: the activity line, no box")
        << "autoload" << true << payload({"COMPTA", "SRV", one, {}}) << "Connexion SQL active · SRV · COMPTA"
        << ""
        << "" << servers << databases << "COMPTA"
        << "Connexion SQL active : SRV · COMPTA. Journaux chargés : 1.";
}

// The result handler's own rules, on payloads the stand-in does not give.
void TestSqlTasks::handler() {
    QFETCH(QString, mode);
    QFETCH(bool, silent);
    QFETCH(QVariant, payload);
    QFETCH(QString, box_title);
    QFETCH(QString, activity);
    write_settings(QStringLiteral("SRV"), QStringLiteral("COMPTA"));
    SqlWindow window = harness::sql_window();
    // The database list becomes COMPTA then PAIE, the starting state the rows' expected lists are
    // written against.
    window->_apply_databases({QStringLiteral("PAIE")});

    // These three fields are set as a started task would leave them, with no thread or worker, so
    // the handler can be called directly.
    window->_sql_mode = mode;
    window->_sql_silent = silent;
    window->_sql_busy = true;
    // The QStringList overload handles the instance and database rows; the ConnectionCheckResult
    // overload handles the check rows.
    if (payload.typeId() == QMetaType::QStringList)
        window->_on_sql_finished(payload.toStringList());
    else
        window->_on_sql_finished(payload.value<ConnectionCheckResult>());

    QVERIFY(!window->_sql_busy);
    QTEST(window->status_text->text(), "status");
    QVERIFY(harness::status_is(*window, app::SUCCESS));
    if (box_title.isEmpty()) {
        QCOMPARE(prompts_->messages.size(), 0);
    } else {
        QCOMPARE(prompts_->messages.size(), 1);
        QCOMPARE(prompts_->messages.first().kind, mainwindow::MessageKind::Information);
        QCOMPARE(prompts_->messages.first().title, box_title);
        QTEST(prompts_->messages.first().text, "box_text");
    }
    QTEST(combo_texts(window->server_combo), "servers");
    QTEST(window->_database_values, "databases");
    QTEST(window->_database(), "field");
    // field is fetched again by name because the badge text is built from it.
    QFETCH(QString, field);
    QCOMPARE(window->database_badge->text(), QStringLiteral("Base SQL\n") + field);
    QCOMPARE(activity_lines(*window), activity.isEmpty() ? QStringList() : QStringList{activity});
}

// QTEST_MAIN provides main, which creates the application and runs every private slot in turn.
QTEST_MAIN(TestSqlTasks)
#include "test_sql_tasks.moc"
