/*
 * Lets the user choose journals to analyse, either all of them through one check box or a chosen
 * set of codes. _selection, the set of ticked codes, outlives each search: _apply_filter rebuilds
 * the visible checkable items from it and _on_item_changed keeps it in step with the user's ticks.
 * Ticking "Tous les journaux" empties the set and disables the search field and the list. "Valider
 * les journaux" runs _accept_selection, which fills _selected_codes in the order of the loaded
 * journals, or leaves it empty when the box is ticked, then accepts.
 */
#include "widgets/journal_selector_dialog.h"

#include "app/theme.h"
#include "widgets/animated_button.h"
#include "widgets/own_style.h"
#include "widgets/search_filter.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace widgets {

namespace {

// Journals with a blank code are dropped; a title of spaces becomes empty, so its label shows the
// code alone.
QList<app::Journal> trimmed_journals(const QList<app::Journal>& journals) {
    QList<app::Journal> result;
    for (const app::Journal& journal : journals) {
        const QString code = journal.code.trimmed();
        if (!code.isEmpty())
            result.append({code, journal.title.trimmed()});
    }
    return result;
}

// A set, so a repeated code counts once; the caller's order is not kept here and comes back from
// _all_journals on acceptance.
QSet<QString> trimmed_codes(const QStringList& codes) {
    QSet<QString> result;
    for (const QString& code : codes) {
        const QString trimmed = code.trimmed();
        if (!trimmed.isEmpty())
            result.insert(trimmed);
    }
    return result;
}

QString journal_label(const app::Journal& journal) {
    // {"VTE", "Ventes"} gives "VTE — Ventes"; {"BQ", ""} gives just "BQ".
    return journal.title.isEmpty() ? journal.code : journal.code + QStringLiteral(" — ") + journal.title;
}

} // namespace

