/*
 * Builds the widgets of the main window's five tab pages: control, criteria, SQL settings,
 * conditions and about. Each builder takes the page layout from _tab_layout and a card with its
 * inner layout from _make_card, then fills the card top to bottom. Small helpers give headings,
 * notes, coloured boxes, two-column form grids and three button looks a shared style. The builders
 * store the interactive widgets in DuplicateControlApp members before connecting their signals to
 * the app's slots, so a slot can rely on those members being set. The criteria builder refills
 * criteria_checks from the configured duplicate fields.
 */
#include "mainwindow/duplicate_control_app.h"

#include "app/constants.h"
#include "app/theme.h"
#include "widgets/animated_button.h"
#include "widgets/own_style.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace mainwindow {

namespace {

// The one family name given to every explicit font below, so headings, captions, the server list
// and the terms text share a face.
const QString SEGOE_UI = QStringLiteral("Segoe UI");

// Returns a label with no parent; the layout it is added to reparents it into the card, and that
// widget then owns it.
QLabel* make_heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color:") + app::TEXT + QStringLiteral(";"));
    widgets::set_shown_font(label, QFont(SEGOE_UI, 16, QFont::Bold));
    return label;
}

// Word wrap lets a long sentence follow the card's width instead of forcing the card wider.
QLabel* make_note(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:") + app::MUTED + QStringLiteral(";"));
    return label;
}

// Only the frame's object name is set here, so a style rule aimed at that name can reach the
// frame, while `style` applies to the inner label alone.
QFrame* make_box(const QString& object_name, const QString& text, const QString& style) {
    auto* box = new QFrame;
    box->setObjectName(object_name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 11, 14, 11);
    auto* label = new QLabel(text);
    // Forced rich text makes the <b> and <br> tags in the box texts render as formatting instead
    // of showing as characters.
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    layout->addWidget(label);
    return box;
}

// Only column 1 stretches: captions in column 0 keep their natural width and every field takes the
// remaining width.
QGridLayout* make_form_grid() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(22);
    grid->setVerticalSpacing(13);
    grid->setColumnStretch(1, 1);
    return grid;
}

// The caption goes in column 0 and the field in column 1 of `row`. Passing the same row twice
// would put two widgets in the same cells.
void add_form_row(QGridLayout* grid, int row, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption);
    widgets::set_shown_font(label, QFont(SEGOE_UI, 10, QFont::DemiBold));
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
}

// These are the three button looks used across the tabs. The secondary look passes its own text
// and border colours, while the other two pass only a pair of blues.
widgets::AnimatedButton* secondary_button(const QString& text) {
    return new widgets::AnimatedButton(text, QStringLiteral("#FFFFFF"), QStringLiteral("#F3F4F6"), app::TEXT,
                                       app::BORDER);
}

widgets::AnimatedButton* primary_button(const QString& text) {
    return new widgets::AnimatedButton(text, app::BLUE_DARK, app::BLUE_HOVER);
}

widgets::AnimatedButton* connection_test_button(const QString& text) {
    return new widgets::AnimatedButton(text, app::BLUE, app::BLUE_DARK);
}

// Draws a combo box's pop-up items in the pop-up list's own font. The combo box's own delegates
// hand every item the combo box's font (and, under Fusion, the colours of a menu), so the list's
// font never showed.
class ListFontDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills the option first. The font is then replaced by the font of the widget
    // drawing the item, which is the pop-up list, and the font set on server_combo->view() takes
    // effect. With no widget, the base font stays.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->widget) {
            option->font = option->widget->font();
            // The metrics are rebuilt because the base class derived them from the old font. Any
            // measurement taken from the option would otherwise size the items for the wrong font.
            option->fontMetrics = QFontMetrics(option->font);
        }
    }
};

