// The five pages: the criteria grid and its ticks, the initial state of the fields, the wiring.
#include "app/constants.h"
#include "app/theme.h"
#include "tests/mainwindow/window_harness.h"
#include "widgets/animated_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QtTest>

#include <memory>

// WindowFixture provides start() and finish() for init and cleanup, window_with() to build a
// window, and prompts_, which records the boxes, dialogs and text prompts the window raises.
class TestTabPages : public QObject, harness::WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void criteria_grid_fills_two_columns();
    void criteria_changes_set_status_data();
    void criteria_changes_set_status();
    void fields_after_construction();
    void buttons_reach_their_slots();
    void database_field_refreshes_badge();
    void about_details();
};

void TestTabPages::init() {
    start();
}

void TestTabPages::cleanup() {
    finish();
}

void TestTabPages::criteria_grid_fills_two_columns() {
    auto window = window_with();
    // The page has one check box per entry of DUPLICATE_FIELDS.
    QCOMPARE(window->criteria_checks.size(), app::DUPLICATE_FIELDS.size());
    QGridLayout* criteria_grid = nullptr;
    // Of all grid layouts on the criteria page, keeps the one that holds the first check box; if
    // several do, the last one found wins.
    for (QGridLayout* candidate : window->tab_criteria->findChildren<QGridLayout*>())
        if (candidate->indexOf(window->criteria_checks.first().second) >= 0)
            criteria_grid = candidate;
    QVERIFY(criteria_grid);
    // The seven captions read left to right, top to bottom, across two columns, so the last cell
    // is empty. An empty QStringList stands for a cell with no item.
    const QStringList expected[4][2] = {{{"Date comptable"}, {"Code tiers"}},
                                        {{"Montant"}, {"N° facture"}},
                                        {{"Devise"}, {"Référence"}},
                                        {{"Échéance"}, {}}};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 2; ++column) {
            QLayoutItem* item = criteria_grid->itemAtPosition(row, column);
            // Wrapping the caption in a list lets an empty cell compare equal to an empty expected
            // entry; qobject_cast assumes each item is a check box.
            const QStringList caption =
                item ? QStringList{qobject_cast<QCheckBox*>(item->widget())->text()} : QStringList{};
            QCOMPARE(caption, expected[row][column]);
        }
    }
    // Default criteria ticked; building the page reported nothing.
    QStringList ticked;
    for (const auto& [code, box] : window->criteria_checks)
        if (box->isChecked())
            ticked << code;
    // The codes come out in criteria_checks order. The status still reads as after construction,
    // so building the page reported nothing.
    QCOMPARE(ticked, (QStringList{"date", "ct_num", "ec_montant"}));
    QCOMPARE(window->status_text->text(), QStringLiteral("Prêt."));
}

void TestTabPages::criteria_changes_set_status_data() {
    QTest::addColumn<QStringList>("untick");
    QTest::addColumn<QStringList>("tick");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("colour");
    // One extra tick reports an update in the muted colour.
    QTest::addRow("one box added") << QStringList{} << QStringList{"ec_devise"}
                                   << "Critères de doublon mis à jour." << app::MUTED;
    // Unticking all three defaults leaves no criterion, which turns the status into a warning.
    QTest::addRow("the last box unticked") << QStringList{"date", "ct_num", "ec_montant"} << QStringList{}
                                           << "Sélectionnez au moins un critère de doublon." << app::WARNING;
    // Ticking a box after reaching none brings back the muted update message.
    QTest::addRow("none, then one again")
        << QStringList{"date", "ct_num", "ec_montant"} << QStringList{"ec_echeance"}
        << "Critères de doublon mis à jour." << app::MUTED;
}

void TestTabPages::criteria_changes_set_status() {
    QFETCH(QStringList, untick);
    QFETCH(QStringList, tick);
    auto window = window_with();
    // Every untick runs before any tick. Each click toggles the box and emits its signals as a
    // user's would.
    for (const auto& [code, box] : window->criteria_checks) {
        if (untick.contains(code))
            box->click();
    }
    for (const auto& [code, box] : window->criteria_checks) {
        if (tick.contains(code))
            box->click();
    }
    QTEST(window->status_text->text(), "status");
    QFETCH(QString, colour);
    // The colour is checked as a substring of the status label's style sheet.
    QVERIFY(window->status_text->styleSheet().contains(colour));
}

