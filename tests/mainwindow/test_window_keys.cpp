// Enter on the main window's buttons: Return and keypad Enter press the focused button as a
// click does. Each row tabs to one button, presses the key there and records what the press
// started: a background task, a dialog, a message box. Nothing real opens: the window's dialogs
// and boxes go through the scripted prompts, and the tasks end at once (no driver manager, a
// fake sqlcmd that finds nothing).
#include "app/startup.h"
#include "tests/database/instances_fake_sqlcmd.h"
#include "tests/mainwindow/test_sql_tasks_probe.h"
#include "widgets/animated_button.h"

#include <QDialog>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using harness::SqlTaskProbe;

namespace {

widgets::AnimatedButton* button_named(const SqlTaskProbe& window, const QString& name) {
    const std::pair<const char*, widgets::AnimatedButton*> buttons[] = {
        {"journals_choose_button", window.journals_choose_button},
        {"run_check_button", window.run_check_button},
        {"database_choose_button", window.database_choose_button},
        {"search_instances_button", window.search_instances_button},
        {"load_databases_button", window.load_databases_button},
        {"test_connection_button", window.test_connection_button},
        {"save_apply_button", window.save_apply_button},
        {"accept_conditions_button", window.accept_conditions_button},
    };
    for (const auto& [field, button] : buttons) {
        if (name == QLatin1String(field))
            return button;
    }
    return nullptr;
}

QWidget* page_of(const SqlTaskProbe& window, const QWidget* widget) {
    for (int index = 0; index < window.tabs->count(); ++index) {
        if (window.tabs->widget(index)->isAncestorOf(widget))
            return window.tabs->widget(index);
    }
    return nullptr;
}

} // namespace

class TestWindowKeys : public QObject, harness::WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void enter_on_button_data();
    void enter_on_button();

private:
    std::unique_ptr<support::FakeSqlcmd> sqlcmd_;
};

void TestWindowKeys::initTestCase() {
    // No driver manager: every connection task fails before it looks for a server.
    app::components().odbc = false;
}

void TestWindowKeys::init() {
    start();
    // Only the fake sqlcmd is found; the shell it is written in stays reachable.
    sqlcmd_ = std::make_unique<support::FakeSqlcmd>(QByteArray("/bin:/usr/bin"));
    QVERIFY(sqlcmd_->is_valid());
    QVERIFY(sqlcmd_->install({}, {}, 1));
}

void TestWindowKeys::cleanup() {
    sqlcmd_.reset();
    finish();
}

void TestWindowKeys::enter_on_button_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("database"); // the saved one; none leaves no base to choose from
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<QStringList>("pressed"); // what the press started, in this order: task, dialogs, boxes

    for (const bool keypad : {false, true}) {
        const int key = keypad ? Qt::Key_Enter : Qt::Key_Return;
        const char* name = keypad ? "keypad Enter" : "Return";
        QTest::addRow("Choisir… beside the journals, %s: the journal chooser", name)
            << "journals_choose_button"
            << "COMPTA" << key << keypad << QStringList{"dialog widgets::JournalSelectorDialog"};
        QTest::addRow("Lancer le contrôle, %s: the check, stopped at the period", name)
            << "run_check_button"
            << "COMPTA" << key << keypad << QStringList{"box Dates"};
        QTest::addRow("Choisir… beside the database, %s: the database chooser", name)
            << "database_choose_button"
            << "COMPTA" << key << keypad << QStringList{"dialog widgets::DatabaseSelectorDialog"};
        QTest::addRow("Rechercher les instances, %s: the instance search", name)
            << "search_instances_button"
            << "COMPTA" << key << keypad << QStringList{"task instances", "box Instances SQL"};
        QTest::addRow("Actualiser les bases, %s: the database listing", name)
            << "load_databases_button"
            << "COMPTA" << key << keypad
            << QStringList{"task databases", "box Chargement des bases impossible"};
        QTest::addRow("Tester la connexion, %s: the connection test", name)
            << "test_connection_button"
            << "COMPTA" << key << keypad << QStringList{"task test", "box Test de connexion"};
        QTest::addRow("Enregistrer et appliquer, %s: the check that saves", name)
            << "save_apply_button"
            << "COMPTA" << key << keypad << QStringList{"task save", "box Connexion SQL impossible"};
        QTest::addRow("Accepter les conditions, %s: the terms dialog", name)
            << "accept_conditions_button"
            << "COMPTA" << key << keypad << QStringList{"dialog widgets::ConditionsAcceptanceDialog"};
        QTest::addRow("Choisir… beside the database, greyed while no base is known, %s: nothing", name)
            << "database_choose_button"
            << "" << key << keypad << QStringList{};
    }
}

void TestWindowKeys::enter_on_button() {
    QFETCH(QString, button);
    QFETCH(QString, database);
    QFETCH(int, key);
    QFETCH(bool, keypad);
    app::SettingsDocument settings = harness::settings_naming(QStringLiteral("NOSERVER"), database);
    // A period that ends before it starts: the check stops at its first box and starts no job.
    settings["ui"]["date_debut"] = "311226";
    settings["ui"]["date_fin"] = "010126";
    folder_->write_settings(settings);
    harness::SqlWindow window = harness::sql_window();
    window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")}});
    prompts_->dialog_answers << [](QDialog&) { return int(QDialog::Rejected); };

    widgets::AnimatedButton* target = button_named(*window, button);
    QVERIFY(target);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->tabs->setCurrentWidget(page_of(*window, target));
    // Every button is enabled but the database chooser's while no base is known. A greyed button
    // cannot take the focus; the key is sent to it all the same.
    QCOMPARE(target->isEnabled(), !database.isEmpty());
    if (target->isEnabled()) {
        target->setFocus(Qt::TabFocusReason);
        QVERIFY(target->hasFocus());
    }

    QTest::keyClick(target, Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QStringList pressed;
    if (window->_sql_busy)
        pressed << QStringLiteral("task ") + window->_sql_mode;
    QVERIFY(harness::wait_until_idle(*window));
    for (const QString& dialog : prompts_->dialogs)
        pressed << QStringLiteral("dialog ") + dialog;
    for (const harness::Message& box : prompts_->messages)
        pressed << QStringLiteral("box ") + box.title;

    QTEST(pressed, "pressed");
}

QTEST_MAIN(TestWindowKeys)
#include "test_window_keys.moc"
