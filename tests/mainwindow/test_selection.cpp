// Server, database and journal selection: the lists, the manual entry, the badge and the summary.
#include "app/constants.h"
#include "tests/mainwindow/test_sql_tasks_probe.h"
#include "widgets/animated_button.h"
#include "widgets/database_selector_dialog.h"
#include "widgets/journal_selector_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using app::Journal;
using harness::combo_texts;
using harness::MANUAL;
using harness::WindowProbe;

// Registers QList<Journal> with Qt's metatype system so the journal list can be held in a
// QVariant.
Q_DECLARE_METATYPE(QList<Journal>)

class TestSelection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void apply_servers_data();
    void apply_servers();
    void server_change_data();
    void server_change();
    void manual_server_data();
    void manual_server();
    void server_while_prompt_open();
    void apply_databases_data();
    void apply_databases();
    void choose_database_data();
    void choose_database();
    void choose_database_without_list();
    void journals_summary_data();
    void journals_summary();
    void apply_journals_prunes_selection();
    void choose_journals();

private:
    // Each row of each test function gets a fresh data folder and fresh scripted prompts, built in
    // init and destroyed in cleanup.
    std::unique_ptr<harness::DataFolder> folder_;
    std::unique_ptr<harness::ScriptedPrompts> prompts_;

    // A window connected to SRV / COMPTA with two journals loaded and ACH selected.
    std::unique_ptr<WindowProbe> connected_window() {
        // The settings are written before the probe is built because the window takes its start-up
        // names from the stored document.
        folder_->write_settings(harness::settings_naming(QStringLiteral("SRV"), QStringLiteral("COMPTA"),
                                                         {QStringLiteral("ACH")}));
        auto window = std::make_unique<WindowProbe>();
        // No wanted server is passed, so SRV is kept as the last server and stays first and
        // current.
        window->_apply_servers({QStringLiteral("SRV"), QStringLiteral("AUTRE")});
        window->_apply_databases({QStringLiteral("COMPTA"), QStringLiteral("PAIE")},
                                 QStringLiteral("COMPTA"));
        // VTE has an empty label on purpose: summaries must then show the bare code.
        window->_apply_journals(
            {{QStringLiteral("ACH"), QStringLiteral("Achats")}, {QStringLiteral("VTE"), {}}});
        return window;
    }
};

void TestSelection::init() {
    folder_ = std::make_unique<harness::DataFolder>();
    prompts_ = std::make_unique<harness::ScriptedPrompts>();
}

// The unexpected prompts are copied out first because prompts_ is destroyed on the next line.
void TestSelection::cleanup() {
    const QStringList unexpected = prompts_->unexpected;
    // Both fixtures are reset before the check, because a failing QCOMPARE returns at once and
    // would otherwise skip the teardown.
    prompts_.reset();
    folder_.reset();
    QCOMPARE(unexpected, QStringList());
}

void TestSelection::apply_servers_data() {
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QVariant>("selected"); // invalid: absent
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("last_after");
    // Values are trimmed, blanks are dropped and "B\sql" is dropped as a case-insensitive repeat
    // of "b\SQL". The wanted " a " is trimmed and put first, taking the place of " A ". That gives
    // a, b\SQL, then the manual entry.
    QTest::addRow("repeats in another case and blanks dropped, wanted first")
        << "" << QStringList{"b\\SQL", " A ", "", "B\\sql", "  "} << QVariant(QStringLiteral(" a "))
        << QStringList{"a", "b\\SQL", MANUAL} << 0 << "";
    // Case-insensitive matching must fold ß to SS, so the wanted "Straße" replaces "STRASSE"
    // instead of being added beside it.
    QTest::addRow("full case folding: Straße equals STRASSE")
        << "" << QStringList{"STRASSE", "autre"} << QVariant(QStringLiteral("Straße"))
        << QStringList{"Straße", "autre", MANUAL} << 0 << "";
    // With neither values nor a wanted name only the manual entry remains, and no entry is current
    // (-1).
    QTest::addRow("no values and blank wanted: manual entry only")
        << "" << QStringList{} << QVariant(QString()) << QStringList{MANUAL} << -1 << "";
    // A blank wanted name makes the first value current, and the last server follows it from "old"
    // to "S1".
    QTest::addRow("blank wanted and values: first current and kept")
        << "old" << QStringList{"S1", "S2"} << QVariant(QString()) << QStringList{"S1", "S2", MANUAL} << 0
        << "S1";
    // An absent wanted name puts the last server "S2" first in its own spelling, and the listed
    // "s2" is dropped as its repeat.
    QTest::addRow("absent wanted keeps the last server")
        << "S2" << QStringList{"S1", "s2"} << QVariant() << QStringList{"S2", "S1", MANUAL} << 0 << "S2";
}

