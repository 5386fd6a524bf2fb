/*
 * Qt Test cases for PdfWriter that build a PDF, write it to a temporary folder and read it back
 * through pdf_inspect to check what landed on the page. pdf_inspect gives two views: the content
 * stream (texts, rectangles, paint operators, colours, drawing order) and the words as poppler
 * measures them. Each test drives the writer in the same order: set_margins, add_page, set_font or
 * set_fill_color, then cell calls, then output to path(). The reading side calls path() again and
 * gets the same file name.
 */
#include "app/errors.h"
#include "report/pdf_writer.h"

#include "pdf_inspect.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using report::PdfWriter;
using Align = PdfWriter::Align;
using Border = PdfWriter::Border;
using FontStyle = PdfWriter::FontStyle;
using Move = PdfWriter::Move;

// Needed so Align can serve as a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(PdfWriter::Align)

namespace {

constexpr double TOLERANCE = 0.05;     // mm, from the content stream
constexpr double READ_TOLERANCE = 0.3; // mm, as poppler measures words

} // namespace

class TestPdfWriter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(_folder.isValid()); }
    void text_placement_data();
    void text_placement();
    void cells_move_the_position();
    void later_cells_cover_earlier_text_data();
    void later_cells_cover_earlier_text();
    void automatic_page_break_data();
    void automatic_page_break();
    void library_error_becomes_an_exception();

private:
    // Gives each test function and data row its own file by turning spaces, commas and colons into
    // underscores, so "left, inset 1 mm" becomes "text_placement-left__inset_1_mm.pdf".
    QString path() const {
        QString name = QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
                       QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf");
        return _folder.filePath(name.replace(u' ', u'_').replace(u',', u'_').replace(u':', u'_'));
    }
    // QTemporaryDir removes the folder and every PDF in it when the test object is destroyed.
    QTemporaryDir _folder;
};

void TestPdfWriter::text_placement_data() {
    QTest::addColumn<double>("x");     // cell's left edge, mm
    QTest::addColumn<double>("width"); // 0: to the right margin, 10 mm from the edge
    QTest::addColumn<QString>("text");
    QTest::addColumn<Align>("align");
    QTest::addColumn<double>("left");   // expected left end of the text, or -1
    QTest::addColumn<double>("right");  // expected right end, or -1
    QTest::addColumn<double>("middle"); // expected middle, or -1

    // Left text starts 1 mm inside the cell: 9 + 1 = 10.
    QTest::addRow("left, inset 1 mm") << 9.0 << 40.0 << "Gauche" << Align::Left << 10.0 << -1.0 << -1.0;
    // Right text ends 1 mm inside the cell: 9 + 40 - 1 = 48.
    QTest::addRow("right, inset 1 mm") << 9.0 << 40.0 << "Droite" << Align::Right << -1.0 << 48.0 << -1.0;
    // Centre of a cell from 9 to 49 is 29.
    QTest::addRow("centred in the width") << 9.0 << 40.0 << "Milieu" << Align::Centre << -1.0 << -1.0 << 29.0;
    // The cell spans 9 to 287, so its centre is (9 + 287) / 2 = 148.
    QTest::addRow("width 0 runs to the right margin")
        << 9.0 << 0.0 << "Titre" << Align::Centre << -1.0 << -1.0 << 148.0;
    // The cell spans 49 to 287, and right alignment with the 1 mm inset ends the text at 286.
    QTest::addRow("width 0 from inside the line")
        << 49.0 << 0.0 << "Reste" << Align::Right << -1.0 << 286.0 << -1.0;
    // The cell ends at 110, so the text still ends at 109 and spills out past 100.
    QTest::addRow("too wide, right: runs out on the left")
        << 100.0 << 10.0 << "Un texte bien trop large" << Align::Right << -1.0 << 109.0 << -1.0;
    QTest::addRow("too wide, left: runs out on the right")
        << 100.0 << 10.0 << "Un texte bien trop large" << Align::Left << 101.0 << -1.0 << -1.0;
    // Checks that accented letters and the degree-like sign come back unchanged from both readers.
    QTest::addRow("Latin-1 letters") << 9.0 << 40.0 << u"Échéance N°"_qs << Align::Left << 10.0 << -1.0
                                     << -1.0;
}

