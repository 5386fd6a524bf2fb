/*
 * Drives the journal selector dialog through its widgets with simulated mouse and keyboard input,
 * the way a user would, and checks its first fill, its search filter, what it returns on accept or
 * cancel, and how the "all journals" switch greys out the search and the list. Each `_data` slot
 * fills a table, and QtTest runs the slot of the same name once per row. The helpers identify rows
 * by the code stored under Qt::UserRole, not by the visible label. Every dialog gets a
 * StyledWindow parent so that it inherits the application style sheet. The outcome test runs the
 * dialog modally through exec_driven, which plays the steps once the dialog's event loop is
 * running.
 */
#include "widget_test_support.h"
#include "widgets/journal_selector_dialog.h"

#include <QLineEdit>
#include <QtTest>

using app::Journal;
using widgets::JournalSelectorDialog;

namespace {

// Five journals in list order. OD has an empty title, so its label is the code alone. BQ1's title
// holds an accented letter, which the search test uses.
const QList<Journal> SAMPLE = {
    {"ACH", "Achats fournisseurs"}, {"BQ1", "Banque Crédit Agricole"}, {"OD", ""},
    {"VTE", "Ventes France"},       {"VTX", "Ventes export"},
};

// Builds the exact text of the count label, full stop included; for example, counter(2, 5) gives
// "2 journal(aux) affiché(s) sur 5."
QString counter(int shown, int total) {
    return QString::number(shown) + QStringLiteral(" journal(aux) affiché(s) sur ") + QString::number(total) +
           u'.';
}

// Returns the codes of ticked rows in list order. It only sees rows currently in the list, so a
// tick on a journal filtered out by the search is not counted.
QStringList checked_codes(const QListWidget* list) {
    QStringList codes;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->checkState() == Qt::Checked)
            codes.append(list->item(row)->data(Qt::UserRole).toString());
    }
    return codes;
}

// The search test treats the rows of the list as the shown journals, so a filtered-out journal is
// expected to be absent from the list, not merely hidden.
QStringList shown_codes(const QListWidget* list) {
    QStringList codes;
    for (int row = 0; row < list->count(); ++row)
        codes.append(list->item(row)->data(Qt::UserRole).toString());
    return codes;
}

// Makes the journal's row current with a click, then flips its tick with the space bar.
bool toggle_journal(JournalSelectorDialog& dialog, const QString& code) {
    // Returns true only when the tick really changed. A code that is not among the rows gives
    // false, and so does a disabled list that ignores the input. A click that flipped the tick and
    // a space that flipped it back would also give false.
    QListWidget* list = dialog.journal_list;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (item->data(Qt::UserRole).toString() != code)
            continue;
        const Qt::CheckState before = item->checkState();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        QTest::keyClick(list, Qt::Key_Space);
        return item->checkState() != before;
    }
    return false;
}

// Select-all followed by one Backspace clears the field, so the new text replaces the old search
// instead of being appended to it. An empty text just clears the field, so every journal shows
// again.
void search_for(JournalSelectorDialog& dialog, const QString& text) {
    dialog.search_input->selectAll();
    QTest::keyClick(dialog.search_input, Qt::Key_Backspace);
    QTest::keyClicks(dialog.search_input, text);
}

} // namespace

// QtTest runs the private slots in order of declaration, and each `_data` slot feeds the slot
// named after it.
class TestJournalSelector : public QObject {
    Q_OBJECT
private slots:
    void first_fill_data();
    void first_fill();
    void search_data();
    void search();
    void outcome_data();
    void outcome();
    void switch_greys_out_search_and_list();
    void duplicate_codes_are_returned_twice();
};

