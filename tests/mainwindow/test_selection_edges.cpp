// Further cases of the server, database and journal selection: the state at start-up, the
// manual entry when no server is known, the badge of a blank field, and the journal chooser
// while an SQL task is marked running.
#include "tests/mainwindow/test_sql_tasks_probe.h"
#include "widgets/animated_button.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using harness::combo_texts;
using harness::MANUAL;
using harness::WindowProbe;

// Uses the same folder and prompt fixtures as the main selection tests, but builds windows
// straight from stored settings.
class TestSelectionEdges : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void start_up_state_data();
    void start_up_state();
    void manual_entry_without_servers_data();
    void manual_entry_without_servers();
    void badge_data();
    void badge();
    void journals_chooser_off_while_busy();

private:
    std::unique_ptr<harness::DataFolder> folder_;
    std::unique_ptr<harness::ScriptedPrompts> prompts_;

    std::unique_ptr<WindowProbe> window_with(const QString& server, const QString& database,
                                             const QStringList& journals = {}) {
        folder_->write_settings(harness::settings_naming(server, database, journals));
        auto window = std::make_unique<WindowProbe>();
        // The autoload timer is stopped so it cannot fire during the test and the window stays in
        // its start-up state.
        window->autoload_timer->stop();
        return window;
    }
};

void TestSelectionEdges::init() {
    folder_ = std::make_unique<harness::DataFolder>();
    prompts_ = std::make_unique<harness::ScriptedPrompts>();
}

// The unexpected prompts are copied before teardown, and the check runs last so a failure still
// destroys both fixtures.
void TestSelectionEdges::cleanup() {
    const QStringList unexpected = prompts_->unexpected;
    prompts_.reset();
    folder_.reset();
    QCOMPARE(unexpected, QStringList());
}

void TestSelectionEdges::start_up_state_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QStringList>("journals");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("summary");
    // Saved names are trimmed on display. Without a journal listing, the summary shows the saved
    // codes bare.
    QTest::addRow("saved server, database and journals: bare codes until a check")
        << " SRV "
        << " COMPTA " << QStringList{"ACH", "VTE"} << QStringList{"SRV", MANUAL} << 0 << "Base SQL\nCOMPTA"
        << "ACH, VTE";
    // With nothing saved, the list holds the manual entry alone and no entry is current.
    QTest::addRow("nothing saved") << ""
                                   << "" << QStringList{} << QStringList{MANUAL} << -1
                                   << "Base SQL\nNon sélectionnée"
                                   << "Tous les journaux";
}

// Before any task: the saved names alone, and the journal chooser answers with its box.
void TestSelectionEdges::start_up_state() {
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QStringList, journals);
    auto window = window_with(server, database, journals);
    QTEST(combo_texts(window->server_combo), "entries");
    QTEST(window->server_combo->currentIndex(), "current");
    QCOMPARE(window->_server(), server.trimmed());
    QCOMPARE(window->_database(), database.trimmed());
    QCOMPARE(window->_database_values,
             database.trimmed().isEmpty() ? QStringList() : QStringList{database.trimmed()});
    // The database chooser is enabled only when a saved database name exists to offer.
    QCOMPARE(window->database_choose_button->isEnabled(), !database.trimmed().isEmpty());
    QTEST(window->database_badge->text(), "badge");
    QTEST(window->journals_summary->text(), "summary");
    // The journal chooser stays enabled before any loading so that it can answer with an
    // explanation.
    QVERIFY(window->journals_choose_button->isEnabled());

    // The control tab is made current first, so the test can see that the click sends the user
    // back to the settings tab.
    window->tabs->setCurrentWidget(window->tab_control);
    window->journals_choose_button->click();
    QCOMPARE(prompts_->messages.size(), 1);
    QCOMPARE(prompts_->messages.first().kind, mainwindow::MessageKind::Information);
    QCOMPARE(prompts_->messages.first().title, QStringLiteral("Journaux"));
    QCOMPARE(
        prompts_->messages.first().text,
        QStringLiteral("Testez d’abord la connexion SQL pour charger les journaux de la base sélectionnée."));
    QCOMPARE(window->tabs->currentWidget(), window->tab_settings);
    QVERIFY(prompts_->dialogs.isEmpty());
    // The box changes neither the saved selection nor the status.
    QCOMPARE(window->_selected_journal_codes, journals);
    QCOMPARE(window->status_text->text(), QStringLiteral("Prêt."));
}

