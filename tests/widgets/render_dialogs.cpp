// Renders every dialog of widgets/ in the states a user meets, to PNG files in the folder given
// as the only argument, so that a person can check their look. Run through scripts/render-dialogs.

#include "app/theme.h"
#include "widgets/animated_button.h"
#include "widgets/busy_dialog.h"
#include "widgets/conditions_dialog.h"
#include "widgets/database_selector_dialog.h"
#include "widgets/journal_selector_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyleFactory>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {

bool save(QWidget& widget, const QDir& folder, const QString& name) {
    // Shows the widget and runs pending events so it is laid out and painted before grab(); the
    // widget is hidden again after saving.
    widget.show();
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool written = widget.grab().save(path);
    // Prints each path with its outcome, so a failing dialog can be found from the output.
    QTextStream(stdout) << (written ? "wrote " : "FAILED ") << path << Qt::endl;
    widget.hide();
    return written;
}

// The three looks, each at rest, under the pointer and disabled.
void fill_button_sheet(QWidget& sheet) {
    struct Look {
        QString name, base, hover, text_color, border;
    };
    // One row per entry; the base, hover, text and border colours go to AnimatedButton as given,
    // and an empty border string is passed for the two filled looks.
    const Look looks[] = {
        {QStringLiteral("principal"), app::BLUE_DARK, app::BLUE_HOVER, QStringLiteral("#FFFFFF"), QString()},
        {QStringLiteral("secondaire (dialogues)"), QStringLiteral("#FFFFFF"), QStringLiteral("#F3F4F6"),
         app::TEXT, QStringLiteral("#D1D5DB")},
        {QStringLiteral("secondaire (fenêtre)"), QStringLiteral("#FFFFFF"), QStringLiteral("#F3F4F6"),
         app::TEXT, app::BORDER},
        {QStringLiteral("test de connexion"), app::BLUE, app::BLUE_DARK, QStringLiteral("#FFFFFF"),
         QString()},
    };
    auto* grid = new QGridLayout(&sheet);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(12);
    const QString states[] = {QStringLiteral("repos"), QStringLiteral("survol"), QStringLiteral("désactivé")};
    // Row 0 holds the state names, shifted one column right; column 0 of later rows holds each
    // look's name.
    for (int column = 0; column < 3; ++column)
        grid->addWidget(new QLabel(states[column]), 0, column + 1);
    int row = 1;
    for (const Look& look : looks) {
        grid->addWidget(new QLabel(look.name), row, 0);
        for (int column = 0; column < 3; ++column) {
            // addWidget gives each button to the sheet, which deletes it with itself.
            auto* button = new widgets::AnimatedButton(QStringLiteral("Choisir cette base"), look.base,
                                                       look.hover, look.text_color, look.border);
            // Column 1 passes the hover colour to _apply, so the grab shows that state without a
            // pointer over the button.
            if (column == 1)
                button->_apply(look.hover);
            if (column == 2)
                button->setEnabled(false);
            grid->addWidget(button, row, column + 1);
        }
        ++row;
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The style is fixed to Fusion so the images do not depend on the platform's default style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Exit codes: 2 for wrong usage, 1 when the folder cannot be made or any image fails.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the given folder itself, with any missing parents.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    // The dialogs take their look from the main window's style sheet, through their parent.
    QWidget window;
    window.setStyleSheet(app::GLOBAL_STYLE);
    window.resize(1200, 900);
    window.show();

    bool ok = true;
    {
        // A Qt::Window child of the styled window: it gets the style sheet through its parent yet
        // is grabbed as a window of its own.
        QWidget sheet(&window, Qt::Window);
        fill_button_sheet(sheet);
        ok &= save(sheet, folder, QStringLiteral("buttons"));
    }
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built.
        widgets::BusyDialog dialog(&window, QStringLiteral("Recherche des instances SQL"),
                                   QStringLiteral("Recherche des instances SQL Server locales et réseau…"));
        ok &= save(dialog, folder, QStringLiteral("busy_dialog"));
    }
    {
        widgets::BusyDialog dialog(
            &window, QStringLiteral("Contrôle des doublons en cours"),
            QStringLiteral("Analyse des écritures correspondant à votre sélection et création "
                           "automatique du rapport PDF dans votre dossier Téléchargements, si "
                           "des groupes sont détectés."));
        ok &= save(dialog, folder, QStringLiteral("busy_dialog_long_message"));
    }
    {
        widgets::ConditionsAcceptanceDialog dialog(&window);
        ok &= save(dialog, folder, QStringLiteral("conditions_dialog"));
        // Ticks the first checkbox found in the dialog, then saves the same dialog again.
        dialog.findChild<QCheckBox*>()->setChecked(true);
        ok &= save(dialog, folder, QStringLiteral("conditions_dialog_ticked"));
        // The same dialog again at 720×560.
        dialog.resize(720, 560);
        ok &= save(dialog, folder, QStringLiteral("conditions_dialog_smallest"));
    }
    // Names mixing case, accents and "ß", and "master", to show how the list renders them.
    const QStringList databases = {QStringLiteral("COMPTA_ARCHIVE_2023"),
                                   QStringLiteral("SAGE_COMPTA_2024"),
                                   QStringLiteral("sage_paie_2024"),
                                   QStringLiteral("Straße_Filiale"),
                                   QStringLiteral("Dépôt"),
                                   QStringLiteral("master")};
    {
        // The third argument differs only in case from the list's "SAGE_COMPTA_2024".
        widgets::DatabaseSelectorDialog dialog(&window, databases, QStringLiteral("sage_compta_2024"));
        ok &= save(dialog, folder, QStringLiteral("database_selector"));
        // Two words in the opposite order to how they appear in the names.
        dialog.search_input->setText(QStringLiteral("2024 sage"));
        ok &= save(dialog, folder, QStringLiteral("database_selector_search"));
        // A search that matches none of the names.
        dialog.search_input->setText(QStringLiteral("introuvable"));
        ok &= save(dialog, folder, QStringLiteral("database_selector_no_match"));
    }
    // "OD" has an empty label, to show a journal without a name.
    const QList<app::Journal> journals = {
        {QStringLiteral("ACH"), QStringLiteral("Achats fournisseurs")},
        {QStringLiteral("BQ1"), QStringLiteral("Banque Crédit Agricole")},
        {QStringLiteral("CAI"), QStringLiteral("Caisse")},
        {QStringLiteral("OD"), QString()},
        {QStringLiteral("VTE"), QStringLiteral("Ventes France")},
        {QStringLiteral("VTX"), QStringLiteral("Ventes export")},
    };
    {
        // An empty selection.
        widgets::JournalSelectorDialog dialog(&window, journals, {});
        ok &= save(dialog, folder, QStringLiteral("journal_selector_all"));
    }
    {
        // Two codes selected out of six; the search that follows keeps the same selection.
        widgets::JournalSelectorDialog dialog(&window, journals,
                                              {QStringLiteral("ACH"), QStringLiteral("VTX")});
        ok &= save(dialog, folder, QStringLiteral("journal_selector_some"));
        dialog.search_input->setText(QStringLiteral("ventes"));
        ok &= save(dialog, folder, QStringLiteral("journal_selector_search"));
    }
    // Every save above runs even after one fails; ok, combined with &=, still makes the run end
    // with 1.
    return ok ? 0 : 1;
}
