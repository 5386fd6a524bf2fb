/*
 * Drives app::IniText::parse over small inline texts. reads_values parses a text and looks up one
 * section and key, with MISSING standing for an absent value; rejects_invalid_text expects
 * std::runtime_error from parse for each malformed text. The rows fix the rules: section names
 * match exactly, keys match with full case folding, values are trimmed, comments and blank lines
 * are ignored, and repeats are errors.
 */
#include "app/ini_text.h"

#include <QtTest>

#include <stdexcept>

class TestIniText : public QObject {
    Q_OBJECT
private slots:
    void reads_values_data();
    void reads_values();
    void rejects_invalid_text_data();
    void rejects_invalid_text();
};

// value_or(MISSING) turns an empty optional into this marker, so a missing value stays distinct
// from an empty one, as in the empty value row.
static const QString MISSING = QStringLiteral("<missing>");

void TestIniText::reads_values_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addRow("value trimmed") << QStringLiteral("[S]\nk =  v w \t\n") << "S" << "k" << "v w";
    QTest::addRow("key without regard to letter case") << QStringLiteral("[S]\nSQL_Instance = x") << "S"
                                                       << "sql_instance" << "x";
    // Full case folding maps ß to ss, so Straße matches STRASSE; simple lower-casing would not.
    QTest::addRow("key with full case folding") << QStringLiteral("[S]\nStraße = x") << "S" << "STRASSE" << "x";
    QTest::addRow("section name matched exactly") << QStringLiteral("[settings]\nk = v") << "Settings" << "k"
                                                  << MISSING;
    // Only blanks around the whole header line are dropped, not blanks inside the brackets.
    QTest::addRow("blanks inside the brackets belong to the name") << QStringLiteral("[ Settings ]\nk = v")
                                                                   << "Settings" << "k" << MISSING;
    QTest::addRow("header between blanks") << QStringLiteral("  [S]  \nk = v") << "S" << "k" << "v";
    // The line splits at the first equals sign only, and the rest belongs to the value.
    QTest::addRow("equals sign inside the value") << QStringLiteral("[S]\nk = a = b") << "S" << "k" << "a = b";
    QTest::addRow("empty value") << QStringLiteral("[S]\nk =") << "S" << "k" << "";
    QTest::addRow("comments and blank lines ignored")
        << QStringLiteral("# c\n; c\n\n[S]\n   # indented\n\t; indented\nk=v\n") << "S" << "k" << "v";
    QTest::addRow("CR LF line ends") << QStringLiteral("[S]\r\nk = v\r\n") << "S" << "k" << "v";
    // Keys are looked up within the named section, so asking B gives 2, not the 1 from A.
    QTest::addRow("same key in two sections") << QStringLiteral("[A]\nk = 1\n[B]\nk = 2") << "B" << "k" << "2";
    QTest::addRow("missing key") << QStringLiteral("[S]\nk = v") << "S" << "other" << MISSING;
    QTest::addRow("empty text") << QString() << "S" << "k" << MISSING;
}

void TestIniText::reads_values() {
    QFETCH(QString, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const app::IniText ini = app::IniText::parse(text);
    QCOMPARE(ini.value(section, key).value_or(MISSING), expected);
}

void TestIniText::rejects_invalid_text_data() {
    QTest::addColumn<QString>("text");
    // Each text has exactly one fault, and parse must throw on it rather than skip the line.
    QTest::addRow("line without an equals sign") << QStringLiteral("[S]\nk = v\npas une clé");
    QTest::addRow("key before any section") << QStringLiteral("k = v\n[S]\n");
    QTest::addRow("repeated section") << QStringLiteral("[S]\na = 1\n[T]\n[S]\nb = 2");
    // Key comparison ignores letter case, so key and KEY collide within one section.
    QTest::addRow("repeated key in another letter case") << QStringLiteral("[S]\nkey = 1\nKEY = 2");
    QTest::addRow("empty key name") << QStringLiteral("[S]\n = v");
    QTest::addRow("empty brackets") << QStringLiteral("[]\nk = v");
    QTest::addRow("unclosed header") << QStringLiteral("[S\nk = v");
    // A leading byte-order mark is not skipped: a text that begins with one is rejected.
    QTest::addRow("byte-order mark before the first header") << QStringLiteral("\uFEFF[S]\nk = v");
}

void TestIniText::rejects_invalid_text() {
    QFETCH(QString, text);
    // Only the exception type is checked, not its message.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, app::IniText::parse(text));
}

QTEST_APPLESS_MAIN(TestIniText)
#include "test_ini_text.moc"
