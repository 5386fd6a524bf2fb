// Enter in the dialogs: on a button it presses that button, whichever it is; anywhere else it
// never cancels or declines. Each row focuses one widget as a user would (by clicking or tabbing
// to it), presses the key there and looks at what became of the dialog.
#include "widget_test_support.h"
#include "widgets/conditions_dialog.h"
#include "widgets/database_selector_dialog.h"
#include "widgets/journal_selector_dialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include <memory>

namespace {

// The code a dialog still open after the key is ended with, to tell it from any real outcome.
constexpr int STILL_OPEN = 42;

const QList<app::Journal> JOURNALS = {{QStringLiteral("ACH"), QStringLiteral("Achats")},
                                      {QStringLiteral("VTE"), QStringLiteral("Ventes")}};

std::unique_ptr<QDialog> make_dialog(const QString& kind, QWidget* parent) {
    if (kind == QLatin1String("database"))
        return std::make_unique<widgets::DatabaseSelectorDialog>(
            parent, QStringList{QStringLiteral("COMPTA_2023"), QStringLiteral("SAGE_2024")},
            QStringLiteral("SAGE_2024"));
    if (kind == QLatin1String("journal"))
        // Opens with "Tous les journaux" unticked and ACH ticked: ticks a cancel would lose.
        return std::make_unique<widgets::JournalSelectorDialog>(parent, JOURNALS,
                                                                QStringList{QStringLiteral("ACH")});
    return std::make_unique<widgets::ConditionsAcceptanceDialog>(parent);
}

QWidget* focus_target(QDialog* dialog, const QString& name) {
    if (name == QLatin1String("search"))
        return dialog->findChild<QLineEdit*>();
    if (name == QLatin1String("list"))
        return dialog->findChild<QListWidget*>();
    if (name == QLatin1String("check box"))
        return dialog->findChild<QCheckBox*>();
    if (name == QLatin1String("terms text"))
        return dialog->findChild<QPlainTextEdit*>();
    if (name == QLatin1String("cancel button")) {
        QPushButton* cancel = widget_tests::button_with_text(dialog, QStringLiteral("Annuler"));
        return cancel ? cancel : widget_tests::button_with_text(dialog, QStringLiteral("Fermer"));
    }
    if (name == QLatin1String("confirm button")) {
        for (const QString& text :
             {QStringLiteral("Choisir cette base"), QStringLiteral("Valider les journaux"),
              QStringLiteral("Accepter et continuer")}) {
            if (QPushButton* confirm = widget_tests::button_with_text(dialog, text))
                return confirm;
        }
    }
    return nullptr;
}

} // namespace

class TestDialogKeys : public QObject {
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
};