void TestSelection::apply_servers() {
    QFETCH(QString, last);
    QFETCH(QStringList, values);
    QFETCH(QVariant, selected);
    auto window = connected_window();
    window->_last_server_value = last;
    window->_apply_servers(values,
                           selected.isValid() ? std::optional<QString>(selected.toString()) : std::nullopt);
    QTEST(combo_texts(window->server_combo), "entries");
    QTEST(window->server_combo->currentIndex(), "current");
    QTEST(window->_last_server_value, "last_after");
    // Whatever the values, the last item is the manual entry and carries MANUAL_INSTANCE_DATA as
    // its data.
    QCOMPARE(window->server_combo->itemData(window->server_combo->count() - 1).toString(),
             app::MANUAL_INSTANCE_DATA);
    // A rebuild never clears what the server had brought.
    QCOMPARE(window->_database(), QStringLiteral("COMPTA"));
    QCOMPARE(window->_journal_values.size(), 2);
    // Rebuilding the list must not open the manual-entry prompt, even when the current index
    // moves.
    QVERIFY(prompts_->text_prompts.isEmpty());
    // With no current entry, _server() falls back to the last server value, trimmed.
    if (window->server_combo->currentIndex() < 0)
        QCOMPARE(window->_server(), last.trimmed());
}

void TestSelection::server_change_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("cleared");
    // Moving from SRV to AUTRE is a real change of server, so the database and journal state must
    // be emptied.
    QTest::addRow("another server clears databases and journals") << "AUTRE" << true;
    // "srv" matches SRV when case is ignored, so the loaded databases, journals and selection
    // survive.
    QTest::addRow("the same server in another case clears nothing") << "srv" << false;
}

void TestSelection::server_change() {
    QFETCH(QString, entry);
    QFETCH(bool, cleared);
    auto window = connected_window();
    // ZZZ is made current so that index 1, the entry under test, is not current yet.
    window->_apply_servers({QStringLiteral("ZZZ"), entry}, QStringLiteral("ZZZ"));
    // The last server is set back to SRV after the rebuild, so the change at index 1 is measured
    // against SRV.
    window->_last_server_value = QStringLiteral("SRV");
    // Setting the index fires the combo's change handling, as a user choice would.
    window->server_combo->setCurrentIndex(1);
    QCOMPARE(window->_last_server_value, entry);
    QCOMPARE(window->_server(), entry);
    if (cleared) {
        QVERIFY(window->_database_values.isEmpty());
        QCOMPARE(window->database_input->text(), QString());
        QVERIFY(!window->database_choose_button->isEnabled());
        // The badge shows two lines: a fixed heading, then the database or "Non sélectionnée".
        QCOMPARE(window->database_badge->text(), QStringLiteral("Base SQL\nNon sélectionnée"));
        QVERIFY(window->_journal_values.isEmpty());
        QVERIFY(window->_selected_journal_codes.isEmpty());
        QVERIFY(!window->journals_choose_button->isEnabled());
        QCOMPARE(window->journals_summary->text(), QStringLiteral("Tous les journaux"));
    } else {
        QCOMPARE(window->_database_values, (QStringList{"COMPTA", "PAIE"}));
        QCOMPARE(window->_database(), QStringLiteral("COMPTA"));
        QCOMPARE(window->_selected_journal_codes, QStringList{"ACH"});
    }
}

