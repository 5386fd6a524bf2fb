/*
 * Checks widgets::DatabaseSelectorDialog, which lists database names, filters them by typed search
 * terms and returns the one chosen. The constructor trims the names, drops blank ones and makes
 * current the first name equal to the given current database, ignoring letter case. Typing in
 * search_input refills database_list, updates count_label and enables choose_button only while a
 * row is shown. selected_database() stays empty until the dialog accepts. Most checks read the
 * dialog's public members directly, and outcome() drives the running dialog through
 * widget_tests::exec_driven.
 */
#include "widget_test_support.h"
#include "widgets/animated_button.h"
#include "widgets/database_selector_dialog.h"

#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using widgets::DatabaseSelectorDialog;

namespace {

// The expected count text; for example, counter(2, 3) gives "2 base(s) affichée(s) sur 3.".
QString counter(int shown, int total) {
    return QString::number(shown) + QStringLiteral(" base(s) affichée(s) sur ") + QString::number(total) +
           u'.';
}

// Names chosen to probe letter case, sharp s and accents in the search; "master" serves as the
// current database.
const QStringList SAMPLE = {QStringLiteral("SAGE_COMPTA_2024"),
                            QStringLiteral("sage_paie_2024"),
                            QStringLiteral("Compta_Archive_2023"),
                            QStringLiteral("Straße_Filiale"),
                            QStringLiteral("Dépôt"),
                            QStringLiteral("master")};

} // namespace

class TestDatabaseSelector : public QObject {
    Q_OBJECT
private slots:
    void first_fill_data();
    void first_fill();
    void search_data();
    void search();
    void only_the_first_fill_preselects();
    void clear_button_shows_every_name();
    void outcome_data();
    void outcome();
    void empty_list_only_cancels();
};

void TestDatabaseSelector::first_fill_data() {
    QTest::addColumn<QStringList>("databases");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("current_row");
    QTest::addColumn<QString>("count");

    // Matching the current database ignores letter case: "SAGECOMPTA" picks "SageCompta" at row 1.
    QTest::addRow("second name equal apart from letter case is current")
        << QStringList{"Alpha", "SageCompta"} << "SAGECOMPTA" << QStringList{"Alpha", "SageCompta"} << 1
        << counter(2, 2);
    // The match treats "ß" and "SS" alike, so "STRASSE" picks "Straße" at row 1.
    QTest::addRow("sharp s preselects its double-s spelling")
        << QStringList{"Archive", QStringLiteral("Straße")} << "STRASSE"
        << QStringList{"Archive", QStringLiteral("Straße")} << 1 << counter(2, 2);
    // Accents are not stripped: "DÉPÔT" matches "Dépôt" at row 1, not "Depot" at row 0.
    QTest::addRow("accented name is not an unaccented one")
        << QStringList{"Depot", QStringLiteral("Dépôt")} << QStringLiteral("DÉPÔT")
        << QStringList{"Depot", QStringLiteral("Dépôt")} << 1 << counter(2, 2);
    // When no name matches, or no current database is given, row 0 is current.
    QTest::addRow("unknown database: first row current")
        << QStringList{"Alpha", "Beta"} << "Gamma" << QStringList{"Alpha", "Beta"} << 0 << counter(2, 2);
    QTest::addRow("no current database: first row current")
        << QStringList{"Alpha", "Beta"} << "" << QStringList{"Alpha", "Beta"} << 0 << counter(2, 2);
    // Duplicate names are kept and counted (3 of 3), and the first equal one, row 1, becomes
    // current.
    QTest::addRow("duplicates shown and counted, the first preselected")
        << QStringList{"Alpha", "Dup", "Dup"} << "dup" << QStringList{"Alpha", "Dup", "Dup"} << 1
        << counter(3, 3);
    // "  Paie  " and "Compta\t" are trimmed and the blank and empty names dropped, leaving two
    // rows; " compta " trimmed matches "Compta" at row 1.
    QTest::addRow("names trimmed, blank names neither shown nor counted")
        << QStringList{"  Paie  ", "   ", "", "Compta\t"} << " compta " << QStringList{"Paie", "Compta"} << 1
        << counter(2, 2);
}

