/*
 * Pins the program's fixed texts and style sheet to exact expected values: identity strings, the
 * layout of the terms text, the table of duplicate criteria, a marker string and the global style
 * sheet. Each slot reads the app constants directly, so the slots share no state and can run in
 * any order. The data-driven slots supply one row per expected criterion or style rule. The whole
 * style text is also compared with a fixture file.
 */
#include "app/constants.h"
#include "app/theme.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class TestConstants : public QObject {
    Q_OBJECT
private slots:
    void identity_texts();
    void terms_text_shape();
    void criteria_labels_data();
    void criteria_labels();
    void manual_instance_marker();
    void style_rules_data();
    void style_rules();
    void style_sheet_whole_text();
};

void TestConstants::identity_texts() {
    QCOMPARE(app::TERMS_IDENTIFIER, QStringLiteral("1.0 \u2014 03.07.2026"));
    // The title is written with Unicode escapes for the dash and accented letters, so the check
    // does not depend on how the source file is encoded.
    QCOMPARE(app::application_title(),
             QStringLiteral("Quelm Connect \u2014 Contr\u00f4le des doublons des factures fournisseurs "
                            "(Comptabilit\u00e9 Sage 100)"));
    QCOMPARE(app::APP_VERSION, QStringLiteral("2.0.7"));
    // The web address is only checked to be non-empty and to contain the host constant, so both
    // can change together without this test changing.
    QVERIFY(!app::WEBSITE_URL.isEmpty());
    QVERIFY(app::WEBSITE_URL.contains(app::WEBSITE_HOST));
    QVERIFY(app::CONTACT_EMAIL.contains(QLatin1Char('@')));
}

void TestConstants::terms_text_shape() {
    const QString& text = app::TERMS_TEXT;
    // The text opens with a fixed five-line header (title, two subtitle lines, version line, blank
    // line), which is checked by index after splitting on line feeds. The trailing line feed makes
    // the split end with one empty element.
    QVERIFY(text.startsWith(QStringLiteral("CONDITIONS D\u2019UTILISATION\n")));
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.at(1), QStringLiteral("Quelm Connect \u2014 Contr\u00f4le des doublons des factures fournisseurs"));
    QCOMPARE(lines.at(2), QStringLiteral("(Comptabilit\u00e9 Sage 100)"));
    QCOMPARE(lines.at(3), QStringLiteral("Version 1.0 \u2014 03.07.2026"));
    QCOMPARE(lines.at(4), QString());

    const QStringList headings = {
        QStringLiteral("1. OBJET"),
        QStringLiteral("2. P\u00c9RIM\u00c8TRE"),
        QStringLiteral("3. OBLIGATIONS DE L\u2019UTILISATEUR"),
        QStringLiteral("4. RESPONSABILIT\u00c9 DE L\u2019UTILISATEUR"),
        QStringLiteral("5. COMPATIBILIT\u00c9 ET SUPPORT"),
        QStringLiteral("6. LIMITATION DE RESPONSABILIT\u00c9"),
        QStringLiteral("7. \u00c9VOLUTION DES CONDITIONS"),
        QStringLiteral("8. DROIT APPLICABLE ET FOR"),
    };
    // anchoredPattern requires the whole line to match, so only lines that begin with digits, a
    // dot and a blank count as headings; the header line beginning with Version does not.
    static const QRegularExpression heading_pattern(QRegularExpression::anchoredPattern(QStringLiteral("\\d+\\. .*")));
    QStringList found;
    // Every heading found must follow a blank line and be followed by a non-empty body line.
    // Comparing found with headings then checks both the count and the order of the eight
    // sections.
    for (int i = 0; i < lines.size(); ++i) {
        if (heading_pattern.match(lines.at(i)).hasMatch()) {
            found << lines.at(i);
            QCOMPARE(lines.at(i - 1), QString()); // one empty line before every section
            QVERIFY(!lines.at(i + 1).isEmpty());  // the body follows the heading directly
        }
    }
    QCOMPARE(found, headings);
    // Four bullets in section 3.
    QCOMPARE(text.count(QStringLiteral("\n\u2022 ")), 4);
}