JournalSelectorDialog::JournalSelectorDialog(QWidget* parent, const QList<app::Journal>& journals,
                                             const QStringList& selected_codes)
    : QDialog(parent), _all_journals(trimmed_journals(journals)), _selection(trimmed_codes(selected_codes)) {
    setModal(true);
    setWindowTitle(QStringLiteral("Choisir les journaux à analyser"));
    setMinimumSize(680, 570);
    resize(760, 650);
    setStyleSheet(QStringLiteral("QDialog { background:white; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Choisir les journaux à analyser"));
    heading->setStyleSheet(QStringLiteral("color:") + app::TEXT + u';');
    set_shown_font(heading, QFont(QStringLiteral("Segoe UI"), 16, QFont::Bold));
    layout->addWidget(heading);

    auto* note =
        new QLabel(QStringLiteral("Cochez « Tous les journaux » pour analyser toute la comptabilité, ou "
                                  "décochez-le puis sélectionnez un ou plusieurs journaux précis."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:") + app::MUTED + u';');
    layout->addWidget(note);

    all_checkbox = new QCheckBox(QStringLiteral("Tous les journaux"));
    // No codes, or only blank ones, from the caller means the dialog starts on all journals.
    all_checkbox->setChecked(_selection.isEmpty());
    show_parent_background(all_checkbox);
    layout->addWidget(all_checkbox);

    search_input = new QLineEdit;
    search_input->setPlaceholderText(QStringLiteral("Rechercher un code ou un intitulé de journal…"));
    search_input->setClearButtonEnabled(true);
    layout->addWidget(search_input);

    count_label = new QLabel;
    count_label->setStyleSheet(QStringLiteral("color:") + app::MUTED + QStringLiteral("; font-size:9pt;"));
    layout->addWidget(count_label);

    journal_list = new QListWidget;
    journal_list->setMinimumHeight(320);
    // "Tous les journaux" disables the search field and the list; the application sheet gives
    // both fixed colours and no disabled state, so without these rules nothing would change.
    const QString disabled_look =
        QStringLiteral(":disabled { background: %1; color: #64748B; }").arg(app::PAGE_BG);
    search_input->setStyleSheet(QStringLiteral("QLineEdit") + disabled_look);
    journal_list->setStyleSheet(QStringLiteral("QListWidget") + disabled_look);
    layout->addWidget(journal_list, 1);

    auto* row = new QHBoxLayout;
    auto* cancel = new AnimatedButton(QStringLiteral("Annuler"), QStringLiteral("#FFFFFF"),
                                      QStringLiteral("#F3F4F6"), app::TEXT, QStringLiteral("#D1D5DB"));
    auto* choose =
        new AnimatedButton(QStringLiteral("Valider les journaux"), app::BLUE_DARK, app::BLUE_HOVER);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(choose);
    layout->addLayout(row);

    // setChecked above ran before this connection, so nothing reached _toggle_all then; the
    // constructor calls it itself below.
    connect(all_checkbox, &QCheckBox::toggled, this, &JournalSelectorDialog::_toggle_all);
    connect(search_input, &QLineEdit::textChanged, this, &JournalSelectorDialog::_apply_filter);
    connect(journal_list, &QListWidget::itemChanged, this, &JournalSelectorDialog::_on_item_changed);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &JournalSelectorDialog::_accept_selection);

    // Fills the list from the starting selection; _toggle_all then sets the enabled state and
    // filters a second time.
    _apply_filter(QString());
    _toggle_all(all_checkbox->isChecked());
}

void JournalSelectorDialog::_toggle_all(bool checked) {
    search_input->setEnabled(!checked);
    journal_list->setEnabled(!checked);
    if (checked)
        _selection.clear();
    // Rebuilds with the current search text so the visible items lose their ticks after a clear.
    _apply_filter(search_input->text());
}

void JournalSelectorDialog::_apply_filter(const QString& search_text) {
    const QStringList terms = search_terms(search_text);
    QList<app::Journal> filtered;
    for (const app::Journal& journal : _all_journals) {
        // Code and title are searched as one string, so a term can match either, e.g. "VTE
        // Ventes".
        if (matches_terms(journal.code + u' ' + journal.title, terms))
            filtered.append(journal);
    }

    {
        // Refilling must not look like the user ticking or unticking journals.
        const QSignalBlocker blocker(journal_list);
        journal_list->clear();
        for (const app::Journal& journal : filtered) {
            auto* item = new QListWidgetItem(journal_label(journal));
            // The code is stored apart from the label, since the label may carry the title too.
            item->setData(Qt::UserRole, journal.code);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Ticks come from _selection, not from the old items, so a journal ticked and then
            // hidden by a search is still ticked when it shows again.
            item->setCheckState(_selection.contains(journal.code) ? Qt::Checked : Qt::Unchecked);
            journal_list->addItem(item);
        }
    }

    count_label->setText(QString::number(filtered.size()) + QStringLiteral(" journal(aux) affiché(s) sur ") +
                         QString::number(_all_journals.size()) + u'.');
}

void JournalSelectorDialog::_on_item_changed(QListWidgetItem* item) {
    // An item without a code changes nothing; every item built above carries a non-empty code.
    const QString code = item->data(Qt::UserRole).toString().trimmed();
    if (code.isEmpty())
        return;
    // Checked adds the code and anything else removes it; repeating either is harmless for a set.
    if (item->checkState() == Qt::Checked)
        _selection.insert(code);
    else
        _selection.remove(code);
}

void JournalSelectorDialog::_capture_visible_checks() {
    // Re-reads every visible item into _selection; journals hidden by the search keep their stored
    // state.
    for (int row = 0; row < journal_list->count(); ++row)
        _on_item_changed(journal_list->item(row));
}

void JournalSelectorDialog::_accept_selection() {
    if (all_checkbox->isChecked()) {
        // With the box ticked the result is an empty list, whatever _selection holds.
        _selected_codes.clear();
    } else {
        _capture_visible_checks();
        _selected_codes.clear();
        // Walking _all_journals rather than the set fixes the order: loaded VTE, ACH, BQ with {BQ,
        // VTE} ticked gives VTE, BQ.
        for (const app::Journal& journal : _all_journals) {
            if (_selection.contains(journal.code))
                _selected_codes.append(journal.code);
        }
    }
    // With the box unticked and no journal ticked, acceptance still happens and _selected_codes is
    // empty, as in the all-journals case.
    accept();
}

} // namespace widgets
