/*
 * Implements the main window's frame and its shared routines. The constructor loads the saved
 * settings, builds the title band, the five tabs and a custom footer status line, then fills the
 * widgets from the settings. It then checks the terms of use and arms a one-shot timer for the
 * automatic load. The helpers at the top turn a status state into a colour and an exception into
 * readable text for the log. Closing is refused while a job runs and otherwise saves the settings,
 * and destruction waits for any job thread still running.
 */
#include "mainwindow/duplicate_control_app.h"

#include "app/config_store.h"
#include "app/constants.h"
#include "app/log.h"
#include "app/theme.h"
#include "mainwindow/document_members.h"
#include "mainwindow/prompts.h"
#include "widgets/busy_dialog.h"
#include "widgets/own_style.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

namespace mainwindow {

namespace {

// A label that acts on any mouse press and keeps the press to itself.
class PressableLabel : public QLabel {
public:
    // on_press must hold a callable; it is invoked on every press, whatever the mouse button.
    PressableLabel(const QString& text, std::function<void()> on_press)
        : QLabel(text), on_press_(std::move(on_press)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Accepting the event stops the press from reaching the parent widgets.
        event->accept();
        on_press_();
    }

private:
    std::function<void()> on_press_;
};

// The comparisons are exact and case-sensitive, so "OK" or "neutral" both fall through to the
// muted colour.
QString status_colour(const StatusState& state) {
    if (state == QLatin1String("ok"))
        return app::SUCCESS;
    if (state == QLatin1String("bad"))
        return app::DANGER;
    if (state == QLatin1String("warning"))
        return app::WARNING;
    return app::MUTED;
}

QString status_text_style(const QString& colour) {
    return QStringLiteral("color:") + colour + QStringLiteral("; font-size:9pt; font-weight:600;");
}

// The error's C++ type as a reader writes it ("std::runtime_error"): GCC and MinGW give
// typeid's name mangled ("St13runtime_error"). Empty when it cannot be made readable.
QString error_kind(const std::exception& error) {
    // Because error is a reference to a polymorphic type, typeid gives the most-derived type, e.g.
    // std::runtime_error rather than std::exception.
    const char* name = typeid(error).name();
#if __has_include(<cxxabi.h>)
    // __cxa_demangle sets status to 0 only on success; the -1 start covers the case where it
    // leaves status untouched.
    int status = -1;
    // The demangled buffer is allocated with malloc, so the unique_ptr releases it with std::free;
    // a null result (failed demangle) is never freed or read.
    const std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? QString::fromUtf8(readable.get()) : QString();
#else
    // Without cxxabi the compiler's own name is used as is.
    return QString::fromUtf8(name);
#endif
}

QString error_details(const std::exception& error) {
    const QString kind = error_kind(error);
    const QString text = QString::fromUtf8(error.what());
    // For std::runtime_error("disk full") this gives "std::runtime_error: disk full"; when the
    // kind is empty, only "disk full".
    return kind.isEmpty() ? text : kind + QStringLiteral(": ") + text;
}

} // namespace

// Initialisation follows declaration order in the header: config comes before _last_server_value
// and _selected_journal_codes, which both read it.
DuplicateControlApp::DuplicateControlApp()
    : QMainWindow(nullptr), config(app::ConfigStore::load()),
      _last_server_value(_member_text(config, "db", "server").trimmed()),
      _selected_journal_codes(_configured_journals()) {
    setWindowTitle(app::APP_NAME + QStringLiteral(" — ") + app::APP_SUBTITLE);
    setMinimumSize(1070, 730);
    resize(1170, 790);
    setStyleSheet(app::GLOBAL_STYLE);

    // _build_ui must come first: it creates status_dot and status_text, which _set_status writes
    // to, and the widgets that the config is loaded into.
    _build_ui();
    _restore_geometry();
    _load_config_into_ui();
    // The built-in status bar is hidden; the footer frame made in _build_ui takes its place.
    statusBar()->hide();
    _set_status(QStringLiteral("Prêt."), QStringLiteral("neutral"));
    _refresh_conditions_status();

    // The close is queued with a zero timeout, so it runs from the event loop once the constructor
    // has returned rather than inside construction.
    if (!ensure_conditions_accepted())
        QTimer::singleShot(0, this, &QWidget::close);

    // The timer is parented to the window, so it is destroyed with it; it starts even when a close
    // has been queued.
    autoload_timer = new QTimer(this);
    autoload_timer->setSingleShot(true);
    connect(autoload_timer, &QTimer::timeout, this, &DuplicateControlApp::_autoload);
    // _autoload runs once, 350 ms after construction, because the timer is single-shot.
    autoload_timer->start(350);
}

DuplicateControlApp::~DuplicateControlApp() {
    // The window can go while a job's thread is still ending (the application quitting between a
    // result and the thread's end); destroying a running QThread would abort the process.
    for (QThread* thread : {_sql_thread, _report_thread}) {
        if (thread) {
            thread->quit();
            // wait() blocks until the thread's event loop has returned after quit().
            thread->wait();
        }
    }
}

void DuplicateControlApp::_build_ui() {
    auto* central = new QWidget;
    setCentralWidget(central);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(34, 18, 34, 16);
    outer->setSpacing(14);

    auto* title_band = new QFrame;
    title_band->setObjectName(QStringLiteral("TitleBand"));
    auto* title_layout = new QHBoxLayout(title_band);
    title_layout->setContentsMargins(30, 24, 30, 24);
    title_layout->setSpacing(18);

    auto* identity = new QVBoxLayout;
    identity->setSpacing(3);
    auto* brand = new QLabel(app::APP_NAME);
    brand->setFont(QFont(QStringLiteral("Segoe UI"), 22, QFont::Bold));
    brand->setStyleSheet(QStringLiteral("color:#FFFFFF; font-size:22pt; font-weight:700;"));
    auto* subtitle = new QLabel(app::APP_SUBTITLE);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color:#F8FAFC; font-weight:600;"));
    widgets::set_shown_font(subtitle, QFont(QStringLiteral("Segoe UI"), 14, QFont::DemiBold));
    identity->addWidget(brand);
    identity->addWidget(subtitle);
    title_layout->addLayout(identity, 1);

    database_badge = new QLabel(QStringLiteral("Base SQL\nNon sélectionnée"));
    database_badge->setAlignment(Qt::AlignCenter);
    database_badge->setFont(QFont(QStringLiteral("Segoe UI"), 10, QFont::Bold));
    database_badge->setStyleSheet(QStringLiteral(
        "color:#1E3A8A; background:#FFFFFF; border-radius:6px; padding:8px 12px; font-weight:600;"));
    database_badge->setMinimumWidth(175);
    title_layout->addWidget(database_badge);
    outer->addWidget(title_band);

    tabs = new QTabWidget;
    tabs->setDocumentMode(true);
    tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    outer->addWidget(tabs, 1);

    tab_control = new QWidget;
    tab_criteria = new QWidget;
    tab_settings = new QWidget;
    tab_conditions = new QWidget;
    tab_about = new QWidget;
    // The order of addTab fixes each page's tab index.
    tabs->addTab(tab_control, QStringLiteral("Contrôle"));
    tabs->addTab(tab_criteria, QStringLiteral("Critères de doublon"));
    tabs->addTab(tab_settings, QStringLiteral("Paramètres SQL"));
    tabs->addTab(tab_conditions, QStringLiteral("Conditions d’utilisation"));
    tabs->addTab(tab_about, QStringLiteral("À propos"));

    _build_control_tab();
    _build_criteria_tab();
    _build_settings_tab();
    _build_conditions_tab();
    _build_about_tab();

    auto* status_bar = new QFrame;
    status_bar->setObjectName(QStringLiteral("StatusBar"));
    auto* footer = new QHBoxLayout(status_bar);
    footer->setContentsMargins(4, 7, 4, 2);
    status_dot = new QLabel;
    status_dot->setFixedSize(10, 10);
    status_text = new QLabel(QStringLiteral("Prêt."));
    status_text->setStyleSheet(status_text_style(app::MUTED));
    // The lambda captures this; the label is owned through the layout, so it never outlives the
    // window.
    auto* site = new PressableLabel(app::WEBSITE_HOST, [this] { _open_website(); });
    site->setCursor(Qt::PointingHandCursor);
    site->setStyleSheet(QStringLiteral("color:") + app::BLUE_DARK +
                        QStringLiteral("; font-size:9pt; font-weight:600;"));
    footer->addWidget(status_dot);
    footer->addWidget(status_text);
    footer->addStretch(1);
    footer->addWidget(site);
    outer->addWidget(status_bar);
}

// The caller must add the frame to a layout or widget, which then owns it; the returned layout is
// already installed on the frame.
std::pair<QFrame*, QVBoxLayout*> DuplicateControlApp::_make_card() {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("Card"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(26, 22, 26, 22);
    layout->setSpacing(12);
    return {card, layout};
}

// The layout is installed on the tab, so the tab owns it; margins leave only a 12-pixel gap above
// the page content.
QVBoxLayout* DuplicateControlApp::_tab_layout(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 12, 0, 0);
    return layout;
}

void DuplicateControlApp::_set_status(const QString& text, const StatusState& state) {
    const QString colour = status_colour(state);
    // With the dot's fixed 10×10 size, a 5px radius draws it as a circle in the state's colour.
    status_dot->setStyleSheet(QStringLiteral("QLabel { background:") + colour +
                              QStringLiteral("; border-radius:5px; }"));
    status_text->setText(text);
    status_text->setStyleSheet(status_text_style(colour));
}

void DuplicateControlApp::_append_activity(const QString& text) {
    // activity_log is null until the control tab is built; the text is still written to the log
    // file below.
    if (activity_log)
        activity_log->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                                      QStringLiteral(" — ") + text);
    app::log_info(text);
}

