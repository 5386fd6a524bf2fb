/*
 * Data-driven QtTest cases for the report text helpers. Each *_data slot declares columns and
 * named rows, and the matching slot fetches one row at a time and compares the helper's output.
 * The rows check four things: that _pdf_text cleans text and masks it to Latin-1, that _clip_pdf
 * limits length as counted after cleaning, that _format_date displays dates, and that
 * _format_amount gives grouped two-decimal amounts with ties to even, passing non-numbers through.
 */
#include "report/text_format.h"

#include <QTest>

using app::SqlValue;

namespace {

SqlValue text(const QString& value) {
    return SqlValue::from_text(value);
}
// Decimals are built from their digit text, the form in which decimal values are held.
SqlValue decimal(const char* digits) {
    return SqlValue::from_decimal(QString::fromLatin1(digits));
}

} // namespace

class TestTextFormat : public QObject {
    Q_OBJECT

private slots:
    void pdf_text_data();
    void pdf_text();
    void clip_pdf_data();
    void clip_pdf();
    void format_date_data();
    void format_date();
    void format_amount_data();
    void format_amount();
};

void TestTextFormat::pdf_text_data() {
    QTest::addColumn<SqlValue>("value");
    QTest::addColumn<QString>("expected");

    QTest::addRow("absent") << SqlValue::absent() << "";
    // Text made only of blanks and line breaks trims down to empty.
    QTest::addRow("only blanks and line breaks") << text(u" \n\r\n \t"_qs) << "";
    QTest::addRow("typographic marks")
        << text(u"l’été — “oui”… ‘a’ 1–2 • x\u00A0y"_qs) << "l'été - \"oui\"... 'a' 1-2 - x y";
    QTest::addRow("line feed is one blank") << text(u"a\nb"_qs) << "a b";
    // CR and LF each become their own blank, so "a\r\nb" turns into "a", two blanks, "b".
    QTest::addRow("CR LF is two blanks") << text(u"a\r\nb"_qs) << "a  b";
    QTest::addRow("ends trimmed, inside kept") << text(u"\r\n  a   b \n"_qs) << "a   b";
    QTest::addRow("French letters kept") << text(u"é è à ç ô ü N°"_qs) << u"é è à ç ô ü N°"_qs;
    // The euro sign lies above U+00FF, so it is masked as "?".
    QTest::addRow("euro") << text(u"10 €"_qs) << "10 ?";
    QTest::addRow("ligature OE") << text(u"Œuvre"_qs) << "?uvre";
    QTest::addRow("CJK one mark each") << text(u"株式会社"_qs) << "????";
    // A surrogate pair counts as one character and yields a single "?".
    QTest::addRow("emoji outside the BMP") << text(u"a😀b"_qs) << "a?b";
    QTest::addRow("lone surrogate") << text(QString(QChar(0xD800)) + u"x"_qs) << "?x";
    // Latin-1 holds the C1 controls, so only what lies above U+00FF is masked.
    QTest::addRow("C1 control kept") << text(u"a\u0080b"_qs) << u"a\u0080b"_qs;
    // U+0301 following "e" is composed into the single Latin-1 "é" instead of being masked.
    QTest::addRow("decomposed e acute") << text(u"Cafe\u0301"_qs) << u"Café"_qs;
    QTest::addRow("whole number") << SqlValue::from_integer(-42) << "-42";
    QTest::addRow("decimal") << decimal("12.500000") << "12.500000";
}

void TestTextFormat::pdf_text() {
    QFETCH(SqlValue, value);
    QFETCH(QString, expected);
    const QString result = report::_pdf_text(value);
    QCOMPARE(result, expected);
    // Cleaning an already cleaned text must leave it unchanged.
    QCOMPARE(report::_pdf_text(result), result);
    // Every output character must fit in Latin-1.
    for (const QChar c : result)
        QVERIFY(c.unicode() <= 0xFF);
}

void TestTextFormat::clip_pdf_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");

    const QString thirty = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"_qs;
    // Thirty characters over a limit of 27 keep the first 26 and add the one-character ellipsis,
    // 27 in all.
    QTest::addRow("30 characters at 27") << thirty << 27 << thirty.left(26) + u"…"_qs;
    QTest::addRow("27 characters at 27") << thirty.left(27) << 27 << thirty.left(27);
    QTest::addRow("length 1") << u"abcde"_qs << 1 << u"…"_qs;
    // A limit below one still yields the ellipsis alone.
    QTest::addRow("length 0") << u"abcde"_qs << 0 << u"…"_qs;
    QTest::addRow("counted after cleaning") << u"  abc\r\n"_qs << 3 << u"abc"_qs;
    QTest::addRow("an emoji counts once") << u"😀😀😀"_qs << 3 << u"???"_qs;
    // Cleaning turns "…" into "...", so "ab..." has five characters; over a limit of 4 it keeps
    // "ab." plus the ellipsis.
    QTest::addRow("an ellipsis counts three") << u"ab…"_qs << 4 << u"ab.…"_qs;
}

