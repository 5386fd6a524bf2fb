/*
 * Drives the duplicate check from the window. run_duplicate_check checks consent, the busy flag,
 * the connection settings and the filters, then _start_report marks the window busy, shows a busy
 * dialog and starts a DuplicateReportWorker on a thread of its own. The worker's answer reaches
 * _on_report_finished or _on_report_failed. Each of these closes the dialog, clears
 * _operation_busy and enables the buttons again. _on_report_thread_finished then forgets the
 * thread and worker pointers. _operation_busy is the state shared by these steps: while it is set,
 * a second check does not start.
 */
#include "mainwindow/duplicate_control_app.h"

#include "app/constants.h"
#include "app/errors.h"
#include "database/connection.h"
#include "database/date_input.h"
#include "jobs/workers.h"
#include "mainwindow/prompts.h"
#include "widgets/animated_button.h"
#include "widgets/busy_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTabWidget>
#include <QThread>
#include <QUrl>

#include <exception>

namespace mainwindow {

void DuplicateControlApp::run_duplicate_check() {
    if (!ensure_conditions_accepted())
        return;
    // A start asked for while a check runs is ignored without a message.
    if (_operation_busy)
        return;
    // A missing server or database sends the user to the settings tab instead of starting.
    if (_server().isEmpty() || _database().isEmpty()) {
        prompts().message(this, MessageKind::Warning, QStringLiteral("Connexion requise"),
                          QStringLiteral("Configurez et testez d’abord la connexion SQL."));
        tabs->setCurrentWidget(tab_settings);
        return;
    }
    const std::optional<CheckFilters> filters = _get_filters();
    if (!filters)
        return;
    // The file name is chosen here, on the interface thread, from the current time.
    const QString output_file = _automatic_report_file();
    _start_report(filters->start, filters->end, filters->journals, filters->fields, output_file);
}

std::optional<CheckFilters> DuplicateControlApp::_get_filters() {
    QDateTime start;
    QDateTime end;
    try {
        start = database::parse_date_input(date_start_input->text());
        end = database::parse_date_input(date_end_input->text(), true);
        // Equal dates are accepted; only an end strictly before the start is refused.
        if (end < start)
            throw app::UserError(
                QStringLiteral("La date de fin doit être supérieure ou égale à la date de début."));
    } catch (const std::exception& error) {
        // Any std::exception from either parse or from the order check shows its text under
        // "Dates".
        prompts().message(this, MessageKind::Warning, QStringLiteral("Dates"), app::error_text(error));
        return std::nullopt;
    }
    const QStringList fields = _selected_duplicate_fields();
    if (fields.isEmpty()) {
        prompts().message(
            this, MessageKind::Warning, QStringLiteral("Critères de doublon"),
            QStringLiteral("Sélectionnez au moins un critère dans l’onglet « Critères de doublon »."));
        tabs->setCurrentWidget(tab_criteria);
        return std::nullopt;
    }
    // The journal codes are taken as they stand. An empty list appears as all journals in the
    // report text.
    return CheckFilters{start, end, _selected_journal_codes, fields};
}

QStringList DuplicateControlApp::_selected_duplicate_fields() const {
    QStringList fields;
    // The result follows the order of app::DUPLICATE_FIELDS, not that of criteria_checks. A code
    // without a box is never selected, and the break adds each code at most once.
    for (const auto& [code, label] : app::DUPLICATE_FIELDS) {
        Q_UNUSED(label);
        for (const auto& [check_code, box] : criteria_checks) {
            if (check_code == code && box->isChecked()) {
                fields.append(code);
                break;
            }
        }
    }
    return fields;
}

void DuplicateControlApp::_on_criteria_changed() {
    if (_selected_duplicate_fields().isEmpty())
        _set_status(QStringLiteral("Sélectionnez au moins un critère de doublon."),
                    QStringLiteral("warning"));
    else
        _set_status(QStringLiteral("Critères de doublon mis à jour."), QStringLiteral("neutral"));
}

QString DuplicateControlApp::_journals_text_for_report() const {
    if (_selected_journal_codes.isEmpty())
        return QStringLiteral("Tous les journaux");
    QStringList labels;
    // Labels keep the order of the selection.
    for (const QString& code : _selected_journal_codes)
        labels.append(_journal_label(code));
    return labels.join(QStringLiteral(", "));
}

QString DuplicateControlApp::_downloads_folder() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // When Qt knows no download location, "Downloads" under the home folder is used.
    if (folder.isEmpty())
        folder = QDir(QDir::homePath()).filePath(QStringLiteral("Downloads"));
    // mkpath also answers false when the path names something that is not a folder.
    if (!QDir().mkpath(folder))
        return QDir::homePath();
    return folder;
}

