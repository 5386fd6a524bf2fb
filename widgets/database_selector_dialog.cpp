/*
 * Lets the user pick one database name from a searchable list. The constructor keeps the trimmed,
 * non-empty names, lays out the search field, a count label, the list and the buttons, then runs
 * _apply_filter once with the caller's preferred name. Each edit of the search text reruns
 * _apply_filter, which rebuilds the list, sets the current row, and refreshes the count and the
 * choose button. A double click, Enter on the list and "Choisir cette base" all end in
 * _accept_selection, which stores the current name and accepts.
 */
#include "widgets/database_selector_dialog.h"

#include "app/text.h"
#include "app/theme.h"
#include "widgets/animated_button.h"
#include "widgets/own_style.h"
#include "widgets/search_filter.h"

#include <QFont>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace widgets {

namespace {

// Trims every name and drops the blank ones; order and duplicates are kept, so {" A ", "", "B"}
// gives {"A", "B"}.
QStringList trimmed_names(const QStringList& names) {
    QStringList result;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

} // namespace

DatabaseSelectorDialog::DatabaseSelectorDialog(QWidget* parent, const QStringList& databases,
                                               const QString& selected)
    : QDialog(parent), _all_databases(trimmed_names(databases)) {
    setModal(true);
    setWindowTitle(QStringLiteral("Choisir une base de données"));
    setMinimumSize(610, 520);
    resize(670, 590);
    setStyleSheet(QStringLiteral("QDialog { background:white; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(13);

    auto* heading = new QLabel(QStringLiteral("Choisir une base de données"));
    heading->setStyleSheet(QStringLiteral("color:") + app::TEXT + u';');
    set_shown_font(heading, QFont(QStringLiteral("Segoe UI"), 16, QFont::Bold));
    layout->addWidget(heading);

    auto* note =
        new QLabel(QStringLiteral("Sélectionnez la base Sage 100 à utiliser avec l’instance SQL choisie. "
                                  "Une seule base peut être sélectionnée."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:") + app::MUTED + u';');
    layout->addWidget(note);

    search_input = new QLineEdit;
    search_input->setPlaceholderText(QStringLiteral("Rechercher une base de données…"));
    search_input->setClearButtonEnabled(true);
    layout->addWidget(search_input);

    count_label = new QLabel;
    count_label->setStyleSheet(QStringLiteral("color:") + app::MUTED + QStringLiteral("; font-size:9pt;"));
    layout->addWidget(count_label);

    database_list = new QListWidget;
    database_list->setMinimumHeight(310);
    layout->addWidget(database_list, 1);

    auto* row = new QHBoxLayout;
    auto* cancel = new AnimatedButton(QStringLiteral("Annuler"), QStringLiteral("#FFFFFF"),
                                      QStringLiteral("#F3F4F6"), app::TEXT, QStringLiteral("#D1D5DB"));
    choose_button = new AnimatedButton(QStringLiteral("Choisir cette base"), app::BLUE_DARK, app::BLUE_HOVER);
    // Stays disabled until _update_buttons finds a current item, so with no names it never
    // enables.
    choose_button->setEnabled(false);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(choose_button);
    layout->addLayout(row);

    // The lambda passes no preferred name, and _selected_database is set only on acceptance, so
    // each new search makes the first match current.
    connect(search_input, &QLineEdit::textChanged, this,
            [this](const QString& text) { _apply_filter(text); });
    connect(database_list, &QListWidget::currentRowChanged, this, &DatabaseSelectorDialog::_update_buttons);
    connect(database_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { _accept_selection(); });
    // Enter on the list is the keyboard's double click. Only the key: the list's own activation
    // also follows every double click, which would accept twice.
    auto* enter = new QShortcut(database_list);
    enter->setKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // WidgetShortcut limits Enter to when the list itself has the focus, leaving Enter in the
    // search field alone.
    enter->setContext(Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, &DatabaseSelectorDialog::_accept_selection);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose_button, &QPushButton::clicked, this, &DatabaseSelectorDialog::_accept_selection);

    // The first fill: `selected` picks the starting row, and when it is empty or not among the
    // names the first name is current.
    _apply_filter(QString(), selected);
}

void DatabaseSelectorDialog::_apply_filter(const QString& search_text, const QString& preferred) {
    // A preferred name wins over the stored selection; when both are empty no name is wanted.
    QString wanted = preferred.trimmed();
    if (wanted.isEmpty())
        wanted = _selected_database;

    // A name is kept when matches_terms accepts it for the terms built from the search text; the
    // full list is scanned each time.
    const QStringList terms = search_terms(search_text);
    QStringList filtered;
    for (const QString& name : _all_databases) {
        if (matches_terms(name, terms))
            filtered.append(name);
    }

    {
        // Refilling must not run our own slots; the button state is applied below instead.
        const QSignalBlocker blocker(database_list);
        // clear() drops every item and the current row, so the row is set again below.
        database_list->clear();
        database_list->addItems(filtered);

        // The comparison goes through fold_case on both sides, so a preferred "sage" selects
        // "SAGE"; the first equal name wins.
        const QString wanted_folded = app::fold_case(wanted);
        qsizetype index = -1;
        for (qsizetype i = 0; i < filtered.size(); ++i) {
            if (app::fold_case(filtered.at(i)) == wanted_folded) {
                index = i;
                break;
            }
        }
        // If the wanted name is filtered out, the first visible row becomes current; an empty
        // result leaves no current item.
        if (index < 0 && !filtered.isEmpty())
            index = 0;
        if (index >= 0)
            database_list->setCurrentRow(int(index));
    }

    // With 3 of 12 names shown it reads "3 base(s) affichée(s) sur 12.".
    count_label->setText(QString::number(filtered.size()) + QStringLiteral(" base(s) affichée(s) sur ") +
                         QString::number(_all_databases.size()) + u'.');
    // Called directly because the blocker kept currentRowChanged from reaching _update_buttons
    // during the refill.
    _update_buttons();
}

void DatabaseSelectorDialog::_update_buttons(int _row) {
    Q_UNUSED(_row);
    // The row argument is ignored: the button is enabled exactly when the list has a current item.
    choose_button->setEnabled(database_list->currentItem() != nullptr);
}

void DatabaseSelectorDialog::_accept_selection() {
    const QListWidgetItem* item = database_list->currentItem();
    // Enter or a click with no current item does nothing and the dialog stays open.
    if (item == nullptr)
        return;
    _selected_database = item->text().trimmed();
    // The names were trimmed already; this check keeps accept() from ever following with an empty
    // name.
    if (!_selected_database.isEmpty())
        accept();
}

} // namespace widgets