void TestSelectionEdges::manual_entry_without_servers_data() {
    QTest::addColumn<QVariant>("answer"); // invalid: cancelled
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("server");
    // With no server known, a cancel leaves the manual entry alone and nothing current.
    QTest::addRow("cancelled: no entry current") << QVariant() << QStringList{MANUAL} << -1 << "";
    QTest::addRow("blank confirmed") << QVariant(QStringLiteral("  ")) << QStringList{MANUAL} << -1 << "";
    // The typed name is trimmed, put before the manual entry and made current.
    QTest::addRow("typed") << QVariant(QStringLiteral(" PC1\\SQL ")) << QStringList{"PC1\\SQL", MANUAL} << 0
                           << "PC1\\SQL";
}

// At a first start the list holds the manual entry alone. After the prompt the list still reacts
// to a choice: the second choice of the manual entry asks again.
void TestSelectionEdges::manual_entry_without_servers() {
    QFETCH(QVariant, answer);
    auto window = window_with({}, {});
    prompts_->text_answers << (answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt);
    // Index 0 is the manual entry, since it is the only item. The prompt's prefilled text is empty
    // because no server is known.
    window->server_combo->setCurrentIndex(0);
    QCOMPARE(prompts_->text_prompts, QStringList{"Saisir une instance SQL|Serveur / instance SQL :|"});
    QTEST(combo_texts(window->server_combo), "entries");
    QTEST(window->server_combo->currentIndex(), "current");
    QTEST(window->_server(), "server");
    // The last server value follows the typed name, or stays empty on a cancel.
    QTEST(window->_last_server_value, "server");

    QFETCH(QString, server);
    // The second prompt is cancelled; the list must come back unchanged.
    prompts_->text_answers << std::nullopt;
    window->server_combo->setCurrentIndex(window->server_combo->count() - 1);
    QCOMPARE(prompts_->text_prompts.size(), 2);
    // The second prompt is prefilled with whatever server the first one left, which is empty in
    // two of the rows.
    QCOMPARE(prompts_->text_prompts.last(),
             QStringLiteral("Saisir une instance SQL|Serveur / instance SQL :|") + server);
    QTEST(combo_texts(window->server_combo), "entries");
    QTEST(window->_server(), "server");
}

void TestSelectionEdges::badge_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("tooltip");
    // A field of blanks counts as no database, for both the badge and its tooltip.
    QTest::addRow("blanks only count as empty") << "   "
                                                << "Base SQL\nNon sélectionnée"
                                                << "Aucune base de données sélectionnée.";
    QTest::addRow("name between blanks shown trimmed") << "  COMPTA  "
                                                       << "Base SQL\nCOMPTA"
                                                       << "Base de données sélectionnée : COMPTA";
}

// The field drives the badge through its change signal.
void TestSelectionEdges::badge() {
    QFETCH(QString, text);
    auto window = window_with(QStringLiteral("SRV"), QStringLiteral("AVANT"));
    // setText emits textChanged, which is what refreshes the badge.
    window->database_input->setText(text);
    QTEST(window->database_badge->text(), "badge");
    QTEST(window->database_badge->toolTip(), "tooltip");
    QCOMPARE(window->_database(), text.trimmed());
}

// Journals applied while an SQL task is marked running leave their chooser off.
void TestSelectionEdges::journals_chooser_off_while_busy() {
    auto window = window_with(QStringLiteral("SRV"), QStringLiteral("COMPTA"));
    // Marking an SQL task as running keeps the journal chooser off even though journals arrive.
    window->_sql_busy = true;
    window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")}});
    QVERIFY(!window->journals_choose_button->isEnabled());
    // Once the mark is cleared, the same journals enable the chooser again.
    window->_sql_busy = false;
    window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")}});
    QVERIFY(window->journals_choose_button->isEnabled());
}

QTEST_MAIN(TestSelectionEdges)
#include "test_selection_edges.moc"
