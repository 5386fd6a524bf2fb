#pragma once

// One working session of the real window against the SQL Server stand-in, driven through its
// widgets as a person would: the program's own connection strings and statements reach the
// stand-in through the test ODBC driver registered under Microsoft's driver names.

#include "tests/mainwindow/window_harness.h"
#include "tests/support/scoped_env.h"
#include "tests/support/shim_setup.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace session {

// The stand-in's login whose default schema holds the data set of this session, and its
// password, which holds ";", "}", "=" and "{".
inline const QString USER = QLatin1String(support::SHIM_DATA_USER);
inline const QString PASSWORD = QLatin1String(support::SHIM_DATA_PASSWORD);
inline const QString DATABASE = QLatin1String(support::SAGE_DATABASE);

class Probe : public harness::WindowProbe {
public:
    using DuplicateControlApp::_report_thread;
    using DuplicateControlApp::_sql_thread;
};

// Receives what the desktop would open, with the number of message boxes shown by then.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    const QList<harness::Message>* messages = nullptr;
    QList<QUrl> urls;
    QList<int> boxes_shown_before;
public slots:
    void open(const QUrl& url);
};

// Everything one session needs: a home folder of its own (the download folder lies there), a
// data folder, the scripted message boxes, the test driver and the window. Every step fails
// the running test (QVERIFY) when it goes wrong; callers stop when QTest::currentTestFailed().
class Session {
public:
    Session();
    ~Session();

    // Settings naming the stand-in and the accounting database with this SQL login (empty:
    // Windows authentication), then the window, after its silent start-up check has ended.
    void open_window(const QString& user = USER);
    // Types the password, if any, and presses "Tester la connexion".
    void test_connection(const QString& password = PASSWORD);
    // Picks these journals in the journal chooser.
    void choose_journals(const QStringList& codes);
    void type_period(const QString& start, const QString& end);
    // Presses "Lancer le contrôle" and waits for the result box.
    void run_check();
    // Presses "Enregistrer et appliquer" and waits for its box.
    void save_and_apply();
    // Takes a picture of a top-level widget, with `over` drawn at its place, when
    // QUELM_SCREENSHOT_DIR names a folder.
    void snapshot(const QString& name, QWidget* top, QWidget* over = nullptr) const;

    QString downloads() const;
    QStringList reports() const; // the PDF files in the download folder
    // The driver manager's trace of every ODBC call of this process.
    QString trace_file() const;
    QStringList status_texts; // the status line after each step
    QString last_activity() const;

    QTemporaryDir home;
    support::ScopedEnv env;
    std::unique_ptr<harness::ScopedDownloadsFolder> downloads_folder;
    std::unique_ptr<harness::DataFolder> folder;
    std::unique_ptr<harness::ScriptedPrompts> prompts;
    std::unique_ptr<support::ShimOdbc> odbc;
    UrlRecorder opened;
    std::unique_ptr<Probe> window;
    const support::Standin* standin = nullptr;

private:
    void wait_for_message(int count, int timeout_ms);
    void note_status();
};

} // namespace session
