/*
 * Runs the main window's SQL Server jobs on a worker thread: instance search, database listing,
 * and connection checks in the modes test, save and autoload. Each public entry point checks its
 * inputs and hands a worker to _start_sql_task, which sets the busy state, disables the SQL
 * controls, shows a wait dialog and starts the thread. _on_sql_finished or _on_sql_failed then
 * closes the dialog, clears _sql_busy, re-enables the controls and handles the result according to
 * _sql_mode, with _sql_silent suppressing message boxes. A new task is refused until
 * _on_sql_thread_finished has cleared the thread pointer.
 */
#include "mainwindow/duplicate_control_app.h"

#include "app/config_store.h"
#include "database/connection.h"
#include "jobs/results.h"
#include "jobs/workers.h"
#include "mainwindow/prompts.h"
#include "widgets/animated_button.h"
#include "widgets/busy_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QThread>

#include <exception>
#include <variant>

namespace mainwindow {

namespace {

// Title and text of the wait dialog; the text also becomes the status line.
struct SqlTaskText {
    QString title;
    QString message;
};

// The wait window of each mode; "save" and "autoload" are connection checks like "test".
SqlTaskText task_text(const SqlTaskMode& mode) {
    if (mode == u"instances")
        return {QStringLiteral("Recherche des instances SQL"),
                QStringLiteral("Recherche des instances SQL Server disponibles…")};
    if (mode == u"databases")
        return {QStringLiteral("Chargement des bases"),
                QStringLiteral("Recherche des bases de données disponibles sur SQL Server…")};
    // Any other mode, including an unknown one, gets the connection-check text.
    return {QStringLiteral("Connexion SQL Server"),
            QStringLiteral("Vérification de la connexion et chargement des journaux…")};
}

struct SqlFailureText {
    QString status;
    QString title;
};

// Status line and message title used on failure. Among the connection modes only "test" has its
// own title, while save and autoload share the last pair.
SqlFailureText failure_text(const SqlTaskMode& mode) {
    if (mode == u"instances")
        return {QStringLiteral("Recherche des instances impossible."),
                QStringLiteral("Recherche des instances SQL")};
    if (mode == u"databases")
        return {QStringLiteral("Chargement des bases impossible."),
                QStringLiteral("Chargement des bases impossible")};
    if (mode == u"test")
        return {QStringLiteral("Connexion SQL impossible."), QStringLiteral("Test de connexion")};
    return {QStringLiteral("Connexion SQL impossible."), QStringLiteral("Connexion SQL impossible")};
}

} // namespace

void DuplicateControlApp::search_sql_instances(bool silent) {
    if (_sql_busy)
        return;
    const SqlTaskText text = task_text(QStringLiteral("instances"));
    _start_sql_task(new jobs::InstancesWorker, QStringLiteral("instances"), text.title, text.message, silent);
}

void DuplicateControlApp::load_databases(bool silent) {
    if (_sql_busy)
        return;
    const QString server = _server();
    // Without a server nothing starts; a silent request, such as the one from _autoload, simply
    // returns.
    if (server.isEmpty()) {
        if (!silent)
            prompts().message(this, MessageKind::Warning, QStringLiteral("Instance SQL manquante"),
                              QStringLiteral("Recherchez ou sélectionnez d’abord une instance SQL."));
        return;
    }
    const SqlTaskText text = task_text(QStringLiteral("databases"));
    _start_sql_task(new jobs::DatabasesWorker(server, _user(), _password()), QStringLiteral("databases"),
                    text.title, text.message, silent);
}

void DuplicateControlApp::test_connection() {
    if (_sql_busy)
        return;
    _start_connection_check(QStringLiteral("test"), false);
}

void DuplicateControlApp::_start_connection_check(const SqlTaskMode& mode, bool silent) {
    if (_sql_busy)
        return;
    const QString server = _server();
    const QString database = _database();
    // Both server and database are required. The check stops here for save and autoload too,
    // without a message when silent.
    if (server.isEmpty() || database.isEmpty()) {
        if (!silent)
            prompts().message(this, MessageKind::Warning, QStringLiteral("Champs obligatoires"),
                              QStringLiteral("Sélectionnez une instance SQL et une base de données."));
        return;
    }
    const QString user = _user();
    const QString password = _password();
    auto* worker = new jobs::ConnectionCheckWorker(
        database::build_connection_strings(server, database, user, password), server, user, password);
    const SqlTaskText text = task_text(mode);
    _start_sql_task(worker, mode, text.title, text.message, silent);
}

void DuplicateControlApp::_start_sql_task(QObject* worker, const SqlTaskMode& mode, const QString& title,
                                          const QString& message, bool silent) {
    // Refuses while an SQL task or another operation runs, or while the previous thread has not
    // yet reported that it finished. In that case the worker passed in is deleted here.
    if (_sql_busy || _operation_busy || _sql_thread) {
        delete worker;
        return;
    }
    auto* instances = qobject_cast<jobs::InstancesWorker*>(worker);
    auto* databases = qobject_cast<jobs::DatabasesWorker*>(worker);
    auto* check = qobject_cast<jobs::ConnectionCheckWorker*>(worker);
    // Only the three known worker types can be wired; any other object is deleted.
    if (!instances && !databases && !check) {
        delete worker;
        return;
    }

    // Mode and silence are stored for the completion handlers, which read them before resetting
    // the busy state.
    _sql_busy = true;
    _sql_mode = mode;
    _sql_silent = silent;
    _set_sql_actions_enabled(false);
    _set_status(message, QStringLiteral("neutral"));

    _busy_dialog = new widgets::BusyDialog(this, title, message);
    _busy_dialog->show();
    // Lets the wait dialog paint before the thread starts.
    QApplication::processEvents();

    _sql_thread = new QThread(this);
    _sql_worker = worker;
    // The worker is moved to the new thread before that thread starts, so its slots run there.
    worker->moveToThread(_sql_thread);

    // The payload is wrapped on the interface thread, so each worker's own signal type is what
    // crosses the threads.
    const auto wire = [this](auto* typed, auto on_finished) {
        _connect_job(_sql_thread, typed, on_finished, &DuplicateControlApp::_on_sql_failed,
                     &DuplicateControlApp::_on_sql_thread_finished);
    };
    // The instance and database workers both deliver a name list and share this handler; the check
    // worker delivers a ConnectionCheckResult.
    const auto on_names = [this](const QStringList& names) { _on_sql_finished(SqlTaskResult(names)); };
    if (instances)
        wire(instances, on_names);
    else if (databases)
        wire(databases, on_names);
    else
        wire(check,
             [this](const jobs::ConnectionCheckResult& result) { _on_sql_finished(SqlTaskResult(result)); });

    _sql_thread->start();
}

void DuplicateControlApp::_set_sql_actions_enabled(bool enabled) {
    server_combo->setEnabled(enabled);
    user_input->setEnabled(enabled);
    password_input->setEnabled(enabled);
    database_input->setEnabled(enabled);
    // The choose buttons need both the enabled state and a loaded list, so re-enabling leaves them
    // off when nothing is loaded.
    database_choose_button->setEnabled(enabled && !_database_values.isEmpty());
    search_instances_button->setEnabled(enabled);
    load_databases_button->setEnabled(enabled);
    test_connection_button->setEnabled(enabled);
    save_apply_button->setEnabled(enabled);
    journals_choose_button->setEnabled(enabled && !_journal_values.isEmpty());
}

void DuplicateControlApp::_on_sql_finished(const SqlTaskResult& result) {
    _close_busy_dialog();
    // Mode and silence are copied before the busy state is reset.
    const SqlTaskMode mode = _sql_mode;
    const bool silent = _sql_silent;
    _sql_busy = false;
    _set_sql_actions_enabled(true);

    if (mode == QLatin1String("instances") || mode == QLatin1String("databases")) {
        const QStringList* received = std::get_if<QStringList>(&result);
        // A result holding the other alternative is treated as an empty list.
        const QStringList values = received ? *received : QStringList();
        const QString count = QString::number(values.size());
        if (mode == QLatin1String("instances")) {
            // The last server stays selected after the list is replaced; even an empty result
            // keeps it, because clean_names puts the wanted name first.
            _apply_servers(values, _last_server_value);
            _set_status(count + QStringLiteral(" instance(s) SQL détectée(s)."),
                        values.isEmpty() ? QStringLiteral("warning") : QStringLiteral("ok"));
            if (silent)
                return;
            const QString text =
                values.isEmpty()
                    ? QStringLiteral(
                          "Aucune instance SQL n’a été détectée automatiquement.\n\nUtilisez « Saisir "
                          "une instance manuellement… » dans la liste si nécessaire.")
                    : count +
                          QStringLiteral(" instance(s) SQL détectée(s).\n\nSélectionnez-en une, puis cliquez "
                                         "sur « Actualiser les bases ».");
            prompts().message(this, MessageKind::Information, QStringLiteral("Instances SQL"), text);
        } else {
            // No selection is passed, so the name already typed stays in the field and heads the
            // list.
            _apply_databases(values);
            _set_status(count + QStringLiteral(" base(s) chargée(s)."), QStringLiteral("ok"));
            if (!silent)
                prompts().message(this, MessageKind::Information, QStringLiteral("Bases SQL"),
                                  count + QStringLiteral(" base(s) trouvée(s) sur ") + _server() +
                                      QStringLiteral("."));
        }
        return;
    }

    const jobs::ConnectionCheckResult* received = std::get_if<jobs::ConnectionCheckResult>(&result);
    const jobs::ConnectionCheckResult data = received ? *received : jobs::ConnectionCheckResult();
    // Missing fields of the check result fall back to the window's current database and server.
    const QString database = (data.database.isEmpty() ? _database() : data.database).trimmed();
    // An empty database list keeps the one already loaded, but journals are always replaced,
    // dropping any selected code no longer offered.
    if (!data.databases.isEmpty())
        _apply_databases(data.databases, database);
    _apply_journals(data.journals);
    const QString server = (data.server.isEmpty() ? _server() : data.server).trimmed();
    _refresh_database_badge();

    if (mode == QLatin1String("save")) {
        QString error;
        try {
            // The config is rebuilt from the fields only after the connection succeeded. Any
            // exception, including a non-standard one, becomes error text, with a fixed text when
            // the message is empty.
            config = _gather_config();
            app::ConfigStore::save(config);
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
            if (error.isEmpty())
                error = jobs::UNEXPECTED_ERROR_TEXT;
        } catch (...) {
            error = jobs::UNEXPECTED_ERROR_TEXT;
        }
        if (error.isEmpty()) {
            _set_status(QStringLiteral("Paramètres enregistrés · connecté à ") + server +
                            QStringLiteral(" · ") + database,
                        QStringLiteral("ok"));
            if (!silent)
                prompts().message(
                    this, MessageKind::Information, QStringLiteral("Paramètres enregistrés"),
                    QStringLiteral("Les paramètres ont été enregistrés et la connexion est active.\n\n"
                                   "Serveur : ") +
                        server + QStringLiteral("\nBase : ") + database);
        } else {
            _set_status(QStringLiteral("Connexion SQL active, mais enregistrement impossible."),
                        QStringLiteral("warning"));
            if (!silent)
                prompts().message(this, MessageKind::Warning, QStringLiteral("Paramètres"),
                                  QStringLiteral("Impossible d’enregistrer la configuration.\n\n") + error);
        }
        return;
    }

    // Test and autoload both log the connection to the activity list; only a non-silent test also
    // shows a message.
    const QString journals = QString::number(_journal_values.size());
    _set_status(QStringLiteral("Connexion SQL active · ") + server + QStringLiteral(" · ") + database,
                QStringLiteral("ok"));
    _append_activity(QStringLiteral("Connexion SQL active : ") + server + QStringLiteral(" · ") + database +
                     QStringLiteral(". Journaux chargés : ") + journals + QStringLiteral("."));
    if (mode == QLatin1String("test") && !silent)
        prompts().message(this, MessageKind::Information, QStringLiteral("Connexion SQL"),
                          QStringLiteral("Connexion réussie.\n\nServeur : ") + server +
                              QStringLiteral("\nBase : ") + database +
                              QStringLiteral("\nJournaux chargés : ") + journals);
}

// Resets the same state as a success; a silent task only updates the status line.
void DuplicateControlApp::_on_sql_failed(const QString& error) {
    _close_busy_dialog();
    const SqlTaskMode mode = _sql_mode;
    const bool silent = _sql_silent;
    _sql_busy = false;
    _set_sql_actions_enabled(true);

    const SqlFailureText text = failure_text(mode);
    _set_status(text.status, QStringLiteral("bad"));
    if (!silent)
        _show_odbc_error(text.title, error);
}

void DuplicateControlApp::_on_sql_thread_finished() {
    // Clearing the thread pointer is what allows _start_sql_task to accept the next task.
    _sql_thread = nullptr;
    _sql_worker = nullptr;
}

} // namespace mainwindow
