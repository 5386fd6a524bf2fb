// Renders the main window once per tab page to PNG files, for a person to look at.
// Usage: quelm_render_window OUTPUT_FOLDER
#include "app/config_store.h"
#include "app/constants.h"
#include "app/startup.h"
#include "tests/mainwindow/window_harness.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QInputDialog>
#include <QTabWidget>
#include <QTimer>
#include <QTextStream>

#include <cstdio>

// Exits with 2 on a wrong argument count, with 1 when a picture cannot be written or an unexpected
// dialog was met, and with 0 otherwise. Each written path is printed on its own line so a caller
// can collect the files.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quelm_render_window OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(app::application_title());
    // A fixed style, so the pictures come out the same whatever the desktop's own theme is.
    QApplication::setStyle(QStringLiteral("Fusion"));
    app::install_qt_translation(app::qt_translation_file()); // as the program does at start-up
    // The path is made absolute, so a relative argument is read from the current folder. mkpath
    // also creates any missing parents. Its result is not checked, so a folder that cannot be made
    // shows up as a failed save below, which exits with 1.
    const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(output);

    // The settings are written before the window is built, so the window starts from this server,
    // database, user and journal list. The harness objects live until main returns.
    harness::DataFolder folder;
    harness::ScriptedPrompts prompts;
    app::SettingsDocument settings = harness::accepted_settings();
    settings["db"]["server"] = "SRV-COMPTA\\SAGE100";
    settings["db"]["database"] = "COMPTA_DEMO";
    settings["db"]["user"] = "lecteur";
    settings["ui"]["journals"] = app::SettingsDocument::parse(R"(["ACH", "VTE", "BQ1", "OD"])");
    folder.write_settings(settings);

    harness::WindowProbe window;
    // The pictures show the pages, not a start-up check against a server that is not there.
    window.autoload_timer->stop();
    // The journal titles and the activity line are put in directly instead of coming from a
    // server. This makes the control page look as it would after a successful connection and
    // journal load.
    window._apply_journals({{QStringLiteral("ACH"), QStringLiteral("Achats")},
                            {QStringLiteral("VTE"), QStringLiteral("Ventes")},
                            {QStringLiteral("BQ1"), QStringLiteral("Banque principale")},
                            {QStringLiteral("OD"), QStringLiteral("Opérations diverses")}});
    window._append_activity(
        QStringLiteral("Connexion SQL active : SRV-COMPTA\\SAGE100 · COMPTA_DEMO. Journaux chargés : 4."));
    window.show();

    // Names for the tab pages in order. A page beyond this list is named by its index: a sixth tab
    // would give "5.png".
    const QStringList names{"1-controle", "2-criteres", "3-parametres-sql", "4-conditions", "5-a-propos"};
    for (int i = 0; i < window.tabs->count(); ++i) {
        window.tabs->setCurrentIndex(i);
        // Lets the newly current page lay itself out and paint before grab takes its picture.
        QApplication::processEvents();
        const QString path =
            QDir(output).filePath(names.value(i, QString::number(i)) + QStringLiteral(".png"));
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    {
        // The server list open, as the user meets it on the SQL settings page.
        window.tabs->setCurrentWidget(window.tab_settings);
        window._apply_servers({QStringLiteral("SRV-COMPTA\\SAGE100"), QStringLiteral("SRV-COMPTA\\SQLEXPRESS"),
                               QStringLiteral("SRV-PAIE")},
                              QStringLiteral("SRV-COMPTA\\SAGE100"));
        // The opened list is a separate top-level window, so that window is grabbed rather than
        // the main one. hidePopup closes it again before the dialog below is shown.
        window.server_combo->showPopup();
        QApplication::processEvents();
        const QString path = QDir(output).filePath(QStringLiteral("3b-liste-des-serveurs.png"));
        if (!window.server_combo->view()->window()->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        window.server_combo->hidePopup();
    }
    {
        // The manual server entry: Qt's own dialog, whose buttons come from Qt's translation.
        QInputDialog prompt(&window);
        prompt.setWindowTitle(QStringLiteral("Saisir une instance SQL"));
        prompt.setLabelText(QStringLiteral("Serveur / instance SQL :"));
        prompt.setTextValue(QStringLiteral("SRV-COMPTA\\SAGE100"));
        prompt.show();
        QApplication::processEvents();
        const QString path = QDir(output).filePath(QStringLiteral("3c-saisie-manuelle.png"));
        if (!prompt.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    // Prints which font family Qt actually resolved for the requested name, how many message boxes
    // were shown and how many unexpected dialogs met. A person checking the pictures can judge the
    // fonts and boxes from these numbers.
    const QFontInfo used(QFont(QStringLiteral("Segoe UI"), 10));
    std::printf("font used for \"Segoe UI\": %s; messages shown: %lld; unexpected dialogs: %lld\n",
                qPrintable(used.family()), static_cast<long long>(prompts.messages.size()),
                static_cast<long long>(prompts.unexpected.size()));
    return prompts.unexpected.isEmpty() ? 0 : 1;
}