void TestPdfWriter::text_placement() {
    QFETCH(double, x);
    QFETCH(double, width);
    QFETCH(QString, text);
    QFETCH(Align, align);
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(double, middle);

    // The expected baseline sits 0.3 of the font size below the cell's middle. In mm that is 0.3 ×
    // 10 × 25.4 / 72 ≈ 1.06, so 50 + 3.5 + 1.06 ≈ 54.56.
    const double top = 50, height = 7, size = 10;
    {
        // The writer lives in its own block, so its scope ends before the file is read back.
        PdfWriter pdf;
        pdf.set_margins(9, top, 10);
        pdf.add_page();
        pdf.set_font(FontStyle::Regular, size);
        // A borderless, unfilled spacer moves the position from the left margin to x without
        // adding a rectangle. Only one rect is expected below.
        if (x > 9)
            pdf.cell(x - 9, height, QString(), Border::None, Align::Left, false, Move::Right);
        pdf.cell(width, height, text, Border::All, align, false, Move::NextLine);
        pdf.output(path());
    }

    // QList::value gives an empty Content if the file has no page, so the size checks fail instead
    // of indexing out of range.
    const pdf_inspect::Content content = pdf_inspect::read_content(path()).value(0);
    QCOMPARE(content.texts.size(), 1);
    QCOMPARE(content.texts[0].text, text);
    QCOMPARE(content.texts[0].font, QStringLiteral("Helvetica"));
    QVERIFY(qAbs(content.texts[0].baseline - (top + height / 2 + 0.3 * size * 25.4 / 72)) < TOLERANCE);
    QCOMPARE(content.rects.size(), 1);
    // "S" means stroke only, since the cell is bordered but not filled.
    QCOMPARE(content.rects[0].paint, QStringLiteral("S"));
    QVERIFY(qAbs(content.rects[0].x - x) < TOLERANCE);

    const QList<pdf_inspect::Word> words = pdf_inspect::read_words(path()).value(0).words;
    QCOMPARE(pdf_inspect::joined(words), text);
    if (left >= 0)
        QVERIFY2(qAbs(words.first().x_min - left) < READ_TOLERANCE,
                 qPrintable(QString::number(words.first().x_min)));
    if (right >= 0)
        QVERIFY2(qAbs(words.last().x_max - right) < READ_TOLERANCE,
                 qPrintable(QString::number(words.last().x_max)));
    if (middle >= 0) {
        // The middle is taken as the average of the first word's left edge and the last word's
        // right edge.
        const double found = (words.first().x_min + words.last().x_max) / 2;
        QVERIFY2(qAbs(found - middle) < READ_TOLERANCE, qPrintable(QString::number(found)));
    }
}

void TestPdfWriter::cells_move_the_position() {
    {
        PdfWriter pdf;
        pdf.set_margins(9, 8, 9);
        pdf.add_page();
        // A new page starts at the top margin.
        QCOMPARE(pdf.get_y(), 8.0);
        pdf.set_fill_color(10, 20, 30);
        // The expected paints below follow border and fill. Border and fill give "B", fill alone
        // gives "f", and border alone gives "S".
        pdf.cell(20, 5, QString(), Border::All, Align::Left, true, Move::Right);     // at 9, 8
        pdf.cell(30, 6, QString(), Border::None, Align::Left, true, Move::NextLine); // at 29, 8
        // NextLine moves down by that cell's height and back to the left margin: 8 + 6 = 14.
        QCOMPARE(pdf.get_y(), 14.0);
        pdf.cell(10, 4, QString(), Border::All, Align::Left, false, Move::Right); // at 9, 14
        // line_feed adds its amount to y: 14 + 3 = 17.
        pdf.line_feed(3);
        QCOMPARE(pdf.get_y(), 17.0);
        pdf.cell(10, 4, QString(), Border::All, Align::Left, false, Move::Right); // at 9, 17
        pdf.output(path());
    }
    const QList<pdf_inspect::Rect> rects = pdf_inspect::read_content(path()).value(0).rects;
    QCOMPARE(rects.size(), 4);
    const double expected[][3] = {{9, 8, 20}, {29, 8, 30}, {9, 14, 10}, {9, 17, 10}};
    const char* paints[] = {"B", "f", "S", "S"};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(qAbs(rects[i].x - expected[i][0]) < TOLERANCE);
        QVERIFY(qAbs(rects[i].top - expected[i][1]) < TOLERANCE);
        QVERIFY(qAbs(rects[i].width - expected[i][2]) < TOLERANCE);
        QCOMPARE(rects[i].paint, QString::fromLatin1(paints[i]));
    }
    QCOMPARE(rects[0].fill, QColor(10, 20, 30));
    // The stroked and filled rectangle carries a line width of 0.2 mm.
    QVERIFY(qAbs(rects[0].line_width - 0.2) < 0.001);
}