void TestConstants::criteria_labels_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    // position is the index in DUPLICATE_FIELDS, so these rows also fix the order of the criteria,
    // from date at 0 to ec_echeance at 6.
    QTest::addRow("date") << 0 << "date" << QStringLiteral("Date comptable");
    QTest::addRow("ct_num") << 1 << "ct_num" << QStringLiteral("Code tiers");
    QTest::addRow("ec_montant") << 2 << "ec_montant" << QStringLiteral("Montant");
    QTest::addRow("ec_refpiece") << 3 << "ec_refpiece" << QStringLiteral("N\u00b0 facture");
    QTest::addRow("ec_devise") << 4 << "ec_devise" << QStringLiteral("Devise");
    QTest::addRow("ec_reference") << 5 << "ec_reference" << QStringLiteral("R\u00e9f\u00e9rence");
    QTest::addRow("ec_echeance") << 6 << "ec_echeance" << QStringLiteral("\u00c9ch\u00e9ance");
}

void TestConstants::criteria_labels() {
    QFETCH(int, position);
    QFETCH(QString, code);
    QFETCH(QString, label);
    // Each row checks that the code-to-label map and the ordered list agree for the same code; the
    // size and absence checks below are repeated on every row.
    QCOMPARE(app::DUPLICATE_FIELD_LABELS.value(code), label);
    QCOMPARE(app::DUPLICATE_FIELDS.at(position), app::DuplicateField(code, label));
    QCOMPARE(app::DUPLICATE_FIELD_LABELS.size(), 7);
    // Lookup is by exact code: upper-case DATE and the near-miss ec_piece must not be keys.
    QVERIFY(!app::DUPLICATE_FIELD_LABELS.contains(QStringLiteral("DATE")));
    QVERIFY(!app::DUPLICATE_FIELD_LABELS.contains(QStringLiteral("ec_piece")));
}

void TestConstants::manual_instance_marker() {
    // Only the length and the double-underscore delimiters are fixed, not the characters between
    // them.
    QCOMPARE(app::MANUAL_INSTANCE_DATA.size(), 37);
    QVERIFY(app::MANUAL_INSTANCE_DATA.startsWith(QStringLiteral("__")));
    QVERIFY(app::MANUAL_INSTANCE_DATA.endsWith(QStringLiteral("__")));
}

void TestConstants::style_rules_data() {
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("declarations");
    QTest::addRow("window background and text")
        << "QMainWindow, QWidget" << "background: #F5F7FB; color: #111827; font-family: \"Segoe UI\"; font-size: 10pt;";
    QTest::addRow("ticked check box")
        << "QCheckBox::indicator:checked" << "border: 2px solid #1D4ED8; background: #1D4ED8;";
    QTest::addRow("message box buttons")
        << "QMessageBox QPushButton"
        << "min-width: 95px; min-height: 30px; background: #2563EB; color: white; border: 0px; "
           "border-radius: 7px; padding: 5px 14px; font-weight: 600;";
}

void TestConstants::style_rules() {
    QFETCH(QString, selector);
    QFETCH(QString, declarations);
    // Empty parts are skipped, so the 25 counts only the rule lines, one rule per line.
    const QStringList rules = app::GLOBAL_STYLE.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rules.size(), 25);
    const QString expected = selector + QStringLiteral(" { ") + declarations + QStringLiteral(" }");
    QVERIFY2(rules.contains(expected), qPrintable(expected));
    // No palette placeholder left unfilled.
    QVERIFY(!app::GLOBAL_STYLE.contains(QLatin1Char('%')));
}

// The fixture is written by hand, rule by rule, from the table of the look; a wrong value, a
// missing declaration or a rule out of order shows as the first line that differs.
void TestConstants::style_sheet_whole_text() {
    // QUELM_FIXTURES_DIR is joined to the literal at compile time; if the file cannot be opened,
    // the failure message reports its path instead of comparing against an empty text.
    QFile fixture(QStringLiteral(QUELM_FIXTURES_DIR "/style/global_style.qss"));
    QVERIFY2(fixture.open(QIODevice::ReadOnly), qPrintable(fixture.fileName()));
    const QString expected = QString::fromUtf8(fixture.readAll());
    QCOMPARE(app::GLOBAL_STYLE.split(QLatin1Char('\n')), expected.split(QLatin1Char('\n')));
    // The final whole-string comparison requires exact equality, including how the text ends.
    QCOMPARE(app::GLOBAL_STYLE, expected);
}

// A QCoreApplication without GUI is enough, since only constants are read.
QTEST_GUILESS_MAIN(TestConstants)
#include "test_constants.moc"
