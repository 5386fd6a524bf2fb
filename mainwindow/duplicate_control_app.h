#pragma once

#include "app/records.h"
#include "app/settings_document.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QThread>

#include <optional>
#include <utility>
#include <variant>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QThread;
class QTimer;
class QVBoxLayout;

namespace jobs {
struct ConnectionCheckResult;
struct ReportResult;
class DuplicateReportWorker;
} // namespace jobs

namespace widgets {
class AnimatedButton;
class BusyDialog;
} // namespace widgets

namespace mainwindow {

// The state of the status line: "ok", "bad", "warning" or "neutral"; any other text is shown
// like "neutral".
using StatusState = QString;

// The kind of a background SQL task: "instances", "databases", "test", "save" or "autoload".
using SqlTaskMode = QString;

// What an SQL task hands back: the names found by "instances" and "databases", or the outcome
// of a connection check.
using SqlTaskResult = std::variant<QStringList, jobs::ConnectionCheckResult>;

// The request of one duplicate check.
struct CheckFilters {
    QDateTime start;
    QDateTime end;
    QStringList journals;
    QStringList fields;
};

// The tool's only main window: the five tab pages, the settings binding and the terms of use,
// the server, database and journal selection, the background SQL tasks and the duplicate check.
class DuplicateControlApp : public QMainWindow {
    Q_OBJECT

public:
    DuplicateControlApp();
    ~DuplicateControlApp() override;

    // Terms of use.
    bool open_conditions_dialog();
    bool ensure_conditions_accepted();
    void save_and_apply();

    // Choosers.
    void choose_database();
    void choose_journals();

    // SQL tasks.
    void search_sql_instances(bool silent = false);
    void load_databases(bool silent = false);
    void test_connection();

    // The duplicate check.
    void run_duplicate_check();

    // The settings in memory.
    app::SettingsDocument config;

protected:
    QString _last_server_value;
    QStringList _database_values;
    QList<app::Journal> _journal_values;
    QStringList _selected_journal_codes;
    bool _sql_busy = false;
    bool _operation_busy = false;
    QThread* _sql_thread = nullptr;
    QObject* _sql_worker = nullptr;
    SqlTaskMode _sql_mode;
    bool _sql_silent = false;
    QThread* _report_thread = nullptr;
    jobs::DuplicateReportWorker* _report_worker = nullptr;
    widgets::BusyDialog* _busy_dialog = nullptr;

public:
    // Frame of the window.
    QLabel* database_badge = nullptr;
    QTabWidget* tabs = nullptr;
    QWidget* tab_control = nullptr;
    QWidget* tab_criteria = nullptr;
    QWidget* tab_settings = nullptr;
    QWidget* tab_conditions = nullptr;
    QWidget* tab_about = nullptr;
    QLabel* status_dot = nullptr;
    QLabel* status_text = nullptr;
    QTimer* autoload_timer = nullptr;

    // Control page.
    QLineEdit* date_start_input = nullptr;
    QLineEdit* date_end_input = nullptr;
    QLineEdit* journals_summary = nullptr;
    widgets::AnimatedButton* journals_choose_button = nullptr;
    widgets::AnimatedButton* run_check_button = nullptr;
    QPlainTextEdit* activity_log = nullptr;

    // Criteria page: criterion code to its box, in display order.
    QList<std::pair<QString, QCheckBox*>> criteria_checks;

    // SQL settings page.
    QComboBox* server_combo = nullptr;
    QLineEdit* user_input = nullptr;
    QLineEdit* password_input = nullptr;
    QLineEdit* database_input = nullptr;
    widgets::AnimatedButton* database_choose_button = nullptr;
    widgets::AnimatedButton* search_instances_button = nullptr;
    widgets::AnimatedButton* load_databases_button = nullptr;
    widgets::AnimatedButton* test_connection_button = nullptr;
    widgets::AnimatedButton* save_apply_button = nullptr;

    // Terms-of-use page.
    QLabel* conditions_status_label = nullptr;
    widgets::AnimatedButton* accept_conditions_button = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