void TestSelection::manual_server_data() {
    QTest::addColumn<QVariant>("answer"); // invalid: cancelled
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("cleared");
    // A cancelled prompt puts the previous server AUTRE back first and current, and changes
    // nothing else.
    QTest::addRow("cancelled: previous server back first")
        << QVariant() << QStringList{"AUTRE", "SRV", MANUAL} << "AUTRE" << false;
    // A name of blanks only is handled as a cancel.
    QTest::addRow("blank confirmed") << QVariant(QStringLiteral("   ")) << QStringList{"AUTRE", "SRV", MANUAL}
                                     << "AUTRE" << false;
    // The typed name is trimmed and put first. It differs from AUTRE, so databases and journals
    // are cleared.
    QTest::addRow("new name typed") << QVariant(QStringLiteral(" NOUVEAU\\SQL "))
                                    << QStringList{"NOUVEAU\\SQL", "SRV", "AUTRE", MANUAL} << "NOUVEAU\\SQL"
                                    << true;
    // "srv" takes SRV's place in the new spelling. It is still a different server from AUTRE, so
    // the state is cleared.
    QTest::addRow("listed name in another case replaces it")
        << QVariant(QStringLiteral("srv")) << QStringList{"srv", "AUTRE", MANUAL} << "srv" << true;
    // "autre" equals the previous server when case is ignored. It replaces the spelling without
    // clearing anything.
    QTest::addRow("previous server in another case clears nothing")
        << QVariant(QStringLiteral("autre")) << QStringList{"autre", "SRV", MANUAL} << "autre" << false;
}

void TestSelection::manual_server() {
    QFETCH(QVariant, answer);
    auto window = connected_window();
    // SRV is made current first, so that switching to AUTRE below is a change of server.
    window->_apply_servers({QStringLiteral("SRV"), QStringLiteral("AUTRE")}, QStringLiteral("SRV"));
    // The switch clears databases and journals, so they are applied again under AUTRE on the next
    // two lines.
    window->server_combo->setCurrentIndex(1); // AUTRE: a change of server
    window->_apply_databases({QStringLiteral("COMPTA")}, QStringLiteral("COMPTA"));
    window->_apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")}});

    // The queued answer is used by the next text prompt. nullopt plays a cancelled prompt.
    prompts_->text_answers << (answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt);
    window->server_combo->setCurrentIndex(window->server_combo->count() - 1);
    // A prompt is recorded as title|label|prefilled text, and the prefilled text is the current
    // server, AUTRE.
    QCOMPARE(prompts_->text_prompts, QStringList{"Saisir une instance SQL|Serveur / instance SQL :|AUTRE"});
    QTEST(combo_texts(window->server_combo), "entries");
    QCOMPARE(window->server_combo->currentIndex(), 0);
    QTEST(window->_server(), "server");
    QFETCH(bool, cleared);
    QCOMPARE(window->_database(), cleared ? QString() : QStringLiteral("COMPTA"));
    QCOMPARE(window->_journal_values.isEmpty(), cleared);
}

void TestSelection::server_while_prompt_open() {
    auto window = connected_window();
    QString seen;
    // The text-input hook is replaced to look at the window while the prompt is open. The lambda
    // captures the window by reference.
    mainwindow::prompts().text_input = [&](QWidget*, const QString&, const QString&,
                                           const QString&) -> std::optional<QString> {
        // While the prompt is up, _server() must still give the last real server, not the text of
        // the manual entry.
        seen = window->_server();
        return std::nullopt;
    };
    window->server_combo->setCurrentIndex(window->server_combo->count() - 1);
    QCOMPARE(seen, QStringLiteral("SRV"));
}

void TestSelection::apply_databases_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QVariant>("selected");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("field");
    // The field's COMPTA is kept first in the field's spelling, "compta" is dropped as its repeat
    // and the blank is dropped.
    QTest::addRow("listing keeps the current database first in its spelling")
        << QStringList{"PAIE", "compta", " "} << QVariant() << QStringList{"COMPTA", "PAIE"} << "COMPTA";
    // A selected name is trimmed, put first and written into the field.
    QTest::addRow("selected name replaces the field")
        << QStringList{"A", "B"} << QVariant(QStringLiteral(" B ")) << QStringList{"B", "A"} << "B";
    // A selected name of blanks empties the field, while the listed values stay.
    QTest::addRow("blank selected empties the field")
        << QStringList{"A"} << QVariant(QStringLiteral("  ")) << QStringList{"A"} << "";
}