void TestDatabaseSelector::first_fill() {
    QFETCH(QStringList, databases);
    QFETCH(QString, selected);
    QFETCH(QStringList, shown);
    QFETCH(int, current_row);
    QFETCH(QString, count);

    widget_tests::StyledWindow window;
    DatabaseSelectorDialog dialog(&window, databases, selected);
    QCOMPARE(widget_tests::item_texts(dialog.database_list), shown);
    QCOMPARE(dialog.database_list->currentRow(), current_row);
    // The current row is also selected, not only current.
    QVERIFY(dialog.database_list->currentItem()->isSelected());
    QCOMPARE(dialog.count_label->text(), count);
    QVERIFY(dialog.choose_button->isEnabled());
    // No name is returned before the user accepts, even though one is preselected.
    QCOMPARE(dialog.selected_database(), QString());
}

void TestDatabaseSelector::search_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");

    // Blank input holds no terms, so nothing is filtered out.
    QTest::addRow("blanks only: every name") << "   " << SAMPLE;
    QTest::addRow("one term, any letter case, inside a word")
        << "COMPTA" << QStringList{"SAGE_COMPTA_2024", "Compta_Archive_2023"};
    // Each whitespace-separated term must occur somewhere in the name, ignoring letter case, in
    // any order.
    QTest::addRow("several terms in any order")
        << "2024 sage" << QStringList{"SAGE_COMPTA_2024", "sage_paie_2024"};
    // "sage" and "archive" never occur in the same name, so nothing is shown.
    QTest::addRow("every term required") << "sage archive" << QStringList{};
    QTest::addRow("terms split at runs of blanks") << "  paie \t 2024 " << QStringList{"sage_paie_2024"};
    QTest::addRow("double s finds sharp s") << "STRASSE" << QStringList{QStringLiteral("Straße_Filiale")};
    QTest::addRow("sharp s finds sharp s")
        << QStringLiteral("straße") << QStringList{QStringLiteral("Straße_Filiale")};
    // "depot" is not found in "Dépôt" because accents count.
    QTest::addRow("unaccented term misses accented name") << "depot" << QStringList{};
    QTest::addRow("accented term, other case")
        << QStringLiteral("DÉPÔT") << QStringList{QStringLiteral("Dépôt")};
    QTest::addRow("a term in no name empties the list") << "zzz" << QStringList{};
}