void TestDialogKeys::keys_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("chosen"); // the database accepted, if any

    const int accepted = QDialog::Accepted;
    const int rejected = QDialog::Rejected;
    for (const bool keypad : {false, true}) {
        const int key = keypad ? Qt::Key_Enter : Qt::Key_Return;
        const char* name = keypad ? "keypad Enter" : "Return";
        QTest::addRow("database chooser, search field, %s: stays open", name)
            << "database"
            << "search" << key << keypad << STILL_OPEN << "";
        QTest::addRow("database chooser, list, %s: accepts the current base", name)
            << "database"
            << "list" << key << keypad << accepted << "SAGE_2024";
        QTest::addRow("database chooser, Annuler focused, %s: cancels", name)
            << "database"
            << "cancel button" << key << keypad << rejected << "";
        QTest::addRow("database chooser, Choisir cette base focused, %s: accepts the current base", name)
            << "database"
            << "confirm button" << key << keypad << accepted << "SAGE_2024";
        QTest::addRow("journal chooser, Tous les journaux, %s: stays open", name)
            << "journal"
            << "check box" << key << keypad << STILL_OPEN << "";
        QTest::addRow("journal chooser, search field, %s: stays open", name)
            << "journal"
            << "search" << key << keypad << STILL_OPEN << "";
        QTest::addRow("journal chooser, list, %s: stays open", name)
            << "journal"
            << "list" << key << keypad << STILL_OPEN << "";
        QTest::addRow("journal chooser, Annuler focused, %s: cancels", name)
            << "journal"
            << "cancel button" << key << keypad << rejected << "";
        QTest::addRow("journal chooser, Valider les journaux focused, %s: accepts", name)
            << "journal"
            << "confirm button" << key << keypad << accepted << "";
        QTest::addRow("terms dialog, ticked box, %s: stays open", name)
            << "terms"
            << "check box" << key << keypad << STILL_OPEN << "";
        QTest::addRow("terms dialog, terms text, %s: stays open", name)
            << "terms"
            << "terms text" << key << keypad << STILL_OPEN << "";
        QTest::addRow("terms dialog, Fermer focused, %s: declines", name)
            << "terms"
            << "cancel button" << key << keypad << rejected << "";
        QTest::addRow("terms dialog, Accepter et continuer focused, %s: accepts", name)
            << "terms"
            << "confirm button" << key << keypad << accepted << "";
        QTest::addRow("terms dialog, box unticked, Accepter et continuer greyed, %s: stays open", name)
            << "unticked terms"
            << "confirm button" << key << keypad << STILL_OPEN << "";
    }
    // The other keys still reach the button and, past it, the dialog.
    QTest::addRow("database chooser, Choisir cette base focused, Space: accepts the current base")
        << "database"
        << "confirm button" << int(Qt::Key_Space) << false << accepted << "SAGE_2024";
    QTest::addRow("terms dialog, Accepter et continuer focused, Escape: declines")
        << "terms"
        << "confirm button" << int(Qt::Key_Escape) << false << rejected << "";
}

void TestDialogKeys::keys() {
    QFETCH(QString, dialog);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(int, outcome);
    QFETCH(QString, chosen);

    widget_tests::StyledWindow window;
    std::unique_ptr<QDialog> shown = make_dialog(dialog, &window);
    const bool ticked = dialog == QLatin1String("terms");
    if (ticked)
        shown->findChild<QCheckBox*>()->setChecked(true); // so that either button could be pressed

    QStringList defaults;
    const int result = widget_tests::exec_driven(*shown, [&](QDialog* modal) {
        modal->activateWindow();
        if (!QTest::qWaitForWindowActive(modal))
            return; // the watchdog ends the dialog with -1
        QWidget* target = focus_target(modal, focus);
        if (!target)
            return; // the watchdog ends the dialog with -1
        // A greyed button cannot take the focus; the key is sent to it all the same.
        if (target->isEnabled()) {
            target->setFocus(Qt::TabFocusReason);
            if (!target->hasFocus())
                return;
        }
        // Qt picks the default button when the dialog is shown, and an auto-default button
        // becomes the default one when it takes the focus; none may be one.
        for (const QPushButton* button : modal->findChildren<QPushButton*>()) {
            if (button->isDefault() || button->autoDefault())
                defaults << button->text();
        }
        QTest::keyClick(target, Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);
        if (modal->isVisible())
            modal->done(STILL_OPEN);
    });

    QCOMPARE(result, outcome);
    QCOMPARE(defaults, QStringList());
    if (auto* databases = qobject_cast<widgets::DatabaseSelectorDialog*>(shown.get()))
        QCOMPARE(databases->selected_database(), chosen);
    if (auto* journals = qobject_cast<widgets::JournalSelectorDialog*>(shown.get())) {
        // The ticks are still there: confirming now returns them.
        QVERIFY(!journals->all_checkbox->isChecked());
        journals->_accept_selection();
        QCOMPARE(journals->selected_codes(), QStringList{QStringLiteral("ACH")});
    }
    if (qobject_cast<widgets::ConditionsAcceptanceDialog*>(shown.get()))
        QCOMPARE(shown->findChild<QCheckBox*>()->isChecked(), ticked);
}

QTEST_MAIN(TestDialogKeys)
#include "test_dialog_keys.moc"