void TestSelection::apply_databases() {
    QFETCH(QStringList, values);
    QFETCH(QVariant, selected);
    auto window = connected_window();
    int changes = 0;
    // Counts textChanged on the field, to prove below that applying a listing does not emit it.
    connect(window->database_input, &QLineEdit::textChanged, [&changes] { ++changes; });
    window->_apply_databases(values,
                             selected.isValid() ? std::optional<QString>(selected.toString()) : std::nullopt);
    QTEST(window->_database_values, "kept");
    QTEST(window->database_input->text(), "field");
    // Even when the field's text changes (row two, COMPTA to B), applying a listing must not fire
    // textChanged.
    QCOMPARE(changes, 0);
    QVERIFY(window->database_choose_button->isEnabled());
    QFETCH(QString, field);
    QCOMPARE(window->database_badge->text(), field.isEmpty() ? QStringLiteral("Base SQL\nNon sélectionnée")
                                                             : QStringLiteral("Base SQL\n") + field);

    // While an SQL task is marked running, the chooser stays off.
    window->_sql_busy = true;
    // No selected name is passed this time; only the button state is checked.
    window->_apply_databases(values);
    QVERIFY(!window->database_choose_button->isEnabled());
}

void TestSelection::choose_database_data() {
    QTest::addColumn<QString>("pick");
    QTest::addColumn<bool>("journals_cleared");
    QTest::addRow("another database clears the journals") << "PAIE" << true;
    QTest::addRow("the same database in another case keeps them") << "compta" << false;
}

void TestSelection::choose_database() {
    QFETCH(QString, pick);
    QFETCH(bool, journals_cleared);
    auto window = connected_window();
    // The chooser offers the field's database in another spelling.
    window->_database_values = {QStringLiteral("compta"), QStringLiteral("PAIE")};
    // The status is set to a known text so the test can see whether choosing a database replaces
    // it.
    window->_set_status(QStringLiteral("avant"), QStringLiteral("ok"));
    // The scripted dialog selects the exact item and accepts it through the chooser's own path. If
    // the item is missing, it rejects.
    prompts_->dialog_answers << [pick](QDialog& dialog) {
        auto& chooser = static_cast<widgets::DatabaseSelectorDialog&>(dialog);
        const QList<QListWidgetItem*> items = chooser.database_list->findItems(pick, Qt::MatchExactly);
        if (items.isEmpty())
            return int(QDialog::Rejected);
        chooser.database_list->setCurrentItem(items.first());
        chooser._accept_selection();
        return chooser.result();
    };
    window->choose_database();
    // The prompts record each dialog by its class name.
    QCOMPARE(prompts_->dialogs, QStringList{"widgets::DatabaseSelectorDialog"});
    // The field takes the chooser's spelling, so "compta" replaces COMPTA.
    QCOMPARE(window->_database(), pick);
    QCOMPARE(window->database_badge->text(), QStringLiteral("Base SQL\n") + pick);
    // Choosing a database leaves the listed values as they were.
    QCOMPARE(window->_database_values, (QStringList{"compta", "PAIE"}));
    QCOMPARE(window->_journal_values.isEmpty(), journals_cleared);
    // A new database replaces the status with a hint to test the connection. A choice that is the
    // same when case is ignored leaves "avant" in place.
    QCOMPARE(window->status_text->text(),
             journals_cleared
                 ? QStringLiteral("Base sélectionnée. Testez la connexion pour charger les journaux.")
                 : QStringLiteral("avant"));
}

// With the accepted settings and no listing applied, the chooser must answer with an information
// box and open no dialog.
void TestSelection::choose_database_without_list() {
    app::SettingsDocument document = harness::accepted_settings();
    folder_->write_settings(document);
    WindowProbe window;
    window.choose_database();
    QCOMPARE(prompts_->messages.size(), 1);
    QCOMPARE(prompts_->messages.first().title, QStringLiteral("Bases de données"));
    QCOMPARE(
        prompts_->messages.first().text,
        QStringLiteral("Aucune base n’a encore été chargée. Cliquez d’abord sur « Actualiser les bases »."));
    QVERIFY(prompts_->dialogs.isEmpty());
}