QString DuplicateControlApp::_automatic_report_file() const {
    // The stamp is year, month, day, an underscore, then hours, minutes and seconds, on the local
    // clock.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString folder = _downloads_folder();
    return QDir(folder).filePath(QStringLiteral("Doublons_fournisseurs_") + stamp + QStringLiteral(".pdf"));
}

void DuplicateControlApp::_start_report(const QDateTime& start, const QDateTime& end,
                                        const QStringList& journals, const QStringList& fields,
                                        const QString& output_file) {
    // The flag is set first because processEvents below can deliver another click, and
    // run_duplicate_check must then see the check as running.
    _operation_busy = true;
    _set_action_buttons_enabled(false);
    _set_status(QStringLiteral("Recherche des doublons en cours…"), QStringLiteral("neutral"));
    _append_activity(QStringLiteral("Recherche des doublons démarrée."));

    _busy_dialog = new widgets::BusyDialog(
        this, QStringLiteral("Contrôle des doublons en cours"),
        QStringLiteral(
            "Analyse des écritures correspondant à votre sélection et création automatique du rapport "
            "PDF dans votre dossier Téléchargements, si des groupes sont détectés."));
    _busy_dialog->show();
    // Lets the busy dialog paint before the thread starts.
    QApplication::processEvents();

    // The thread is parented to the window. The worker has no parent, which moveToThread needs.
    _report_thread = new QThread(this);
    // The connection strings and the journals text are built now from the current fields. The
    // worker keeps its own copies of them.
    _report_worker = new jobs::DuplicateReportWorker(
        database::build_connection_strings(_server(), _database(), _user(), _password()), _database(), start,
        end, journals, _journals_text_for_report(), fields, output_file);
    _report_worker->moveToThread(_report_thread);

    _connect_job(_report_thread, _report_worker, &DuplicateControlApp::_on_report_finished,
                 &DuplicateControlApp::_on_report_failed, &DuplicateControlApp::_on_report_thread_finished);

    // From here on, run executes on the new thread.
    _report_thread->start();
}

void DuplicateControlApp::_on_report_finished(const jobs::ReportResult& result) {
    _close_busy_dialog();
    _operation_busy = false;
    _set_action_buttons_enabled(true);

    const int records = result.records;
    const int groups = result.groups;
    const QString path = result.path;

    // This covers the empty search, whose path is also empty.
    if (records <= 0) {
        _set_status(QStringLiteral("Aucun doublon détecté."), QStringLiteral("ok"));
        _append_activity(QStringLiteral("Aucun doublon détecté pour les critères sélectionnés."));
        prompts().message(this, MessageKind::Information, QStringLiteral("Résultat du contrôle"),
                          QStringLiteral("Aucun doublon n’a été détecté pour les critères sélectionnés."));
        return;
    }

    // These counts come from the writer's pair in the worker, records first and groups second.
    const QString n = QString::number(records);
    const QString g = QString::number(groups);
    _set_status(QStringLiteral("Contrôle terminé : ") + n + QStringLiteral(" écriture(s) dans ") + g +
                    QStringLiteral(" groupe(s)."),
                QStringLiteral("ok"));
    _append_activity(QStringLiteral("Rapport créé : ") + n + QStringLiteral(" écriture(s) dans ") + g +
                     QStringLiteral(" groupe(s) détecté(s)."));
    prompts().message(this, MessageKind::Information, QStringLiteral("Rapport généré"),
                      QStringLiteral("Contrôle terminé.\n\nÉcritures concernées : ") + n +
                          QStringLiteral("\nGroupes de doublons détectés : ") + g +
                          QStringLiteral("\n\nRapport PDF :\n") + QDir::toNativeSeparators(path));
    // The message call returns once the box is closed: only then does the viewer come up.
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DuplicateControlApp::_on_report_failed(const QString& error) {
    _close_busy_dialog();
    _operation_busy = false;
    _set_action_buttons_enabled(true);
    _set_status(QStringLiteral("Contrôle des doublons impossible."), QStringLiteral("bad"));
    _append_activity(QStringLiteral("Erreur lors du contrôle : ") + error);
    // The error text also goes to _show_odbc_error, after the status and the activity line.
    _show_odbc_error(QStringLiteral("Contrôle des doublons"), error);
}

void DuplicateControlApp::_on_report_thread_finished() {
    // Only the pointers are cleared here; their objects' lifetimes are not handled in this method.
    _report_thread = nullptr;
    _report_worker = nullptr;
}

void DuplicateControlApp::_set_action_buttons_enabled(bool enabled) {
    run_check_button->setEnabled(enabled);
    // The journals button stays disabled while no journals are loaded, even when enabled is true.
    journals_choose_button->setEnabled(enabled && !_journal_values.isEmpty());
    for (const auto& [code, box] : criteria_checks) {
        Q_UNUSED(code);
        // Criteria boxes follow the same state, so the selection cannot change while a check runs.
        box->setEnabled(enabled);
    }
}

} // namespace mainwindow
