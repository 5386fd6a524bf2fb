#pragma once

#ifdef _WIN32
// Qt on Windows declares a QDebug stream operator for MSG and leaves the type incomplete; the
// settings document's conversion checks need the whole type wherever a document meets QDebug
// (QCOMPARE, Q_DECLARE_METATYPE), so the tests see its definition.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "app/settings_document.h"
#include "mainwindow/duplicate_control_app.h"
#include "mainwindow/prompts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QDialog;

namespace harness {

// A private program folder and data folder for one test, with the log opened in it.
class DataFolder {
public:
    DataFolder();
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    QString config_file() const;
    // Writes the settings file as the program does where DPAPI is absent.
    void write_settings(const app::SettingsDocument& document) const;
    QByteArray stored_bytes() const;
    app::SettingsDocument stored_settings() const;
    bool has_settings() const;
    // Puts a folder where the store writes its temporary file, so that saving fails even for root.
    void block_saving() const;
    QString log_text() const;

private:
    QTemporaryDir dir_;
};

// For one scope, the user's download folder is `folder`. Elsewhere it lies under HOME, which
// the test sets; Windows names it in the registry instead, where the test run's private Wine
// prefix (or a throw-away Windows account) lets a test point it elsewhere. That value is the
// whole account's: on Windows the tests that change it take turns (CTest RESOURCE_LOCK
// downloads_folder).
class ScopedDownloadsFolder {
public:
    explicit ScopedDownloadsFolder(const QString& folder);
    ~ScopedDownloadsFolder();
    ScopedDownloadsFolder(const ScopedDownloadsFolder&) = delete;
    ScopedDownloadsFolder& operator=(const ScopedDownloadsFolder&) = delete;

private:
    QVariant former_;
};

struct Message {
    mainwindow::MessageKind kind;
    QString title;
    QString text;
};

// Answers the window's boxes and dialogs from a script. A dialog or prompt that the script does
// not expect is recorded in `unexpected` and cancelled, so the test fails instead of hanging.
class ScriptedPrompts {
public:
    using DialogAnswer = std::function<int(QDialog&)>;

    ScriptedPrompts();
    ~ScriptedPrompts();
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    QList<Message> messages;
    QStringList dialogs;                // class names of the dialogs run, in order
    QList<DialogAnswer> dialog_answers; // consumed in order
    QList<std::optional<QString>> text_answers;
    QStringList text_prompts; // "title|label|pre-filled text" of each prompt
    QStringList unexpected;
};

// Dialog answers for the terms-of-use dialog, driven through its own widgets.
int accept_terms(QDialog& dialog);
int decline_terms(QDialog& dialog);

// A terms record accepted on this computer now.
app::SettingsDocument accepted_conditions();
// The defaults with the terms accepted on this computer, so no dialog appears at construction.
app::SettingsDocument accepted_settings();

// The window with its internal members reachable from the tests.
class WindowProbe : public mainwindow::DuplicateControlApp {
public:
    using DuplicateControlApp::_append_activity;
    using DuplicateControlApp::_apply_databases;
    using DuplicateControlApp::_apply_journals;
    using DuplicateControlApp::_apply_servers;
    using DuplicateControlApp::_busy_dialog;
    using DuplicateControlApp::_clear_databases;
    using DuplicateControlApp::_close_busy_dialog;
    using DuplicateControlApp::_conditions_are_accepted;
    using DuplicateControlApp::_conditions_data;
    using DuplicateControlApp::_configured_duplicate_fields;
    using DuplicateControlApp::_configured_journals;
    using DuplicateControlApp::_database;
    using DuplicateControlApp::_database_values;
    using DuplicateControlApp::_gather_config;
    using DuplicateControlApp::_journal_label;
    using DuplicateControlApp::_journal_values;
    using DuplicateControlApp::_last_server_value;
    using DuplicateControlApp::_operation_busy;
    using DuplicateControlApp::_password;
    using DuplicateControlApp::_refresh_journals_summary;
    using DuplicateControlApp::_selected_duplicate_fields;
    using DuplicateControlApp::_selected_journal_codes;
    using DuplicateControlApp::_server;
    using DuplicateControlApp::_server_values_from_combo;
    using DuplicateControlApp::_set_status;
    using DuplicateControlApp::_show_odbc_error;
    using DuplicateControlApp::_sql_busy;
    using DuplicateControlApp::_user;
};

// What every window test sets up: a private data folder and scripted prompts for each test
// function. A test class derives from it (after QObject) and calls start() from its init() and
// finish() from its cleanup(); finish() fails the test when a box or dialog came that the script
// did not answer.
class WindowFixture {
protected:
    std::unique_ptr<DataFolder> folder_;
    std::unique_ptr<ScriptedPrompts> prompts_;

    void start();
    void finish();
    // A window built from these settings, stored first where the window loads them.
    std::unique_ptr<WindowProbe> window_with(const app::SettingsDocument& document = accepted_settings());
};

} // namespace harness
