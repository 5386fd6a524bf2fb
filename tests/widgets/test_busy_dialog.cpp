/*
 * Checks widgets::BusyDialog, a modal wait dialog. Neither Esc nor a close request from the window
 * system hides it; only the owner's accept() does. A long message wraps inside the dialog's fixed
 * 460-pixel width, and the waiting note is laid out beneath it.
 */
#include "widget_test_support.h"
#include "widgets/busy_dialog.h"

#include <QtTest>

using widgets::BusyDialog;

class TestBusyDialog : public QObject {
    Q_OBJECT
private slots:
    void user_cannot_dismiss_it_data();
    void user_cannot_dismiss_it();
    void long_message_wraps_within_fixed_width();
};

void TestBusyDialog::user_cannot_dismiss_it_data() {
    QTest::addColumn<bool>("press_escape");
    QTest::addRow("Esc") << true;
    QTest::addRow("close request from the window system") << false;
}

void TestBusyDialog::user_cannot_dismiss_it() {
    QFETCH(bool, press_escape);
    widget_tests::StyledWindow window;
    BusyDialog dialog(&window, QStringLiteral("Connexion en cours"), QStringLiteral("Test de la connexion…"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.isModal());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));

    if (press_escape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QVERIFY(!dialog.close());
    // Lets any queued event that could hide the dialog run before visibility is checked.
    QCoreApplication::processEvents();
    QVERIFY(dialog.isVisible());

    // Only the owner ends it.
    dialog.accept();
    QVERIFY(!dialog.isVisible());
}

void TestBusyDialog::long_message_wraps_within_fixed_width() {
    widget_tests::StyledWindow window;
    const QString sentence = QStringLiteral("Analyse des écritures correspondant à votre sélection. ");
    BusyDialog dialog(&window, QStringLiteral("Contrôle des doublons en cours"), sentence.repeated(8));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QLabel* detail = widget_tests::label_with_text(&dialog, sentence.repeated(8));
    QVERIFY(detail);
    QCOMPARE(dialog.width(), 460);
    // right() < 460 - 28 + 1 means the label's right edge is at most pixel 432.
    QVERIFY(detail->geometry().right() < 460 - 28 + 1);
    // Being taller than three line spacings means the label wrapped onto more than three lines.
    QVERIFY2(detail->height() > 3 * detail->fontMetrics().lineSpacing(),
             "the message should wrap onto several lines");
    // The dialog must be at least as tall as its size hint, so the wrapped text fits.
    QVERIFY(dialog.height() >= dialog.sizeHint().height());

    QLabel* note = widget_tests::label_with_text(
        &dialog, QStringLiteral("Veuillez patienter. Le résultat s’affichera automatiquement."));
    QVERIFY(note);
    QVERIFY(note->geometry().top() > detail->geometry().bottom());
}

QTEST_MAIN(TestBusyDialog)
#include "test_busy_dialog.moc"
