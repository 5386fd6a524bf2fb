/*
 * Checks widgets::AnimatedButton in two ways: the style sheet its constructor builds from the base
 * colour, caption colour and border, and the background it actually paints as the pointer enters
 * and leaves it, both enabled and disabled. Painted colours are read back by sampling one pixel
 * through widget_tests::painted_colour. place() puts the button into a shown StyledWindow with the
 * pointer parked outside it, so each hover check starts from the unhovered state. Each data
 * function feeds rows to the slot of the same name through QFETCH.
 */
#include "widget_test_support.h"
#include "widgets/animated_button.h"

#include <QHBoxLayout>
#include <QtTest>

using widgets::AnimatedButton;

namespace {

// Left of the caption, inside the rounded corners: pure background.
QColor background(AnimatedButton* button) {
    return widget_tests::painted_colour(button, QPoint(6, button->height() / 2));
}

// A point 40 pixels past the button's right edge, in the window's coordinates; place() adds a
// stretch after the button so the window has room there, and moving the pointer to it takes the
// pointer off the button.
QPoint outside(const QWidget* button) {
    return button->mapToParent(QPoint(button->width() + 40, 0));
}

} // namespace

class TestAnimatedButton : public QObject {
    Q_OBJECT
private slots:
    void style_sheet_data();
    void style_sheet();
    void hover_switches_background();
    void disabled_stays_grey_through_hover_data();
    void disabled_stays_grey_through_hover();

private:
    // Lays a button into a shown, styled window so the pointer can reach it.
    AnimatedButton* place(widget_tests::StyledWindow& window, const QString& base, const QString& hover) {
        auto* layout = new QHBoxLayout(&window);
        auto* button = new AnimatedButton(QStringLiteral("Tester"), base, hover);
        layout->addWidget(button);
        layout->addStretch(1);
        // Returns null if the window never gets exposed, so callers QVERIFY the pointer before
        // using it.
        if (!QTest::qWaitForWindowExposed(&window))
            return nullptr;
        // Parks the pointer off the button so the first sampled colour is the base one, wherever
        // the cursor was when the window appeared.
        QTest::mouseMove(&window, outside(button));
        return button;
    }
};

void TestAnimatedButton::style_sheet_data() {
    QTest::addColumn<QString>("text_color");
    QTest::addColumn<QString>("border");
    QTest::addColumn<QString>("expected");
    // The ending shared by every expected sheet: radius, padding and the disabled rule. Only the
    // opening rule changes with the caption colour and border.
    const QString tail = QStringLiteral(" border-radius: 7px; padding: 9px 18px; }QPushButton:disabled { "
                                        "background:#CBD5E1; color:#64748B; border:0px; }");
    QTest::addRow("no border") << QStringLiteral("#FFFFFF") << QString()
                               << "QPushButton { background: #1D4ED8; color: #FFFFFF; border: 0px;" + tail;
    QTest::addRow("empty border text means no border")
        << QStringLiteral("#FFFFFF") << QStringLiteral("")
        << "QPushButton { background: #1D4ED8; color: #FFFFFF; border: 0px;" + tail;
    // A non-empty border colour yields "border: 1px solid #D1D5DB;". The null and empty strings of
    // the two rows above both yield "border: 0px;".
    QTest::addRow("border and caption colour")
        << QStringLiteral("#111827") << QStringLiteral("#D1D5DB")
        << "QPushButton { background: #1D4ED8; color: #111827; border: 1px solid #D1D5DB;" + tail;
}

void TestAnimatedButton::style_sheet() {
    QFETCH(QString, text_color);
    QFETCH(QString, border);
    QFETCH(QString, expected);
    const AnimatedButton button(QStringLiteral("OK"), QStringLiteral("#1D4ED8"), QStringLiteral("#1E40AF"),
                                text_color, border);
    QCOMPARE(button.styleSheet(), expected);
}

void TestAnimatedButton::hover_switches_background() {
    widget_tests::StyledWindow window;
    AnimatedButton* button = place(window, app::BLUE_DARK, app::BLUE_HOVER);
    QVERIFY(button);
    QCOMPARE(background(button), QColor(app::BLUE_DARK));

    QTest::mouseMove(&window, button->geometry().center());
    // QTRY_COMPARE keeps processing events and retrying until its timeout, so the new colour need
    // not be painted at once.
    QTRY_COMPARE(background(button), QColor(app::BLUE_HOVER));

    QTest::mouseMove(&window, outside(button));
    QTRY_COMPARE(background(button), QColor(app::BLUE_DARK));
}

void TestAnimatedButton::disabled_stays_grey_through_hover_data() {
    QTest::addColumn<bool>("leave_before_enabling");
    QTest::addColumn<QString>("colour_once_enabled");
    QTest::addRow("enabled while the pointer is over it: hover colour") << false << app::BLUE_HOVER;
    QTest::addRow("enabled after the pointer left: base colour") << true << app::BLUE_DARK;
}

void TestAnimatedButton::disabled_stays_grey_through_hover() {
    QFETCH(bool, leave_before_enabling);
    QFETCH(QString, colour_once_enabled);
    const QColor grey(QStringLiteral("#CBD5E1"));

    widget_tests::StyledWindow window;
    AnimatedButton* button = place(window, app::BLUE_DARK, app::BLUE_HOVER);
    QVERIFY(button);
    button->setEnabled(false);
    QCOMPARE(background(button), grey);

    QTest::mouseMove(&window, button->geometry().center());
    // The sheet follows the pointer even while the button is disabled, yet the painted colour
    // stays the disabled background because the disabled rule applies.
    QTRY_VERIFY(button->styleSheet().contains(app::BLUE_HOVER));
    QCOMPARE(background(button), grey);
    if (leave_before_enabling) {
        QTest::mouseMove(&window, outside(button));
        QTRY_VERIFY(button->styleSheet().contains(app::BLUE_DARK));
        QCOMPARE(background(button), grey);
    }

    // Enabling repaints at once, with no further pointer move, in the colour that matches where
    // the pointer now is: the hover colour if it stayed, the base colour if it left.
    button->setEnabled(true);
    QCOMPARE(background(button), QColor(colour_once_enabled));
}

QTEST_MAIN(TestAnimatedButton)
#include "test_animated_button.moc"