void TestTextFormat::clip_pdf() {
    QFETCH(QString, value);
    QFETCH(int, length);
    QFETCH(QString, expected);
    QCOMPARE(report::_clip_pdf(SqlValue::from_text(value), length), expected);
}

void TestTextFormat::format_date_data() {
    QTest::addColumn<SqlValue>("value");
    QTest::addColumn<QString>("expected");

    QTest::addRow("date-time") << SqlValue::from_date_time(QDateTime(QDate(2024, 1, 5), QTime(14, 30)))
                               << "05.01.2024";
    QTest::addRow("midnight") << SqlValue::from_date_time(QDateTime(QDate(2024, 12, 31), QTime(0, 0)))
                              << "31.12.2024";
    // Text is only trimmed, not parsed as a date.
    QTest::addRow("text unchanged") << text(u" 2024-01-05 "_qs) << "2024-01-05";
    QTest::addRow("absent") << SqlValue::absent() << "";
    QTest::addRow("whole number") << SqlValue::from_integer(20240105) << "20240105";
    // A null QDateTime gives empty text.
    QTest::addRow("invalid date-time") << SqlValue::from_date_time(QDateTime()) << "";
}

void TestTextFormat::format_date() {
    QFETCH(SqlValue, value);
    QFETCH(QString, expected);
    QCOMPARE(report::_format_date(value), expected);
}

void TestTextFormat::format_amount_data() {
    QTest::addColumn<SqlValue>("value");
    QTest::addColumn<QString>("expected");

    QTest::addRow("thousands") << decimal("1234.5") << "1'234.50";
    QTest::addRow("as the database gives it") << decimal("-1234.567800") << "-1'234.57";
    QTest::addRow("millions, negative") << decimal("-1234567.891") << "-1'234'567.89";
    // A tie at the third decimal rounds to the even hundredth: 0.125 gives 0.12, while 0.135 gives
    // 0.14.
    QTest::addRow("tie to even down") << decimal("0.125") << "0.12";
    QTest::addRow("tie to even up") << decimal("0.135") << "0.14";
    QTest::addRow("tie from zero hundredths") << decimal("0.015") << "0.02";
    QTest::addRow("tie at zero stays zero") << decimal("0.005") << "0.00";
    QTest::addRow("above the tie") << decimal("0.1250001") << "0.13";
    // 999.995 ties up to 1000.00, which then needs a group separator.
    QTest::addRow("carry into a new group") << decimal("999.995") << "1'000.00";
    // A nonzero negative that rounds to zero keeps its sign; an exact negative zero, in the next
    // row, loses it.
    QTest::addRow("negative that rounds to zero") << decimal("-0.001") << "-0.00";
    QTest::addRow("negative zero") << decimal("-0.000") << "0.00";
    QTest::addRow("zero") << decimal("0") << "0.00";
    QTest::addRow("leading zeros") << decimal("000012.3") << "12.30";
    QTest::addRow("no integer digits") << decimal(".5") << "0.50";
    QTest::addRow("exponent") << decimal("1.2345E3") << "1'234.50";
    QTest::addRow("negative exponent") << decimal("-5E-3") << "-0.00";
    // An exponent far beyond the int range still parses and rounds to zero.
    QTest::addRow("tiny exponent") << decimal("1E-999999999999") << "0.00";
    QTest::addRow("exactly three digits") << decimal("123") << "123.00";
    QTest::addRow("exactly six digits") << decimal("123456") << "123'456.00";
    // Twenty integer digits exceed a double's precision, so the rounding must be exact; the .125
    // tie goes down to .12.
    QTest::addRow("beyond a double's precision")
        << decimal("12345678901234567890.125") << "12'345'678'901'234'567'890.12";
    QTest::addRow("whole number") << SqlValue::from_integer(-1234) << "-1'234.00";
    // Numeric text is formatted the same way a decimal would be.
    QTest::addRow("numeric text") << text(u"1234.5"_qs) << "1'234.50";
    QTest::addRow("text abc") << text(u"abc"_qs) << "abc";
    QTest::addRow("empty text") << text(u""_qs) << "";
    QTest::addRow("a sign alone") << text(u"-"_qs) << "-";
    QTest::addRow("exponent without digits") << text(u"1E"_qs) << "1E";
    QTest::addRow("two points") << text(u"1.2.3"_qs) << "1.2.3";
    // As text, an exponent this large is not formatted and comes back unchanged.
    QTest::addRow("huge exponent") << text(u"1E999999"_qs) << "1E999999";
    QTest::addRow("absent") << SqlValue::absent() << "";
    // A date-time is not an amount and comes back in ISO form.
    QTest::addRow("date-time") << SqlValue::from_date_time(QDateTime(QDate(2024, 1, 5), QTime(14, 30)))
                               << "2024-01-05T14:30:00";
}

void TestTextFormat::format_amount() {
    QFETCH(SqlValue, value);
    QFETCH(QString, expected);
    QCOMPARE(report::_format_amount(value), expected);
}

// Runs the test class without creating an application object.
QTEST_APPLESS_MAIN(TestTextFormat)
#include "test_text_format.moc"