void TestDatabaseSelector::search() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);

    widget_tests::StyledWindow window;
    DatabaseSelectorDialog dialog(&window, SAMPLE, QStringLiteral("master"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Watches the current row while typing; keyClicks sends one key per character, so the list is
    // filtered as the text grows.
    const QSignalSpy row_changes(dialog.database_list, &QListWidget::currentRowChanged);
    QTest::keyClicks(dialog.search_input, typed);

    // Refills stay silent and leave the list's signals working.
    QCOMPARE(row_changes.count(), 0);
    QVERIFY(!dialog.database_list->signalsBlocked());
    QCOMPARE(widget_tests::item_texts(dialog.database_list), shown);
    QCOMPARE(dialog.count_label->text(), counter(int(shown.size()), int(SAMPLE.size())));
    // After a search, the first shown row is current, or none (-1) when nothing matches; the
    // current database is not preselected again.
    QCOMPARE(dialog.database_list->currentRow(), shown.isEmpty() ? -1 : 0);
    // Choosing is possible exactly when at least one row is shown.
    QCOMPARE(dialog.choose_button->isEnabled(), !shown.isEmpty());
}

void TestDatabaseSelector::only_the_first_fill_preselects() {
    widget_tests::StyledWindow window;
    DatabaseSelectorDialog dialog(&window, {"Compta_Old", "COMPTA", "Paie"}, "compta");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // "COMPTA" at row 1 is the case-insensitive match for "compta", even though "Compta_Old" comes
    // first.
    QCOMPARE(dialog.database_list->currentRow(), 1);

    QTest::keyClicks(dialog.search_input, "compta");
    QCOMPARE(widget_tests::item_texts(dialog.database_list), (QStringList{"Compta_Old", "COMPTA"}));
    // Row 0 is now current although "COMPTA" is still shown: preselection by name happened only
    // when the dialog was built.
    QCOMPARE(dialog.database_list->currentRow(), 0);
}

void TestDatabaseSelector::clear_button_shows_every_name() {
    widget_tests::StyledWindow window;
    DatabaseSelectorDialog dialog(&window, SAMPLE, QStringLiteral("master"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.search_input, "zzz");
    QCOMPARE(dialog.database_list->count(), 0);
    QVERIFY(!dialog.choose_button->isEnabled());

    // The search field's QToolButton child is its clear button.
    auto* clear = dialog.search_input->findChild<QToolButton*>();
    QVERIFY(clear);
    widget_tests::click(clear);
    QCOMPARE(dialog.search_input->text(), QString());
    // Clearing the text refills the list with all six names in their given order.
    QCOMPARE(widget_tests::item_texts(dialog.database_list), SAMPLE);
    QCOMPARE(dialog.database_list->currentRow(), 0);
    QVERIFY(dialog.choose_button->isEnabled());
    QCOMPARE(dialog.count_label->text(), counter(6, 6));
}

// How the user ends the dialog, after typing `typed` into the search field.
void TestDatabaseSelector::outcome_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("selected");

    // "COMPTA" is the trimmed form of " COMPTA ", preselected by matching "compta".
    QTest::addRow("choose the preselected name") << ""
                                                 << "choose" << int(QDialog::Accepted) << "COMPTA";
    QTest::addRow("click a row, then choose") << ""
                                              << "click Paie, choose" << int(QDialog::Accepted) << "Paie";
    QTest::addRow("double click accepts the clicked name")
        << ""
        << "double click Paie" << int(QDialog::Accepted) << "Paie";
    // Typing "old" leaves only "Compta_Old", which becomes current, so choosing returns it.
    QTest::addRow("choose after searching takes the first shown")
        << "old"
        << "choose" << int(QDialog::Accepted) << "Compta_Old";
    QTest::addRow("Annuler keeps the result empty") << ""
                                                    << "cancel" << int(QDialog::Rejected) << "";
    QTest::addRow("Esc keeps the result empty") << ""
                                                << "escape" << int(QDialog::Rejected) << "";
}

void TestDatabaseSelector::outcome() {
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(int, result);
    QFETCH(QString, selected);

    widget_tests::StyledWindow window;
    DatabaseSelectorDialog dialog(&window, {"Compta_Old", " COMPTA ", "Paie"}, "compta");
    QListWidget* list = dialog.database_list;

    const int outcome = widget_tests::exec_driven(dialog, [&](QDialog* shown) {
        QTest::keyClicks(dialog.search_input, typed);
        // The rect of the last row, which is "Paie" whenever nothing was typed; every row that
        // clicks Paie types nothing.
        const QRect paie = list->visualItemRect(list->item(list->count() - 1));
        if (action == "choose") {
            widget_tests::click(dialog.choose_button);
        } else if (action == "click Paie, choose") {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, paie.center());
            widget_tests::click(dialog.choose_button);
        } else if (action == "double click Paie") {
            // What the window system delivers for a double click: a click, then the double click.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, paie.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, paie.center());
        } else if (action == "cancel") {
            widget_tests::click(widget_tests::button_with_text(shown, QStringLiteral("Annuler")));
        } else if (action == "escape") {
            QTest::keyClick(shown, Qt::Key_Escape);
        }
    });
    QCOMPARE(outcome, result);
    QCOMPARE(dialog.selected_database(), selected);
    // The same name can also be read as the "selected_database" Qt property.
    QCOMPARE(dialog.property("selected_database").toString(), selected);
}

void TestDatabaseSelector::empty_list_only_cancels() {
    widget_tests::StyledWindow window;
    // With no names there is nothing to preselect, even though a current database is given.
    DatabaseSelectorDialog dialog(&window, {}, "Compta");
    QCOMPARE(dialog.database_list->count(), 0);
    QCOMPARE(dialog.count_label->text(), counter(0, 0));
    QVERIFY(!dialog.choose_button->isEnabled());

    const int outcome = widget_tests::exec_driven(dialog, [&](QDialog* shown) {
        // Clicking the disabled choose button has no effect.
        widget_tests::click(dialog.choose_button);
        // Calling the accept slot directly, past the disabled button, must not end the dialog
        // either.
        dialog._accept_selection();
        QVERIFY(shown->isVisible());
        widget_tests::click(widget_tests::button_with_text(shown, QStringLiteral("Annuler")));
    });
    // Only Annuler ended it, so the result is Rejected and the name stays empty.
    QCOMPARE(outcome, int(QDialog::Rejected));
    QCOMPARE(dialog.selected_database(), QString());
}

QTEST_MAIN(TestDatabaseSelector)
#include "test_database_selector.moc"
