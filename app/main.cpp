#include "app/constants.h"
#include "app/startup.h"
#include "mainwindow/duplicate_control_app.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

QtMessageHandler g_previous_handler = nullptr;

// Qt reports an application object it cannot create (no usable platform plugin, no display)
// with a fatal message and then aborts; the process must end with status 1 instead.
void exit_on_fatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_previous_handler)
        g_previous_handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg) {
        std::fflush(stderr);
        std::_Exit(1);
    }
}

// Fatal Qt messages end the process with status 1 while it lives.
class FatalMessagesExit {
public:
    FatalMessagesExit() { g_previous_handler = qInstallMessageHandler(exit_on_fatal); }
    ~FatalMessagesExit() { qInstallMessageHandler(g_previous_handler); }
    FatalMessagesExit(const FatalMessagesExit&) = delete;
    FatalMessagesExit& operator=(const FatalMessagesExit&) = delete;
};

int run(int argc, char** argv) {
    auto fatal_messages_exit = std::make_unique<FatalMessagesExit>();
    QApplication application(argc, argv);
    QApplication::setApplicationName(app::application_title());
    // Set after construction so that a -style argument cannot replace it.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Without it Qt's own buttons and menus speak English; the program starts all the same.
    app::install_qt_translation(app::qt_translation_file());
    auto window = std::make_unique<mainwindow::DuplicateControlApp>();
    fatal_messages_exit.reset();
    window->show();
    return application.exec();
}

} // namespace

int main(int argc, char** argv) {
    try {
        app::initialise_process();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Quelm Connect: start-up failed: %s\n", error.what());
        return 1;
    }
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Quelm Connect: %s\n", error.what());
        return 1;
    }
}
