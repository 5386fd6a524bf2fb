/*
 * Keeps the main window's connection choices in step: the server combo, the database field with
 * its loaded list, and the journal selection. Server and database lists go through clean_names, so
 * each name appears once regardless of letter case and the wanted name comes first. Changing the
 * server, by picking it or typing it, clears the loaded databases and journals. Choosing another
 * database clears the journals, because each list depends on the choice above it. The combo and
 * the database field are refilled under signal blockers, so refilling never re-enters the change
 * handlers, and every message or dialog goes through prompts().
 */
#include "mainwindow/duplicate_control_app.h"

#include "app/constants.h"
#include "app/text.h"
#include "mainwindow/prompts.h"
#include "widgets/animated_button.h"
#include "widgets/database_selector_dialog.h"
#include "widgets/journal_selector_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>

namespace mainwindow {

namespace {

// Label of the last combo entry. Its item data is app::MANUAL_INSTANCE_DATA, and the handlers test
// that data rather than this text.
const QString MANUAL_INSTANCE_TEXT = QStringLiteral("Saisir une instance manuellement…");

// The wanted name first, then the others: trimmed, blanks dropped, and a name equal to one
// already kept apart from letter case dropped, so the first spelling met wins.
QStringList clean_names(const QString& wanted, const QStringList& values) {
    QStringList kept;
    QSet<QString> seen;
    QStringList candidates{wanted};
    candidates += values;
    for (const QString& candidate : candidates) {
        const QString name = candidate.trimmed();
        if (name.isEmpty())
            continue;
        // Names are compared in folded form, but the kept list holds the trimmed original. For
        // example, wanted "SRV" with values " srv " and "Other" gives ["SRV", "Other"].
        const QString folded = app::fold_case(name);
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        kept.append(name);
    }
    return kept;
}

} // namespace

// Prefers the current item's data. Data that is blank, not a string, or the manual-entry marker
// falls back to _last_server_value, which covers the moments when the combo points at the manual
// entry or at nothing.
QString DuplicateControlApp::_server() const {
    const QVariant data = server_combo->currentData(Qt::UserRole);
    if (data.typeId() == QMetaType::QString) {
        const QString value = data.toString().trimmed();
        if (!value.isEmpty() && data.toString() != app::MANUAL_INSTANCE_DATA)
            return value;
    }
    return _last_server_value.trimmed();
}

QString DuplicateControlApp::_database() const {
    return database_input->text().trimmed();
}

QString DuplicateControlApp::_user() const {
    return user_input->text().trimmed();
}

QString DuplicateControlApp::_password() const {
    // Unlike the other fields, the password is not trimmed, so spaces typed in it are kept.
    return password_input->text();
}

// An index of -1 comes from a cleared combo. The manual item opens the prompt instead of becoming
// the server.
void DuplicateControlApp::_on_server_combo_changed(int index) {
    if (index < 0)
        return;
    const QVariant data = server_combo->itemData(index, Qt::UserRole);
    if (data.typeId() == QMetaType::QString && data.toString() == app::MANUAL_INSTANCE_DATA) {
        _prompt_manual_server();
        return;
    }
    const QString server = data.toString().trimmed();
    if (server.isEmpty())
        return;
    const QString previous = _last_server_value;
    _last_server_value = server;
    // Only a change of server apart from letter case clears databases and journals, so selecting
    // "srv" after "SRV" keeps them.
    if (app::fold_case(server) != app::fold_case(previous)) {
        _clear_databases();
        _apply_journals({});
    }
}

void DuplicateControlApp::_prompt_manual_server() {
    const QString previous = _last_server_value;
    const std::optional<QString> answer =
        prompts().text_input(this, QStringLiteral("Saisir une instance SQL"),
                             QStringLiteral("Serveur / instance SQL :"), previous);
    // A cancelled prompt and a blank answer are handled the same way. The combo is rebuilt from
    // its own values with the previous server selected, which moves it off the manual entry, and
    // because _apply_servers blocks signals this handler is not re-entered.
    const QString typed = answer ? answer->trimmed() : QString();
    if (typed.isEmpty()) {
        _apply_servers(_server_values_from_combo(), previous);
        return;
    }
    _last_server_value = typed;
    // The typed name is added and selected. clean_names places it first and drops any listed copy
    // that differs only in case.
    _apply_servers(_server_values_from_combo() << typed, typed);
    if (app::fold_case(typed) != app::fold_case(previous)) {
        _clear_databases();
        _apply_journals({});
    }
}

// Collects the server names currently listed, skipping the manual entry and items without string
// data, so the combo can be rebuilt without losing entries.
QStringList DuplicateControlApp::_server_values_from_combo() const {
    QStringList values;
    for (int i = 0; i < server_combo->count(); ++i) {
        const QVariant data = server_combo->itemData(i, Qt::UserRole);
        if (data.typeId() != QMetaType::QString)
            continue;
        const QString value = data.toString();
        if (!value.isEmpty() && value != app::MANUAL_INSTANCE_DATA)
            values.append(value.trimmed());
    }
    return values;
}

void DuplicateControlApp::_apply_servers(const QStringList& values, const std::optional<QString>& selected) {
    // Without an explicit choice, the last server is kept as the wanted one.
    const QString wanted = selected.value_or(_last_server_value).trimmed();
    const QStringList names = clean_names(wanted, values);
    const QSignalBlocker blocker(server_combo);
    server_combo->clear();
    for (const QString& name : names)
        server_combo->addItem(name, name);
    server_combo->addItem(MANUAL_INSTANCE_TEXT, app::MANUAL_INSTANCE_DATA);
    // A non-empty wanted name is always first in names, so findData finds it at index 0. With no
    // wanted name, the first listed server is selected and becomes _last_server_value. With no
    // names at all, nothing is selected and only the manual entry is left to pick.
    if (!wanted.isEmpty()) {
        server_combo->setCurrentIndex(server_combo->findData(wanted, Qt::UserRole, Qt::MatchExactly));
    } else if (!names.isEmpty()) {
        server_combo->setCurrentIndex(0);
        _last_server_value = names.first();
    } else {
        server_combo->setCurrentIndex(-1);
    }
}

// Drops the loaded database list and the typed name. The choose button stays off until a list is
// applied again.
void DuplicateControlApp::_clear_databases() {
    _database_values.clear();
    {
        const QSignalBlocker blocker(database_input);
        database_input->clear();
    }
    database_choose_button->setEnabled(false);
    _refresh_database_badge();
}

void DuplicateControlApp::_apply_databases(const QStringList& values,
                                           const std::optional<QString>& selected) {
    // Without an explicit selection, the name already typed is kept. It is placed first in the
    // list, so a non-empty field value is always one of the choices.
    const QString current = selected.value_or(_database()).trimmed();
    _database_values = clean_names(current, values);
    {
        const QSignalBlocker blocker(database_input);
        database_input->setText(current);
    }
    // The choose button also stays off while an SQL task runs, even when names are loaded.
    database_choose_button->setEnabled(!_database_values.isEmpty() && !_sql_busy);
    _refresh_database_badge();
}

void DuplicateControlApp::_refresh_database_badge(const QString& _value) {
    Q_UNUSED(_value);
    const QString database = _database();
    if (!database.isEmpty()) {
        database_badge->setText(QStringLiteral("Base SQL\n") + database);
        database_badge->setToolTip(QStringLiteral("Base de données sélectionnée : ") + database);
    } else {
        database_badge->setText(QStringLiteral("Base SQL\nNon sélectionnée"));
        database_badge->setToolTip(QStringLiteral("Aucune base de données sélectionnée."));
    }
}

void DuplicateControlApp::choose_database() {
    // The chooser needs a loaded list, so the message sends the user to the database refresh
    // first.
    if (_database_values.isEmpty()) {
        prompts().message(
            this, MessageKind::Information, QStringLiteral("Bases de données"),
            QStringLiteral("Aucune base n’a encore été chargée. Cliquez d’abord sur « Actualiser les "
                           "bases »."));
        return;
    }
    const QString previous = _database();
    QString chosen;
    {
        widgets::DatabaseSelectorDialog dialog(this, _database_values, previous);
        if (prompts().run_dialog(dialog) != QDialog::Accepted)
            return;
        chosen = dialog.selected_database();
    }
    // An accepted dialog with no selection leaves the field as it was.
    if (chosen.isEmpty())
        return;
    database_input->setText(chosen);
    _refresh_database_badge();
    // Journals belong to one database, so a different choice apart from letter case clears them,
    // and the journal selection with them.
    if (app::fold_case(chosen) != app::fold_case(previous)) {
        _apply_journals({});
        _set_status(QStringLiteral("Base sélectionnée. Testez la connexion pour charger les journaux."),
                    QStringLiteral("neutral"));
    }
}

// Replaces the loaded journals, skipping blank codes and trimming titles, then keeps only the
// selected codes that are still offered. An empty list therefore also clears the selection, which
// the summary then shows as all journals.
void DuplicateControlApp::_apply_journals(const QList<app::Journal>& journals) {
    _journal_values.clear();
    QSet<QString> codes;
    for (const app::Journal& journal : journals) {
        const QString code = journal.code.trimmed();
        if (code.isEmpty())
            continue;
        _journal_values.append({code, journal.title.trimmed()});
        codes.insert(code);
    }
    QStringList kept;
    for (const QString& code : std::as_const(_selected_journal_codes))
        if (codes.contains(code))
            kept.append(code);
    _selected_journal_codes = kept;
    journals_choose_button->setEnabled(!_journal_values.isEmpty() && !_sql_busy);
    _refresh_journals_summary();
}

// Returns the code with its title when a title is known, and the bare code otherwise. The bare
// code is also returned for a selected code whose journal is not loaded.
QString DuplicateControlApp::_journal_label(const QString& code) const {
    for (const app::Journal& journal : _journal_values) {
        if (journal.code == code)
            return journal.title.isEmpty() ? journal.code
                                           : journal.code + QStringLiteral(" — ") + journal.title;
    }
    return code;
}

void DuplicateControlApp::_refresh_journals_summary() {
    // An empty selection means no filter, so every journal is analysed.
    if (_selected_journal_codes.isEmpty()) {
        journals_summary->setText(QStringLiteral("Tous les journaux"));
        journals_summary->setToolTip(QStringLiteral("Tous les journaux seront analysés."));
        return;
    }
    QStringList labels;
    for (const QString& code : std::as_const(_selected_journal_codes))
        labels.append(_journal_label(code));
    // At most three labels are shown. With five selected codes, the first three appear followed by
    // " … (+2)", while the tooltip lists all five, one per line.
    QString text = labels.mid(0, 3).join(QStringLiteral(", "));
    if (labels.size() > 3)
        text += QStringLiteral(" … (+") + QString::number(labels.size() - 3) + QStringLiteral(")");
    journals_summary->setText(text);
    journals_summary->setToolTip(labels.join(QLatin1Char('\n')));
}

void DuplicateControlApp::choose_journals() {
    // Without loaded journals, the user is sent to the settings tab, where the connection test
    // loads them.
    if (_journal_values.isEmpty()) {
        prompts().message(
            this, MessageKind::Information, QStringLiteral("Journaux"),
            QStringLiteral("Testez d’abord la connexion SQL pour charger les journaux de la base "
                           "sélectionnée."));
        tabs->setCurrentWidget(tab_settings);
        return;
    }
    widgets::JournalSelectorDialog dialog(this, _journal_values, _selected_journal_codes);
    if (prompts().run_dialog(dialog) != QDialog::Accepted)
        return;
    _selected_journal_codes = dialog.selected_codes();
    _refresh_journals_summary();
    _set_status(QStringLiteral("Sélection des journaux mise à jour."), QStringLiteral("neutral"));
}

} // namespace mainwindow
