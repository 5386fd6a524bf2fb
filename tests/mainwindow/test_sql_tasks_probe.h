#pragma once

#include "app/theme.h"
#include "tests/mainwindow/window_harness.h"

#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace harness {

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

} // namespace harness
