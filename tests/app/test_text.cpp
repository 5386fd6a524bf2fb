/*
 * Checks app::equal_folded on pairs: letter case and sharp s against "ss" fold equal, while
 * accented against plain letters and a trailing blank do not.
 */
#include "app/text.h"

#include <QtTest>

class TestText : public QObject {
    Q_OBJECT
private slots:
    void fold_case_data();
    void fold_case();
};

void TestText::fold_case_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");
    QTest::addRow("letter case") << "SrvCompta" << "SRVCOMPTA" << true;
    // The two strings differ in length (6 and 7 characters) yet must compare equal, so folding
    // cannot compare character by character.
    QTest::addRow("sharp s against ss") << QStringLiteral("Stra\u00dfe") << "STRASSE" << true;
    QTest::addRow("accents are not folded") << QStringLiteral("D\u00e9p\u00f4t") << "Depot" << false;
    QTest::addRow("blanks count") << "abc " << "abc" << false;
}

void TestText::fold_case() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);
    QCOMPARE(app::equal_folded(a, b), equal);
}

QTEST_GUILESS_MAIN(TestText)
#include "test_text.moc"
