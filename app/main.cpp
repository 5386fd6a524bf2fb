#include "app/constants.h"
#include "app/startup.h"
#include "mainwindow/duplicate_control_app.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

int run(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(app::application_title());
    // Set after construction so that a -style argument cannot replace it.
    QApplication::setStyle(QStringLiteral("Fusion"));
    auto window = std::make_unique<mainwindow::DuplicateControlApp>();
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