void DuplicateControlApp::_close_busy_dialog() {
    // Safe to call repeatedly: after the first call the pointer is null and the call returns at
    // once.
    if (!_busy_dialog)
        return;
    _busy_dialog->accept();
    // Deletion is deferred to the event loop, since the dialog may still be handling events.
    _busy_dialog->deleteLater();
    _busy_dialog = nullptr;
}

void DuplicateControlApp::_show_odbc_error(const QString& title, const QString& exc) {
    QString text = exc;
    // IM002 is the ODBC state for a missing data source or driver; in that case the raw error is
    // replaced by advice to install the SQL Server driver, and any other error is shown verbatim.
    if (text.contains(QLatin1String("IM002")) || text.contains(QLatin1String("Data source name not found")))
        text =
            QStringLiteral("Le pilote Microsoft ODBC Driver 17 ou 18 for SQL Server n’est pas installé.\n\n"
                           "Installez le pilote ODBC Microsoft correspondant, puis relancez le programme.");
    prompts().message(this, MessageKind::Critical, title, text);
}

void DuplicateControlApp::_open_website() {
    QDesktopServices::openUrl(QUrl(app::WEBSITE_URL));
}

void DuplicateControlApp::closeEvent(QCloseEvent* event) {
    // Either flag set means a job or SQL task is running; ignoring the event keeps the window
    // open.
    if (_operation_busy || _sql_busy) {
        prompts().message(this, MessageKind::Information, QStringLiteral("Traitement en cours"),
                          QStringLiteral("Une opération est encore en cours. Attendez la fin du traitement "
                                         "avant de fermer le programme."));
        event->ignore();
        return;
    }
    try {
        // The in-memory settings are refreshed from the widgets before saving, so they stay
        // current even if the save throws.
        config = _gather_config();
        app::ConfigStore::save(config);
    } catch (const std::exception& error) {
        // A failed save is only logged; the window still closes.
        app::log_error(QStringLiteral("Impossible d’enregistrer la configuration à la fermeture."),
                       error_details(error));
    }
    event->accept();
}

} // namespace mainwindow