void TestSelection::journals_summary_data() {
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltip");
    // A journal with a label is shown as "code — label", and one without a label as its bare code.
    // Entries are joined with ", ".
    QTest::addRow("three labels, no tail")
        << QStringList{"ACH", "VTE", "BQ"} << "ACH — Achats, VTE, BQ — Banque"
        << "ACH — Achats\nVTE\nBQ — Banque";
    // Only the first three are written out, followed by " … (+N)" for the rest: 5 − 3 = 2. The
    // tooltip lists all five, one per line.
    QTest::addRow("five labels") << QStringList{"ACH", "VTE", "BQ", "OD", "XX"}
                                 << "ACH — Achats, VTE, BQ — Banque … (+2)"
                                 << "ACH — Achats\nVTE\nBQ — Banque\nOD — Premier OD\nXX";
    // An empty selection means every journal, both in the text and in the tooltip.
    QTest::addRow("none means all journals") << QStringList{} << "Tous les journaux"
                                             << "Tous les journaux seront analysés.";
}

void TestSelection::journals_summary() {
    QFETCH(QStringList, selected);
    auto window = connected_window();
    // XX is selected but not loaded: shown bare; OD is loaded twice: the first one gives the label.
    window->_apply_journals(
        {{"ACH", "Achats"}, {"VTE", ""}, {"BQ", "Banque"}, {"OD", "Premier OD"}, {"OD", "Second OD"}});
    window->_selected_journal_codes = selected;
    // Assigning the selection directly does not update the summary, so the refresh is called by
    // hand.
    window->_refresh_journals_summary();
    QTEST(window->journals_summary->text(), "text");
    QTEST(window->journals_summary->toolTip(), "tooltip");
}

void TestSelection::apply_journals_prunes_selection() {
    auto window = connected_window();
    window->_selected_journal_codes = {"ACH", "ach", "VTE", "ACH"};
    // Codes and labels are trimmed. The entry whose code is only blanks is dropped even though it
    // has a label.
    window->_apply_journals({{" ACH ", " Achats "}, {"  ", "vide"}, {"BQ", ""}});
    QCOMPARE(window->_journal_values, (QList<Journal>{{"ACH", "Achats"}, {"BQ", ""}}));
    // Only codes that match a loaded code exactly are kept: "ach" and the unloaded VTE go, and
    // both ACH repeats stay.
    QCOMPARE(window->_selected_journal_codes, (QStringList{"ACH", "ACH"}));
    QVERIFY(window->journals_choose_button->isEnabled());

    // ACH is no longer loaded, so the selection empties and the summary falls back to all
    // journals.
    window->_apply_journals({{"VTE", "Ventes"}});
    QVERIFY(window->_selected_journal_codes.isEmpty());
    QCOMPARE(window->journals_summary->text(), QStringLiteral("Tous les journaux"));
}

void TestSelection::choose_journals() {
    auto window = connected_window();
    window->_set_status(QStringLiteral("avant"), QStringLiteral("ok"));
    // A rejected chooser must leave the status untouched.
    prompts_->dialog_answers << [](QDialog&) { return int(QDialog::Rejected); };
    window->choose_journals();
    QCOMPARE(window->status_text->text(), QStringLiteral("avant"));

    // Accepted without a change still reports the update.
    prompts_->dialog_answers << [](QDialog& dialog) {
        auto& chooser = static_cast<widgets::JournalSelectorDialog&>(dialog);
        chooser._accept_selection();
        return chooser.result();
    };
    window->choose_journals();
    QCOMPARE(prompts_->dialogs.size(), 2);
    // The chooser starts from the current selection, so accepting it unchanged keeps ACH.
    QCOMPARE(window->_selected_journal_codes, QStringList{"ACH"});
    QCOMPARE(window->status_text->text(), QStringLiteral("Sélection des journaux mise à jour."));
}

QTEST_MAIN(TestSelection)
#include "test_selection.moc"