    // Shell, status line and shared routines.
    void _build_ui();
    std::pair<QFrame*, QVBoxLayout*> _make_card();
    QVBoxLayout* _tab_layout(QWidget* tab);
    void _set_status(const QString& text, const StatusState& state);
    void _append_activity(const QString& text);
    void _close_busy_dialog();
    void _show_odbc_error(const QString& title, const QString& exc);
    void _open_website();

    // Tab pages.
    void _build_control_tab();
    void _build_criteria_tab();
    void _build_settings_tab();
    void _build_conditions_tab();
    void _build_about_tab();

    // Settings binding and terms of use.
    app::SettingsDocument _conditions_data() const;
    bool _conditions_are_accepted() const;
    void _refresh_conditions_status();
    QStringList _configured_journals() const;
    QStringList _configured_duplicate_fields() const;
    void _load_config_into_ui();
    void _restore_geometry();
    app::SettingsDocument _gather_config() const;
    void _autoload();

    // Server, database and journal selection.
    QString _server() const;
    QString _database() const;
    QString _user() const;
    QString _password() const;
    void _on_server_combo_changed(int index);
    void _prompt_manual_server();
    QStringList _server_values_from_combo() const;
    void _apply_servers(const QStringList& values, const std::optional<QString>& selected = std::nullopt);
    void _clear_databases();
    void _apply_databases(const QStringList& values, const std::optional<QString>& selected = std::nullopt);
    void _refresh_database_badge(const QString& _value = QString());
    void _apply_journals(const QList<app::Journal>& journals);
    QString _journal_label(const QString& code) const;
    void _refresh_journals_summary();

    // SQL background tasks.
    void _start_connection_check(const SqlTaskMode& mode, bool silent);
    void _start_sql_task(QObject* worker, const SqlTaskMode& mode, const QString& title,
                         const QString& message, bool silent);
    void _set_sql_actions_enabled(bool enabled);
    void _on_sql_finished(const SqlTaskResult& result);
    void _on_sql_failed(const QString& error);
    void _on_sql_thread_finished();

    // The one wiring of every background job, SQL task or duplicate check.
    template <typename Worker, typename OnFinished>
    void _connect_job(QThread* thread, Worker* worker, OnFinished on_finished,
                      void (DuplicateControlApp::*on_failed)(const QString&),
                      void (DuplicateControlApp::*on_thread_finished)());

    // Duplicate check and report results.
    std::optional<CheckFilters> _get_filters();
    QStringList _selected_duplicate_fields() const;
    void _on_criteria_changed();
    QString _journals_text_for_report() const;
    QString _downloads_folder() const;
    QString _automatic_report_file() const;
    void _start_report(const QDateTime& start, const QDateTime& end, const QStringList& journals,
                       const QStringList& fields, const QString& output_file);
    void _on_report_finished(const jobs::ReportResult& result);
    void _on_report_failed(const QString& error);
    void _on_report_thread_finished();
    void _set_action_buttons_enabled(bool enabled);
};

// The worker runs when its thread starts; its result or error reaches the window, then ends the
// thread, then frees the worker; the thread's end reaches the window, then frees the thread.
template <typename Worker, typename OnFinished>
void DuplicateControlApp::_connect_job(QThread* thread, Worker* worker, OnFinished on_finished,
                                       void (DuplicateControlApp::*on_failed)(const QString&),
                                       void (DuplicateControlApp::*on_thread_finished)()) {
    connect(thread, &QThread::started, worker, &Worker::run);
    connect(worker, &Worker::finished, this, on_finished);
    connect(worker, &Worker::failed, this, on_failed);
    connect(worker, &Worker::finished, thread, &QThread::quit);
    connect(worker, &Worker::failed, thread, &QThread::quit);
    connect(worker, &Worker::finished, worker, &QObject::deleteLater);
    connect(worker, &Worker::failed, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, on_thread_finished);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

} // namespace mainwindow
