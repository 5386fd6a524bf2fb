#pragma once

#include "app/records.h"
#include "app/settings_document.h"
#include "app/theme.h"
#include "tests/mainwindow/window_harness.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace harness {

// The text of the server list's last entry.
inline const QString MANUAL = QStringLiteral("Saisir une instance manuellement…");

inline QStringList combo_texts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Settings with the terms accepted that name this server and database and select these journals.
inline app::SettingsDocument settings_naming(const QString& server, const QString& database,
                                             const QStringList& journals = {}) {
    app::SettingsDocument document = accepted_settings();
    document["db"]["server"] = server.toStdString();
    document["db"]["database"] = database.toStdString();
    document["ui"]["journals"] = app::SettingsDocument::array();
    for (const QString& code : journals)
        document["ui"]["journals"].push_back(code.toStdString());
    return document;
}

// The activity-log lines without their time prefix.
inline QStringList activity_lines(const mainwindow::DuplicateControlApp& window) {
    QStringList lines;
    for (const QString& line : window.activity_log->toPlainText().split(u'\n', Qt::SkipEmptyParts))
        lines << line.section(QStringLiteral(" — "), 1);
    return lines;
}

// The window with the state of its SQL tasks reachable from the tests.
class SqlTaskProbe : public WindowProbe {
public:
    using DuplicateControlApp::_autoload;
    using DuplicateControlApp::_on_sql_finished;
    using DuplicateControlApp::_sql_mode;
    using DuplicateControlApp::_sql_silent;
    using DuplicateControlApp::_sql_thread;
    using DuplicateControlApp::_sql_worker;
    using DuplicateControlApp::_start_connection_check;
    using DuplicateControlApp::_start_sql_task;
};

// Waits until the task has been handled and its thread has finished.
inline bool wait_until_idle(SqlTaskProbe& window, int milliseconds = 30000) {
    return QTest::qWaitFor([&window] { return !window._sql_busy && !window._sql_thread; }, milliseconds);
}

// A window is never destroyed while a task's thread runs: that would end the process.
struct IdleDeleter {
    void operator()(SqlTaskProbe* window) const {
        wait_until_idle(*window);
        delete window;
    }
};
using SqlWindow = std::unique_ptr<SqlTaskProbe, IdleDeleter>;

// A window on the settings already written, without its start-up task unless a test asks for it.
inline SqlWindow sql_window() {
    SqlWindow window(new SqlTaskProbe);
    window->autoload_timer->stop();
    return window;
}

inline bool status_is(const SqlTaskProbe& window, const QString& colour) {
    return window.status_text->styleSheet().contains(QStringLiteral("color:") + colour + u';');
}

// What a failed task leaves as it was: the database list and field, the journals and their
// selection, and the settings file.
struct KeptState {
    QStringList databases;
    QString database;
    QList<app::Journal> journals;
    QStringList selected;
    QByteArray stored;
};

inline KeptState kept_state(const SqlTaskProbe& window, const QByteArray& stored) {
    return {window._database_values, window._database(), window._journal_values,
            window._selected_journal_codes, stored};
}

// A failed comparison returns from here only: call it last.
inline void verify_kept(const SqlTaskProbe& window, const DataFolder& folder, const KeptState& before) {
    QVERIFY(activity_lines(window).isEmpty());
    QCOMPARE(window._database_values, before.databases);
    QCOMPARE(window._database(), before.database);
    QCOMPARE(window._journal_values, before.journals);
    QCOMPARE(window._selected_journal_codes, before.selected);
    QCOMPARE(folder.stored_bytes(), before.stored);
}

} // namespace harness