// Each row gives the constructor's journals and preselected codes, then the expected initial
// state: the switch, the row labels, the ticked codes and the count text.
void TestJournalSelector::first_fill_data() {
    QTest::addColumn<QList<Journal>>("journals");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<bool>("all_ticked");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("count");

    // A label is "CODE — title", or the bare code when the title is empty.
    const QStringList sample_labels = {"ACH — Achats fournisseurs", "BQ1 — Banque Crédit Agricole", "OD",
                                       "VTE — Ventes France", "VTX — Ventes export"};
    QTest::addRow("no choice: all journals")
        << SAMPLE << QStringList{} << true << sample_labels << QStringList{} << counter(5, 5);
    // Preselected codes that are blank count as no choice, so the switch stays on.
    QTest::addRow("blank codes are no choice")
        << SAMPLE << QStringList{" ", ""} << true << sample_labels << QStringList{} << counter(5, 5);
    QTest::addRow("chosen codes ticked, trimmed")
        << SAMPLE << QStringList{" VTX ", "ACH"} << false << sample_labels << QStringList{"ACH", "VTX"}
        << counter(5, 5);
    // An unknown code turns the switch off but ticks nothing. The outcome test shows that
    // accepting in this state returns nothing.
    QTest::addRow("a code the list lacks: switch off, nothing ticked")
        << SAMPLE << QStringList{"ZZZ"} << false << sample_labels << QStringList{} << counter(5, 5);
    QTest::addRow("codes and titles trimmed, empty title shows the code alone")
        << QList<Journal>{{" AN ", "  A nouveaux  "}, {"OD ", "   "}, {"CAI", QString()}} << QStringList{}
        << true << QStringList{"AN — A nouveaux", "OD", "CAI"} << QStringList{} << counter(3, 3);
    // The row with a blank code is dropped, so three journals in give counter(2, 2). The single
    // preselected VTE ticks both VTE rows.
    QTest::addRow("blank codes dropped, duplicates kept and counted")
        << QList<Journal>{{"  ", "Sans code"}, {"VTE", "Ventes"}, {"VTE", "Ventes"}} << QStringList{"VTE"}
        << false << QStringList{"VTE — Ventes", "VTE — Ventes"} << QStringList{"VTE", "VTE"} << counter(2, 2);
    QTest::addRow("no journals") << QList<Journal>{} << QStringList{} << true << QStringList{}
                                 << QStringList{} << counter(0, 0);
}

// The list and the search field must be enabled exactly when the switch is off.
void TestJournalSelector::first_fill() {
    QFETCH(QList<Journal>, journals);
    QFETCH(QStringList, selected);
    QFETCH(bool, all_ticked);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, ticked);
    QFETCH(QString, count);

    widget_tests::StyledWindow window;
    JournalSelectorDialog dialog(&window, journals, selected);
    QCOMPARE(dialog.all_checkbox->isChecked(), all_ticked);
    QCOMPARE(dialog.journal_list->isEnabled(), !all_ticked);
    QCOMPARE(dialog.search_input->isEnabled(), !all_ticked);
    QCOMPARE(widget_tests::item_texts(dialog.journal_list), labels);
    QCOMPARE(checked_codes(dialog.journal_list), ticked);
    QCOMPARE(dialog.count_label->text(), count);
    // selected_codes() stays empty until the dialog is accepted, even when codes were preselected
    // and ticked.
    QCOMPARE(dialog.selected_codes(), QStringList());
}

void TestJournalSelector::search_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");

    // Text made only of blanks filters nothing.
    QTest::addRow("blanks only: every journal") << "  " << QStringList{"ACH", "BQ1", "OD", "VTE", "VTX"};
    QTest::addRow("word of a title, any letter case") << "VENTES" << QStringList{"VTE", "VTX"};
    // Each typed word is matched on its own against the code or the title, in any order: "export"
    // is found in VTX's title and "vt" in its code.
    QTest::addRow("code and title words mixed, any order") << "export vt" << QStringList{"VTX"};
    QTest::addRow("code of a journal with an empty title") << "od" << QStringList{"OD"};
    QTest::addRow("inside a word") << "ourniss" << QStringList{"ACH"};
    // "credit" does not find "Crédit", so no row remains.
    QTest::addRow("accents are not folded") << "credit" << QStringList{};
    QTest::addRow("nothing matches") << "zzz" << QStringList{};
}

