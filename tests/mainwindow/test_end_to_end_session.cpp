/*
 * Drives one real window through its widgets for the end-to-end tests and records what it shows.
 * The constructor builds a private HOME and the downloads and data folders inside it, the scripted
 * prompts, a recorder for file URLs and the test ODBC driver. After that, open_window writes the
 * settings and shows the window. Each user-like step clicks or types, then waits for exactly one
 * new message box and for the window's worker thread to end, and appends the status line to
 * status_texts. The destructor waits for the window's jobs, then releases everything in reverse
 * order.
 */
#include "tests/mainwindow/test_end_to_end_session.h"

#include "widgets/animated_button.h"
#include "widgets/busy_dialog.h"
#include "widgets/journal_selector_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace session {

namespace {

// Bounds every wait for a box or a worker thread. If a job outlives it in the destructor, qFatal
// stops the whole process.
constexpr int TASK_TIMEOUT_MS = 60000;

// Maps a message kind to the icon of the real box shown for screenshots. NoIcon is reached only by
// a value outside the three enumerators.
QMessageBox::Icon icon_of(mainwindow::MessageKind kind) {
    switch (kind) {
    case mainwindow::MessageKind::Information:
        return QMessageBox::Information;
    case mainwindow::MessageKind::Warning:
        return QMessageBox::Warning;
    case mainwindow::MessageKind::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// Each URL is stored together with the number of boxes recorded so far, or -1 when no message list
// is attached. The main road compares this number with messages.size() to show the report was
// opened after its box.
void UrlRecorder::open(const QUrl& url) {
    urls.append(url);
    boxes_shown_before.append(messages ? int(messages->size()) : -1);
}

// A failing QVERIFY returns from the constructor early and leaves the later unique_ptrs null. That
// is why callers check QTest::currentTestFailed() before touching the session.
Session::Session() {
    standin = support::Standin::instance();
    QVERIFY2(standin, qPrintable(support::Standin::why_unavailable()));
    QVERIFY(home.isValid());
    // HOME is redirected before the downloads and data folders are made, so both lie inside the
    // temporary home.
    env.set("HOME", QFile::encodeName(home.path()));
    downloads_folder = std::make_unique<harness::ScopedDownloadsFolder>(downloads());
    folder = std::make_unique<harness::DataFolder>();
    prompts = std::make_unique<harness::ScriptedPrompts>();

    // The boxes stay scripted; for the pictures, the two boxes of the main road are also shown
    // for real, as the window would show them, for a moment.
    auto scripted = mainwindow::prompts().message;
    mainwindow::prompts().message = [this, scripted](QWidget* parent, mainwindow::MessageKind kind,
                                                     const QString& title, const QString& text) {
        scripted(parent, kind, title, text);
        // A real box appears only when the screenshot folder variable is set and the window
        // exists.
        if (qEnvironmentVariableIsEmpty("QUELM_SCREENSHOT_DIR") || !window)
            return;
        if (title != QLatin1String("Connexion SQL") && title != QStringLiteral("Rapport généré"))
            return;
        QMessageBox box(icon_of(kind), title, text, QMessageBox::Ok, parent);
        box.show();
        // Letting events run lays out and paints the box before it is grabbed.
        QApplication::processEvents();
        snapshot(title == QLatin1String("Connexion SQL") ? QStringLiteral("1-connection-tested")
                                                         : QStringLiteral("4-report-box"),
                 window.get(), &box);
    };

    // The recorder counts boxes through this pointer, so it must be set before any report opens.
    opened.messages = &prompts->messages;
    // File URLs go to opened.open instead of the desktop. The destructor removes this handler.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");

    odbc = std::make_unique<support::ShimOdbc>(*standin);
    QVERIFY2(odbc->is_ready(), qPrintable(odbc->error()));
}

// The window goes first, once its threads are gone, because it owns them. Then the URL handler,
// the driver, the prompts and the folders go, in reverse order of creation.
Session::~Session() {
    if (window) {
        // The window owns the job threads: let them end before it goes.
        if (!QTest::qWaitFor([this] { return !window->_report_thread && !window->_sql_thread; },
                             TASK_TIMEOUT_MS))
            qFatal("a job of the window did not end");
        window.reset();
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    odbc.reset();
    prompts.reset();
    folder.reset();
    downloads_folder.reset();
}

void Session::open_window(const QString& user) {
    // The settings file is written before the Probe is created.
    app::SettingsDocument document = harness::accepted_settings();
    document["db"]["server"] = support::shim_server(*standin).toStdString();
    document["db"]["database"] = DATABASE.toStdString();
    document["db"]["user"] = user.toStdString();
    folder->write_settings(document);

    window = std::make_unique<Probe>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The silent start-up check runs 350 ms after construction.
    QTRY_VERIFY_WITH_TIMEOUT(
        !window->autoload_timer->isActive() && !window->_sql_busy && !window->_sql_thread, TASK_TIMEOUT_MS);
    note_status();
}

void Session::test_connection(const QString& password) {
    window->tabs->setCurrentWidget(window->tab_settings);
    window->password_input->setFocus();
    QTest::keyClicks(window->password_input, password);
    QCOMPARE(window->password_input->text(), password);
    // The count before the click lets wait_for_message require exactly one new box.
    const int before = int(prompts->messages.size());
    QTest::mouseClick(window->test_connection_button, Qt::LeftButton);
    wait_for_message(before + 1, TASK_TIMEOUT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!window->_sql_thread, TASK_TIMEOUT_MS);
    note_status();
}

void Session::choose_journals(const QStringList& codes) {
    window->tabs->setCurrentWidget(window->tab_control);
    // The answer is queued before the click and consumed when the chooser opens. Any other dialog
    // is rejected.
    prompts->dialog_answers.append([this, codes](QDialog& dialog) {
        auto* chooser = qobject_cast<widgets::JournalSelectorDialog*>(&dialog);
        if (!chooser)
            return int(QDialog::Rejected);
        chooser->show();
        // All journals are unticked first, then only rows whose UserRole code is listed are
        // ticked. For example, {"ACH"} ticks only the ACH row.
        chooser->all_checkbox->setChecked(false);
        for (int row = 0; row < chooser->journal_list->count(); ++row) {
            QListWidgetItem* item = chooser->journal_list->item(row);
            item->setCheckState(codes.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                                    : Qt::Unchecked);
        }
        QApplication::processEvents();
        snapshot(QStringLiteral("2-journals-chosen"), window.get(), chooser);
        for (QPushButton* button : chooser->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Valider les journaux"))
                button->click();
        return chooser->result();
    });
    QVERIFY(window->journals_choose_button->isEnabled());
    QVERIFY(window->journals_choose_button->isVisible());
    QTest::mouseClick(window->journals_choose_button, Qt::LeftButton);
    // An empty queue shows the chooser really opened and took the answer. On failure, the last
    // message explains why.
    QVERIFY2(prompts->dialog_answers.isEmpty(),
             qPrintable(prompts->messages.isEmpty() ? QString() : prompts->messages.last().text));
    QCOMPARE(prompts->dialogs.last(), QStringLiteral("widgets::JournalSelectorDialog"));
    note_status();
}

void Session::type_period(const QString& start, const QString& end) {
    window->tabs->setCurrentWidget(window->tab_control);
    // Clearing first makes a second period replace the first instead of being appended to it.
    window->date_start_input->clear();
    QTest::keyClicks(window->date_start_input, start);
    window->date_end_input->clear();
    QTest::keyClicks(window->date_end_input, end);
}

void Session::run_check() {
    window->tabs->setCurrentWidget(window->tab_control);
    const int before = int(prompts->messages.size());
    QTest::mouseClick(window->run_check_button, Qt::LeftButton);
    // The result waits in the event queue: the wait window is up until the test lets events run.
    QVERIFY(window->_busy_dialog && window->_busy_dialog->isVisible());
    QCOMPARE(window->status_text->text(), QStringLiteral("Recherche des doublons en cours…"));
    snapshot(QStringLiteral("3-wait-window"), window.get(), window->_busy_dialog);
    wait_for_message(before + 1, TASK_TIMEOUT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!window->_report_thread, TASK_TIMEOUT_MS);
    note_status();
}

void Session::save_and_apply() {
    window->tabs->setCurrentWidget(window->tab_settings);
    const int before = int(prompts->messages.size());
    QTest::mouseClick(window->save_apply_button, Qt::LeftButton);
    wait_for_message(before + 1, TASK_TIMEOUT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!window->_sql_thread, TASK_TIMEOUT_MS);
    note_status();
}

void Session::snapshot(const QString& name, QWidget* top, QWidget* over) const {
    const QString folder_name = qEnvironmentVariable("QUELM_SCREENSHOT_DIR");
    if (folder_name.isEmpty() || !top)
        return;
    QDir().mkpath(folder_name);
    QPixmap picture = top->grab();
    if (over) {
        QPainter painter(&picture);
        // The overlay is drawn at its offset from the top widget. With top at (100,100) and over
        // at (300,250), it lands at (200,150).
        painter.drawPixmap(over->mapToGlobal(QPoint(0, 0)) - top->mapToGlobal(QPoint(0, 0)), over->grab());
    }
    picture.save(QDir(folder_name).filePath(name + QStringLiteral(".png")));
}

QString Session::downloads() const {
    return QDir(home.path()).filePath(QStringLiteral("Downloads"));
}

QStringList Session::reports() const {
    QStringList files;
    const QDir dir(downloads());
    // Only plain *.pdf files, in name order.
    for (const QString& name : dir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

QString Session::trace_file() const {
    return support::ShimOdbc::trace_file();
}

QString Session::last_activity() const {
    const QStringList lines = window->activity_log->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return {};
    // Drops everything up to and including the first " — " of the last non-empty line, so "<time>
    // — Rapport créé : …" gives "Rapport créé : …".
    return lines.last().mid(lines.last().indexOf(QStringLiteral(" — ")) + 3);
}

void Session::wait_for_message(int count, int timeout_ms) {
    // First waits for at least count boxes, then requires exactly count, so an extra box fails the
    // step.
    QTRY_VERIFY_WITH_TIMEOUT(prompts->messages.size() >= count, timeout_ms);
    QCOMPARE(prompts->messages.size(), count);
}

void Session::note_status() {
    status_texts.append(window->status_text->text());
}

} // namespace session
