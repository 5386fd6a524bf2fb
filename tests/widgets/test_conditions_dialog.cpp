/*
 * Checks widgets::ConditionsAcceptanceDialog. It opens modal, shows app::TERMS_TEXT read-only, and
 * keeps the "Accepter et continuer" button disabled until the check box is ticked. outcome()
 * replays a scripted list of user steps through widget_tests::exec_driven while the dialog runs,
 * then compares the result code and the final state of the accept button. The last check covers
 * the default and minimum sizes, and confirms that extra height goes to the terms view.
 */
#include "widget_test_support.h"
#include "widgets/animated_button.h"
#include "widgets/conditions_dialog.h"

#include "app/constants.h"

#include <QPlainTextEdit>
#include <QtTest>

using widgets::AnimatedButton;
using widgets::ConditionsAcceptanceDialog;

namespace {

// Captions the tests find widgets by; they must match the dialog's text exactly, typographic
// apostrophes included.
const QString CHECK_TEXT = QStringLiteral("J’ai lu et j’accepte les conditions d’utilisation.");
const QString ACCEPT_TEXT = QStringLiteral("Accepter et continuer");

} // namespace

class TestConditionsDialog : public QObject {
    Q_OBJECT
private slots:
    void opens_unticked_with_the_terms();
    void outcome_data();
    void outcome();
    void text_view_takes_the_height();
};

void TestConditionsDialog::opens_unticked_with_the_terms() {
    widget_tests::StyledWindow window;
    ConditionsAcceptanceDialog dialog(&window);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Conditions d’utilisation"));
    QVERIFY(dialog.isModal());
    auto* terms = dialog.findChild<QPlainTextEdit*>();
    QVERIFY(terms);
    QVERIFY(terms->isReadOnly());
    QCOMPARE(terms->toPlainText(), app::TERMS_TEXT);
    auto* checkbox = dialog.findChild<QCheckBox*>();
    QVERIFY(checkbox);
    QCOMPARE(checkbox->text(), CHECK_TEXT);
    QVERIFY(!checkbox->isChecked());
    auto* accept = widget_tests::button_with_text<AnimatedButton>(&dialog, ACCEPT_TEXT);
    QVERIFY(accept);
    QVERIFY(!accept->isEnabled());
}

// Each row is what the user does, in order: "tick" (click the box), "accept", "close" (Fermer),
// "escape", "window close".
void TestConditionsDialog::outcome_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("accept_enabled_at_end");
    QTest::addColumn<int>("result");
    // Stored as int because the result column is int and is compared with the int returned by
    // exec_driven.
    const int accepted = QDialog::Accepted;
    const int rejected = QDialog::Rejected;
    QTest::addRow("tick then accept") << QStringList{"tick", "accept"} << true << accepted;
    // Clicking the disabled accept button does nothing, so a "close" step is needed to end the
    // dialog, here with Rejected.
    QTest::addRow("accept is inert before ticking") << QStringList{"accept", "close"} << false << rejected;
    // Two ticks leave the box unticked, which disables accept again, so the later accept click has
    // no effect.
    QTest::addRow("tick, untick: accept disabled again")
        << QStringList{"tick", "tick", "accept", "close"} << false << rejected;
    QTest::addRow("Fermer after ticking rejects") << QStringList{"tick", "close"} << true << rejected;
    QTest::addRow("Esc after ticking rejects") << QStringList{"tick", "escape"} << true << rejected;
    QTest::addRow("window close after ticking rejects")
        << QStringList{"tick", "window close"} << true << rejected;
}

void TestConditionsDialog::outcome() {
    QFETCH(QStringList, steps);
    QFETCH(bool, accept_enabled_at_end);
    QFETCH(int, result);

    widget_tests::StyledWindow window;
    ConditionsAcceptanceDialog dialog(&window);
    auto* checkbox = dialog.findChild<QCheckBox*>();
    auto* accept = widget_tests::button_with_text<AnimatedButton>(&dialog, ACCEPT_TEXT);
    auto* close = widget_tests::button_with_text<AnimatedButton>(&dialog, QStringLiteral("Fermer"));
    QVERIFY(checkbox && accept && close);

    // The lambda acts on the dialog while it is open; the value returned is then compared with the
    // row's result code.
    const int outcome = widget_tests::exec_driven(dialog, [&](QDialog* shown) {
        for (const QString& step : steps) {
            if (step == "tick")
                widget_tests::click_check_box(checkbox);
            else if (step == "accept")
                widget_tests::click(accept);
            else if (step == "close")
                widget_tests::click(close);
            else if (step == "escape")
                QTest::keyClick(shown, Qt::Key_Escape);
            else if (step == "window close")
                shown->close();
            // Stops once a step has ended the dialog, so no later step acts on a hidden dialog.
            if (!shown->isVisible())
                break;
        }
    });
    QCOMPARE(outcome, result);
    // Checked after the dialog has ended; the button's state still reflects the last tick.
    QCOMPARE(accept->isEnabled(), accept_enabled_at_end);
}

void TestConditionsDialog::text_view_takes_the_height() {
    widget_tests::StyledWindow window;
    ConditionsAcceptanceDialog dialog(&window);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The size the dialog takes when first shown.
    QCOMPARE(dialog.size(), QSize(820, 690));
    auto* terms = dialog.findChild<QPlainTextEdit*>();
    QVERIFY(terms);

    dialog.resize(300, 200);
    // Shrinking below the minimum is clamped: 300x200 becomes 720x560.
    QTRY_COMPARE(dialog.size(), QSize(720, 560));
    const int small = terms->height();

    // Same width, so that the wrapped note keeps its height.
    dialog.resize(720, 900);
    QTRY_COMPARE(dialog.size(), QSize(720, 900));
    // All 340 extra pixels (900 - 560) go to the terms view, so every other row keeps its height.
    QCOMPARE(terms->height() - small, 900 - 560);
}

QTEST_MAIN(TestConditionsDialog)
#include "test_conditions_dialog.moc"