void TestJournalSelector::search() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);

    widget_tests::StyledWindow window;
    // Preselecting ACH turns the switch off, so the search field accepts input.
    JournalSelectorDialog dialog(&window, SAMPLE, {"ACH"});
    dialog.show();
    // Waiting for the dialog to be exposed ensures the typed keys reach a visible widget.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Filtering must emit no itemChanged and must leave the list's signals unblocked, which the
    // next two checks confirm.
    const QSignalSpy item_changes(dialog.journal_list, &QListWidget::itemChanged);
    QTest::keyClicks(dialog.search_input, typed);
    QCOMPARE(item_changes.count(), 0);
    QVERIFY(!dialog.journal_list->signalsBlocked());
    QCOMPARE(shown_codes(dialog.journal_list), shown);
    // The total stays 5 whatever the search shows.
    QCOMPARE(dialog.count_label->text(), counter(int(shown.size()), int(SAMPLE.size())));
}

// Each step: "all" (click "Tous les journaux"), "tick CODE" / "untick CODE" (flip a shown journal),
// "search TEXT" (replace the search text), "accept" ("Valider les journaux"), "cancel" ("Annuler").
void TestJournalSelector::outcome_data() {
    // Columns: the preselected codes, the steps, the value exec() should return, and the codes
    // expected both from selected_codes() and from the "selected_codes" property.
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("codes");
    const int accepted = QDialog::Accepted;

    // An empty preselection starts with the switch on, so "all" first turns it off. ACH is ticked,
    // the search then hides ACH, and VTX is ticked; both are returned, so a tick survives being
    // filtered out.
    QTest::addRow("tick hidden by the search is kept")
        << QStringList{} << QStringList{"all", "tick ACH", "search ventes", "tick VTX", "accept"} << accepted
        << QStringList{"ACH", "VTX"};
    QTest::addRow("result in list order, not ticking order")
        << QStringList{} << QStringList{"all", "tick VTX", "tick BQ1", "tick ACH", "accept"} << accepted
        << QStringList{"ACH", "BQ1", "VTX"};
    // "search " with a trailing space has an empty argument, so the field is cleared and every
    // journal shows again before accepting.
    QTest::addRow("unticking a preselected journal removes it")
        << QStringList{"ACH", "VTE"} << QStringList{"search vte", "untick VTE", "search ", "accept"}
        << accepted << QStringList{"ACH"};
    // Turning the switch on clears the ticks, and turning it off again does not bring them back.
    QTest::addRow("switch on then off forgets every tick")
        << QStringList{"ACH", "VTE"} << QStringList{"all", "all", "accept"} << accepted << QStringList{};
    // The search text "ach" stays in the field, yet with the switch on the result is empty.
    QTest::addRow("switch on: empty whatever the search holds")
        << QStringList{"ACH"} << QStringList{"search ach", "all", "accept"} << accepted << QStringList{};
    QTest::addRow("unknown preselected code: nothing returned")
        << QStringList{"ZZZ"} << QStringList{"accept"} << accepted << QStringList{};
    QTest::addRow("unknown code kept apart from the known ones")
        << QStringList{"ZZZ", "OD"} << QStringList{"accept"} << accepted << QStringList{"OD"};
    // With no journal ticked the result is empty, which stands for all journals.
    QTest::addRow("nothing ticked means all journals")
        << QStringList{"ACH"} << QStringList{"untick ACH", "accept"} << accepted << QStringList{};
    // Cancelling returns Rejected and leaves the result empty, even though VTE was ticked.
    QTest::addRow("Annuler leaves the result empty")
        << QStringList{"ACH"} << QStringList{"tick VTE", "cancel"} << int(QDialog::Rejected) << QStringList{};
}