void TestTabPages::fields_after_construction() {
    auto window = window_with();
    QVERIFY(!window->server_combo->isEditable());
    // Only the manual entry is present and nothing is selected (index -1), so the placeholder
    // shows.
    QCOMPARE(window->server_combo->count(), 1); // the manual entry alone
    QCOMPARE(window->server_combo->currentIndex(), -1);
    QCOMPARE(window->server_combo->placeholderText(),
             QStringLiteral("Rechercher ou choisir une instance SQL"));
    QCOMPARE(window->password_input->echoMode(), QLineEdit::Password);
    QVERIFY(window->password_input->placeholderText().isEmpty());
    QVERIFY(window->database_input->isReadOnly());
    QVERIFY(window->journals_summary->isReadOnly());
    QVERIFY(!window->database_choose_button->isEnabled());
    // The journals button is enabled even with no journals loaded; clicking it raises a box, as
    // buttons_reach_their_slots shows.
    QVERIFY(window->journals_choose_button->isEnabled());
    QCOMPARE(window->journals_summary->text(), QStringLiteral("Tous les journaux"));
    QCOMPARE(window->date_start_input->placeholderText(), QStringLiteral("JJMMAA ou JJ.MM.AAAA"));
    QCOMPARE(window->activity_log->placeholderText(),
             QStringLiteral("Les opérations et résultats du contrôle apparaîtront ici."));
}

void TestTabPages::buttons_reach_their_slots() {
    auto window = window_with();

    // No journal loaded: the information box, then the SQL settings page.
    window->journals_choose_button->click();
    // With no journals, the click shows one "Journaux" box and then switches to the settings tab.
    QCOMPARE(prompts_->messages.size(), 1);
    QCOMPARE(prompts_->messages.first().title, QStringLiteral("Journaux"));
    QCOMPARE(window->tabs->currentWidget(), window->tab_settings);

    // Applying one database enables the chooser. The queued answer rejects the chooser dialog when
    // it opens.
    window->_apply_databases({QStringLiteral("COMPTA")}, QStringLiteral("COMPTA"));
    QVERIFY(window->database_choose_button->isEnabled());
    prompts_->dialog_answers << [](QDialog&) { return int(QDialog::Rejected); };
    window->database_choose_button->click();

    // decline_terms answers the conditions dialog. The dialogs are recorded by class name, in the
    // order they open.
    prompts_->dialog_answers << harness::decline_terms;
    window->accept_conditions_button->click();
    QCOMPARE(prompts_->dialogs,
             (QStringList{"widgets::DatabaseSelectorDialog", "widgets::ConditionsAcceptanceDialog"}));

    // The manual entry of the server list asks for a name.
    prompts_->text_answers << std::nullopt;
    // Selecting the last index picks the manual entry. The queued nullopt answers the prompt as
    // cancelled, and the prompt is recorded as three '|'-joined fields, the last one empty.
    window->server_combo->setCurrentIndex(window->server_combo->count() - 1);
    QCOMPARE(prompts_->text_prompts, QStringList{"Saisir une instance SQL|Serveur / instance SQL :|"});
}

void TestTabPages::database_field_refreshes_badge() {
    auto window = window_with();
    // Setting the text alone updates both the badge's text and its tooltip.
    window->database_input->setText(QStringLiteral("COMPTA_2026"));
    QCOMPARE(window->database_badge->text(), QStringLiteral("Base SQL\nCOMPTA_2026"));
    QCOMPARE(window->database_badge->toolTip(), QStringLiteral("Base de données sélectionnée : COMPTA_2026"));
}

void TestTabPages::about_details() {
    auto window = window_with();
    QStringList texts;
    // Collects the text of every label on the About page. One label carries all the details in
    // HTML, with the contact and site taken from app constants.
    for (QLabel* label : window->tab_about->findChildren<QLabel*>())
        texts << label->text();
    QVERIFY(texts.contains(
        QStringLiteral("<b>Version :</b> 2.0.7<br><b>Conditions :</b> version 1.0 — "
                       "03.07.2026<br><b>Société :</b> Quelm Vadozad Sàrl<br><b>Contact :</b> ") +
        app::CONTACT_EMAIL + QStringLiteral("<br><b>Site :</b> ") + app::WEBSITE_HOST));
    QVERIFY(texts.contains(app::APP_NAME));
    QVERIFY(texts.contains(app::APP_SUBTITLE));
}

QTEST_MAIN(TestTabPages)
#include "test_tab_pages.moc"