// A read-only field followed by its "Choisir…" button.
QWidget* make_field_row(QLineEdit* field, widgets::AnimatedButton* button) {
    // Zero margins make the field's left edge line up with the plain fields in the same grid
    // column. The field gets stretch 1 and the button keeps its minimum width of 118.
    auto* row = new QWidget;
    widgets::show_parent_background(row);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    // Read-only, so the text of these fields can only be set by code, not typed.
    field->setReadOnly(true);
    button->setMinimumWidth(118);
    layout->addWidget(field, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

void DuplicateControlApp::_build_control_tab() {
    // The page layout receives the finished card at the end, after everything inside it is built.
    QVBoxLayout* page = _tab_layout(tab_control);
    auto [card, layout] = _make_card();

    layout->addWidget(make_heading(QStringLiteral("Contrôler les doublons de factures fournisseurs")));
    layout->addWidget(
        make_note(QStringLiteral("Sélectionnez une période, les journaux à analyser et les critères "
                                 "de regroupement. Le contrôle est strictement en lecture seule.")));
    layout->addWidget(
        make_box(QStringLiteral("InfoBox"),
                 QStringLiteral("<b>Analyse sans modification</b><br>Le programme lit les écritures "
                                "Sage 100 et crée un rapport PDF. Un résultat signalé doit toujours "
                                "être contrôlé avec les pièces et justificatifs concernés."),
                 QStringLiteral("color:#1E3A8A; font-weight:500;")));
    layout->addSpacing(6);

    QGridLayout* grid = make_form_grid();
    // The placeholder names the two accepted date forms. The 190 px cap keeps the short date
    // fields from spanning the whole column.
    date_start_input = new QLineEdit;
    date_start_input->setPlaceholderText(QStringLiteral("JJMMAA ou JJ.MM.AAAA"));
    date_start_input->setMaximumWidth(190);
    add_form_row(grid, 0, QStringLiteral("Date début"), date_start_input);
    date_end_input = new QLineEdit;
    date_end_input->setPlaceholderText(QStringLiteral("JJMMAA ou JJ.MM.AAAA"));
    date_end_input->setMaximumWidth(190);
    add_form_row(grid, 1, QStringLiteral("Date fin"), date_end_input);
    journals_summary = new QLineEdit;
    journals_summary->setMinimumWidth(430);
    journals_choose_button = secondary_button(QStringLiteral("Choisir…"));
    QWidget* journals_widget = make_field_row(journals_summary, journals_choose_button);
    add_form_row(grid, 2, QStringLiteral("Journaux analysés"), journals_widget);
    layout->addLayout(grid);
    layout->addSpacing(8);

    auto* actions = new QHBoxLayout;
    // The leading stretch pushes the run button to the right edge.
    actions->addStretch(1);
    run_check_button = primary_button(QStringLiteral("Lancer le contrôle"));
    actions->addWidget(run_check_button);
    layout->addLayout(actions);

    auto* activity_label = new QLabel(QStringLiteral("Activité"));
    activity_label->setStyleSheet(QStringLiteral("color:") + app::TEXT + QStringLiteral(";"));
    widgets::set_shown_font(activity_label, QFont(SEGOE_UI, 10, QFont::DemiBold));
    layout->addWidget(activity_label);
    activity_log = new QPlainTextEdit;
    activity_log->setReadOnly(true);
    // The fixed height of 120 keeps a growing log scrolling inside the box instead of enlarging
    // the card.
    activity_log->setFixedHeight(120);
    activity_log->setPlaceholderText(
        QStringLiteral("Les opérations et résultats du contrôle apparaîtront ici."));
    layout->addWidget(activity_log);

    // The card keeps its natural height at the top, and the stretch after it takes the spare
    // height of the page.
    page->addWidget(card);
    page->addStretch(1);

    // Connected only after both buttons have been created and stored in their members.
    connect(journals_choose_button, &QPushButton::clicked, this, &DuplicateControlApp::choose_journals);
    connect(run_check_button, &QPushButton::clicked, this, &DuplicateControlApp::run_duplicate_check);
}

void DuplicateControlApp::_build_criteria_tab() {
    QVBoxLayout* page = _tab_layout(tab_criteria);
    auto [card, layout] = _make_card();

    layout->addWidget(make_heading(QStringLiteral("Critères de recherche des doublons")));
    layout->addWidget(
        make_note(QStringLiteral("Les écritures sont considérées comme appartenant au même groupe "
                                 "lorsqu’elles possèdent les mêmes valeurs pour tous les critères "
                                 "cochés.")));
    layout->addWidget(
        make_box(QStringLiteral("WarningBox"),
                 QStringLiteral("<b>Conseil :</b> Date, code tiers et montant constituent le réglage "
                                "par défaut. Ajoutez le numéro de facture, la référence, la devise ou "
                                "l’échéance pour réduire les faux positifs."),
                 QStringLiteral("color:#7C2D12; font-weight:500;")));
    layout->addSpacing(6);

    // Cleared first, so the list holds only the boxes created by this call.
    criteria_checks.clear();
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(44);
    grid->setVerticalSpacing(12);
    // The configured codes are read once, before the loop, and each field code is checked against
    // them.
    const QStringList configured = _configured_duplicate_fields();
    // Two boxes per row: index i goes to row i / 2 and column i % 2. For example, index 5 lands in
    // row 2, column 1.
    for (int i = 0; i < app::DUPLICATE_FIELDS.size(); ++i) {
        const auto& [code, label] = app::DUPLICATE_FIELDS.at(i);
        auto* box = new QCheckBox(label);
        // Ticked before the connection, so building the page never reports a change.
        box->setChecked(configured.contains(code));
        widgets::show_parent_background(box);
        connect(box, &QCheckBox::toggled, this, &DuplicateControlApp::_on_criteria_changed);
        // Each entry pairs a field's code with its box, so the ticked codes can be read back from
        // the boxes.
        criteria_checks.append({code, box});
        grid->addWidget(box, i / 2, i % 2);
    }
    layout->addLayout(grid);
    layout->addStretch(1);

    // Unlike the control page, this card gets stretch 1 and fills the page. The stretch inside the
    // card keeps the boxes at its top.
    page->addWidget(card, 1);
}

void DuplicateControlApp::_build_settings_tab() {
    QVBoxLayout* page = _tab_layout(tab_settings);
    auto [card, layout] = _make_card();

    layout->addWidget(make_heading(QStringLiteral("Connexion SQL Server")));
    layout->addWidget(
        make_note(QStringLiteral("Les paramètres sont enregistrés localement. Le mot de passe SQL "
                                 "n’est jamais conservé.")));
    layout->addSpacing(6);

    QGridLayout* grid = make_form_grid();
    // Not editable: an instance can only be picked from the list's items. The placeholder shows
    // while no item is current.
    server_combo = new QComboBox;
    server_combo->setEditable(false);
    server_combo->setMinimumWidth(520);
    server_combo->setMinimumHeight(42);
    server_combo->setPlaceholderText(QStringLiteral("Rechercher ou choisir une instance SQL"));
    // The pop-up list is wider than the combo box's 520 px minimum and its height is bounded
    // between 280 and 360 px, leaving room for long instance names and several entries.
    server_combo->view()->setMinimumWidth(650);
    server_combo->view()->setMinimumHeight(280);
    server_combo->view()->setMaximumHeight(360);
    // The delegate is parented to the combo box, which then owns it. It makes the items use the
    // view's 11 pt demi-bold font set just below.
    server_combo->setItemDelegate(new ListFontDelegate(server_combo));
    widgets::set_shown_font(server_combo->view(), QFont(SEGOE_UI, 11, QFont::DemiBold));
    add_form_row(grid, 0, QStringLiteral("Serveur / Instance SQL"), server_combo);
    user_input = new QLineEdit;
    user_input->setPlaceholderText(QStringLiteral("Vide = authentification Windows"));
    add_form_row(grid, 1, QStringLiteral("Utilisateur SQL"), user_input);
    password_input = new QLineEdit;
    // Password echo mode hides the typed characters.
    password_input->setEchoMode(QLineEdit::Password);
    add_form_row(grid, 2, QStringLiteral("Mot de passe"), password_input);
    database_input = new QLineEdit;
    database_input->setMinimumWidth(390);
    database_input->setPlaceholderText(QStringLiteral("Actualisez les bases, puis cliquez sur « Choisir… »"));
    database_choose_button = secondary_button(QStringLiteral("Choisir…"));
    // The database button starts disabled, and nothing in this builder enables it.
    database_choose_button->setEnabled(false);
    QWidget* database_widget = make_field_row(database_input, database_choose_button);
    add_form_row(grid, 3, QStringLiteral("Base de données"), database_widget);
    layout->addLayout(grid);

    auto* help_label = new QLabel(QStringLiteral("1. Recherchez ou sélectionnez une instance SQL.  2. "
                                                 "Cliquez sur « Actualiser les bases ». 3. Cliquez sur "
                                                 "« Choisir… » pour sélectionner la base. Une saisie "
                                                 "manuelle reste proposée si une instance n’est pas "
                                                 "détectée."));
    help_label->setWordWrap(true);
    help_label->setStyleSheet(QStringLiteral("color:") + app::MUTED + QStringLiteral("; font-size:9pt;"));
    layout->addWidget(help_label);
    layout->addSpacing(6);

    auto* actions = new QHBoxLayout;
    search_instances_button = secondary_button(QStringLiteral("Rechercher les instances"));
    load_databases_button = secondary_button(QStringLiteral("Actualiser les bases"));
    test_connection_button = connection_test_button(QStringLiteral("Tester la connexion"));
    save_apply_button = primary_button(QStringLiteral("Enregistrer et appliquer"));
    actions->addWidget(search_instances_button);
    actions->addWidget(load_databases_button);
    // The stretch puts the search and load buttons on the left and the test and save buttons on
    // the right.
    actions->addStretch(1);
    actions->addWidget(test_connection_button);
    actions->addWidget(save_apply_button);
    layout->addLayout(actions);

    page->addWidget(card);
    page->addStretch(1);

    connect(server_combo, &QComboBox::currentIndexChanged, this,
            &DuplicateControlApp::_on_server_combo_changed);
    // textChanged fires for text set by code as well as typed text, so the badge is refreshed
    // whichever way the database name changes.
    connect(database_input, &QLineEdit::textChanged, this, &DuplicateControlApp::_refresh_database_badge);
    connect(database_choose_button, &QPushButton::clicked, this, &DuplicateControlApp::choose_database);
    connect(search_instances_button, &QPushButton::clicked, this, &DuplicateControlApp::search_sql_instances);
    connect(load_databases_button, &QPushButton::clicked, this, &DuplicateControlApp::load_databases);
    connect(test_connection_button, &QPushButton::clicked, this, &DuplicateControlApp::test_connection);
    connect(save_apply_button, &QPushButton::clicked, this, &DuplicateControlApp::save_and_apply);
}

void DuplicateControlApp::_build_conditions_tab() {
    QVBoxLayout* page = _tab_layout(tab_conditions);
    auto [card, layout] = _make_card();

    layout->addWidget(make_heading(QStringLiteral("Conditions d’utilisation")));
    layout->addWidget(
        make_note(QStringLiteral("Ces conditions définissent le périmètre de l’utilitaire et les "
                                 "contrôles attendus avant toute utilisation.")));
    // Created without text.
    conditions_status_label = new QLabel;
    conditions_status_label->setWordWrap(true);
    conditions_status_label->setStyleSheet(QStringLiteral(
        "color:#1E3A8A; background:#EFF6FF; border:1px solid #BFDBFE; border-radius:6px; padding:10px;"));
    layout->addWidget(conditions_status_label);

    auto* terms = new QPlainTextEdit;
    terms->setReadOnly(true);
    // The terms come from app::TERMS_TEXT and are read-only. Stretch 1 gives this box the card's
    // spare height.
    terms->setPlainText(app::TERMS_TEXT);
    widgets::set_shown_font(terms, QFont(SEGOE_UI, 9, QFont::Normal));
    layout->addWidget(terms, 1);

    auto* buttons = new QHBoxLayout;
    // The button is connected to open_conditions_dialog, so a click opens the dialog rather than
    // recording acceptance here.
    accept_conditions_button = primary_button(QStringLiteral("Accepter les conditions"));
    buttons->addWidget(accept_conditions_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    page->addWidget(card, 1);

    connect(accept_conditions_button, &QPushButton::clicked, this,
            &DuplicateControlApp::open_conditions_dialog);
}

void DuplicateControlApp::_build_about_tab() {
    QVBoxLayout* page = _tab_layout(tab_about);
    auto [card, layout] = _make_card();

    layout->addWidget(make_heading(app::APP_NAME));
    layout->addWidget(make_note(app::APP_SUBTITLE));
    layout->addSpacing(8);
    // The details are built as one rich-text string from the app constants, so the <b> and <br>
    // tags set the labels in bold and break the lines.
    auto* details =
        new QLabel(QStringLiteral("<b>Version :</b> ") + app::APP_VERSION +
                   QStringLiteral("<br><b>Conditions :</b> version ") + app::TERMS_IDENTIFIER +
                   QStringLiteral("<br><b>Société :</b> Quelm Vadozad Sàrl<br><b>Contact :</b> ") +
                   app::CONTACT_EMAIL + QStringLiteral("<br><b>Site :</b> ") + app::WEBSITE_HOST);
    details->setTextFormat(Qt::RichText);
    details->setStyleSheet(QStringLiteral("color:") + app::TEXT + QStringLiteral(";"));
    layout->addWidget(details);
    // The stretch keeps the text at the top of the card, and the stretch after the card keeps the
    // card at the top of the page.
    layout->addStretch(1);

    page->addWidget(card);
    page->addStretch(1);
}

} // namespace mainwindow