void TestPdfWriter::later_cells_cover_earlier_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("covered"); // the second cell paints over the first cell's text
    QTest::addRow("text inside its cell") << "Court" << false;
    QTest::addRow("text running into the next cell") << "Un texte bien trop large pour elle" << true;
}

// Painted as if cell after cell: the neighbour's fill hides what ran over from the left, the
// text of a cell always shows over its own fill, and text is black whatever the fill.
void TestPdfWriter::later_cells_cover_earlier_text() {
    QFETCH(QString, text);
    QFETCH(bool, covered);
    {
        PdfWriter pdf;
        pdf.set_margins(9, 8, 9);
        pdf.add_page();
        pdf.set_font(FontStyle::Regular, 8);
        pdf.set_fill_color(242, 246, 252);
        pdf.cell(20, 7, text, Border::All, Align::Left, true, Move::Right);
        pdf.cell(20, 7, QStringLiteral("Voisine"), Border::All, Align::Left, true, Move::NextLine);
        pdf.output(path());
    }
    const pdf_inspect::Content content = pdf_inspect::read_content(path()).value(0);
    // The page's content stream is compressed.
    QVERIFY(content.deflated);
    QCOMPARE(content.rects.size(), 2);
    QCOMPARE(content.texts.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(content.texts[i].fill, QColor(Qt::black));
        // Each cell's rectangle comes before its own text, so the text is never hidden by its own
        // fill.
        QVERIFY(content.rects[i].order < content.texts[i].order);
        QCOMPARE(content.rects[i].fill, QColor(242, 246, 252));
    }
    // The test requires the first text to be drawn before the neighbour's rectangle only when that
    // text overflows. A short text must come after it.
    QCOMPARE(content.texts[0].order < content.rects[1].order, covered);
}

void TestPdfWriter::automatic_page_break_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("pages");
    // The cell starts at 186 and is 7 mm high, so it reaches 193.
    QTest::addRow("on: a cell reaching below 190 mm starts a page") << true << 2;
    QTest::addRow("off: the writer never starts a page") << false << 1;
}

void TestPdfWriter::automatic_page_break() {
    QFETCH(bool, on);
    QFETCH(int, pages);
    {
        PdfWriter pdf;
        pdf.set_auto_page_break(on);
        pdf.set_margins(9, 186, 9);
        pdf.add_page();
        pdf.set_font(FontStyle::Bold, 8);
        pdf.cell(20, 7, QStringLiteral("x"), Border::All, Align::Left, false, Move::NextLine);
        pdf.output(path());
    }
    const QList<pdf_inspect::Content> content = pdf_inspect::read_content(path());
    QCOMPARE(content.size(), pages);
    // Whichever page count results, the single text is on the last page and in the bold face.
    QCOMPARE(content.last().texts.size(), 1);
    QCOMPARE(content.last().texts[0].font, QStringLiteral("Helvetica-Bold"));
    for (const auto& page : content)
        QVERIFY(page.rects.isEmpty() || qAbs(page.rects[0].line_width - 0.2) < 0.001);
}

void TestPdfWriter::library_error_becomes_an_exception() {
    PdfWriter pdf;
    pdf.add_page();
    try {
        // The writer turns the library's refusal into app::UserError carrying a hex error code.
        pdf.set_font(FontStyle::Regular, -1); // libharu refuses the size
        QFAIL("no error");
    } catch (const app::UserError& error) {
        QVERIFY2(error.text().contains(QStringLiteral("code 0x")), qPrintable(error.text()));
    }
    // The document is spoilt: later calls fail too and write nothing.
    QVERIFY_THROWS_EXCEPTION(app::UserError, pdf.add_page());
    QVERIFY_THROWS_EXCEPTION(app::UserError, pdf.output(path()));
    // After the failed output, no file may be left at the path.
    QVERIFY(!QFile::exists(path()));
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestPdfWriter)
#include "test_pdf_writer.moc"