void TestJournalSelector::outcome() {
    QFETCH(QStringList, selected);
    QFETCH(QStringList, steps);
    QFETCH(int, result);
    QFETCH(QStringList, codes);

    widget_tests::StyledWindow window;
    JournalSelectorDialog dialog(&window, SAMPLE, selected);
    QStringList failed_steps;
    // The lambda runs inside exec()'s event loop. A QCOMPARE there would only return from the
    // lambda, so failed steps are collected and checked after exec() returns.
    const int outcome = widget_tests::exec_driven(dialog, [&](QDialog* shown) {
        for (const QString& step : steps) {
            // Everything after the first space: "tick VTX" gives "VTX", "search " gives an empty
            // string, and "all" gives nothing.
            const QString argument = step.section(u' ', 1);
            if (step == "all")
                widget_tests::click_check_box(dialog.all_checkbox);
            else if (step.startsWith("tick ") || step.startsWith("untick ")) {
                // Both "tick" and "untick" just flip the row; the step fails when the tick did not
                // change.
                if (!toggle_journal(dialog, argument))
                    failed_steps.append(step);
            } else if (step.startsWith("search "))
                search_for(dialog, argument);
            else if (step == "accept")
                widget_tests::click(
                    widget_tests::button_with_text(shown, QStringLiteral("Valider les journaux")));
            else if (step == "cancel")
                widget_tests::click(widget_tests::button_with_text(shown, QStringLiteral("Annuler")));
        }
    });
    QCOMPARE(failed_steps, QStringList());
    QCOMPARE(outcome, result);
    QCOMPARE(dialog.selected_codes(), codes);
    // The same codes must also be readable through the Qt property.
    QCOMPARE(dialog.property("selected_codes").toStringList(), codes);
}

// With "ventes" typed, turning the switch on keeps the text and the two filtered rows but disables
// both widgets, so toggling VTE fails. Turning the switch off enables them again, and clearing the
// search shows every row with no tick, ACH's preselected tick included.
void TestJournalSelector::switch_greys_out_search_and_list() {
    widget_tests::StyledWindow window;
    JournalSelectorDialog dialog(&window, SAMPLE, {"ACH"});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.search_input, "ventes");

    widget_tests::click_check_box(dialog.all_checkbox);
    QVERIFY(dialog.all_checkbox->isChecked());
    QVERIFY(!dialog.search_input->isEnabled());
    QVERIFY(!dialog.journal_list->isEnabled());
    QCOMPARE(dialog.search_input->text(), QStringLiteral("ventes"));
    QCOMPARE(shown_codes(dialog.journal_list), (QStringList{"VTE", "VTX"}));
    QVERIFY(!toggle_journal(dialog, "VTE"));

    widget_tests::click_check_box(dialog.all_checkbox);
    QVERIFY(dialog.search_input->isEnabled());
    QVERIFY(dialog.journal_list->isEnabled());
    search_for(dialog, "");
    QCOMPARE(checked_codes(dialog.journal_list), QStringList());
}

// One preselected VTE ticks both VTE rows, and both come back in list order.
void TestJournalSelector::duplicate_codes_are_returned_twice() {
    widget_tests::StyledWindow window;
    JournalSelectorDialog dialog(&window, {{"VTE", "Ventes"}, {"ACH", "Achats"}, {"VTE", "Ventes bis"}},
                                 {"VTE"});
    const int outcome = widget_tests::exec_driven(dialog, [](QDialog* shown) {
        widget_tests::click(widget_tests::button_with_text(shown, QStringLiteral("Valider les journaux")));
    });
    QCOMPARE(outcome, int(QDialog::Accepted));
    QCOMPARE(dialog.selected_codes(), (QStringList{"VTE", "VTE"}));
}

// QTEST_MAIN creates the application object and runs every slot. The moc include is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestJournalSelector)
#include "test_journal_selector.moc"
