#include "app/errors.h"
#include "app/startup.h"
#include "report/duplicate_report.h"

#include "pdf_inspect.h"
#include "tests/support/linux_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

using app::SqlValue;
using pdf_inspect::Content;
using pdf_inspect::Rect;
using pdf_inspect::Text;

namespace {

constexpr double TOLERANCE = 0.05;     // mm, read from the content stream
constexpr double READ_TOLERANCE = 0.3; // mm, as poppler measures words

const QColor HEADER_FILL(226, 232, 240);
const QColor SHADED(242, 246, 252);
const QColor WHITE(255, 255, 255);

const double COLUMN_LEFT[] = {9, 34, 62, 93, 120, 140, 180};
const double COLUMN_WIDTH[] = {25, 28, 31, 27, 20, 40, 99};

app::DuplicateRecord row(const QString& piece, const QString& key) {
    app::DuplicateRecord record;
    record.RealDate = SqlValue::from_date_time(QDateTime(QDate(2024, 1, 5), QTime(14, 30)));
    record.EC_Piece = SqlValue::from_text(piece);
    record.CT_Num = SqlValue::from_text(QStringLiteral("F0012"));
    record.EC_Montant = SqlValue::from_decimal(QStringLiteral("1234.500000"));
    record.JO_Num = SqlValue::from_text(QStringLiteral("ACH"));
    record.EC_RefPiece = SqlValue::from_text(QStringLiteral("FA-") + piece);
    record.EC_Devise = SqlValue::from_integer(0);
    record.EC_Reference = SqlValue::from_text(QStringLiteral("Fournitures"));
    record.EC_Echeance = SqlValue::absent();
    record.GroupKey = SqlValue::from_text(key);
    return record;
}

// Groups of the given sizes, keys A, B, C…, pieces P01, P02…
QList<app::DuplicateRecord> groups(std::initializer_list<int> sizes) {
    QList<app::DuplicateRecord> records;
    char key = 'A';
    for (const int size : sizes) {
        for (int i = 0; i < size; ++i)
            records.append(row(QStringLiteral("P%1").arg(records.size() + 1, 2, 10, QLatin1Char('0')),
                               QString(QLatin1Char(key))));
        ++key;
    }
    return records;
}

const QDateTime START(QDate(2024, 1, 1), QTime(0, 0));
const QDateTime END(QDate(2024, 1, 31), QTime(23, 59, 59));
const QStringList CRITERIA = {QStringLiteral("date"), QStringLiteral("ct_num"), QStringLiteral("ec_montant")};

// Groups of two, each under a key of its own, every row its own piece: a report of many pages.
QList<app::DuplicateRecord> pairs(int rows) {
    QList<app::DuplicateRecord> records;
    records.reserve(rows);
    for (int i = 0; i < rows; ++i)
        records.append(
            row(QStringLiteral("P%1").arg(i + 1, 5, 10, QLatin1Char('0')), QString::number(i / 2)));
    return records;
}

constexpr int LARGE_REPORT_ROWS = 20000;
const QString WRITE_CHILD = QStringLiteral("--write-large-report");
const QDateTime EDITED(QDate(2026, 7, 3), QTime(9, 15));

QPair<int, int> write(const QList<app::DuplicateRecord>& records, const QString& path,
                      const QStringList& criteria = CRITERIA) {
    return report::create_pdf_report(records, path, QStringLiteral("BIJOU"), START, END,
                                     QStringLiteral("ACH — Achats"), criteria);
}

// Cell rectangles of the data rows (below the header row at 39 mm), top to bottom, left to right.
QList<Rect> data_cells(const Content& page) {
    QList<Rect> cells;
    for (const Rect& rect : page.rects)
        if (rect.top > 40)
            cells.append(rect);
    return cells;
}

QStringList title_texts(const Content& page) {
    QStringList texts;
    for (const Text& text : page.texts)
        if (text.baseline < 39)
            texts.append(text.text);
    return texts;
}

const Text* text_at(const Content& page, double column_left, double row_top) {
    for (const Text& text : page.texts)
        if (text.x >= column_left && text.x < column_left + 30 && text.baseline > row_top &&
            text.baseline < row_top + 7)
            return &text;
    return nullptr;
}

// Parts of a written report that a failing write can fall in.
enum class FilePart { DeflatedPage, CrossReference, LastFlush };

// The C runtime hands a file to the system in blocks of 4 KiB (glibc: the file system's block;
// msvcrt: always). Under a limit of whole blocks the first write refused is then the block
// just past it, refused whole, and the library's call that sees the failure is the one whose
// bytes reach past that block. (A block cut short part-way is no failure to Wine, whose msvcrt
// then gives it a stale reason.) Gives the limit at which that call writes the given part of
// `pdf`, or 0.
qint64 limit_stopping_in(FilePart part, const QByteArray& pdf) {
    constexpr qint64 BLOCK = 4096;
    const qsizetype trailer = pdf.lastIndexOf("startxref");
    const qint64 cross_reference = pdf.mid(trailer + 9).trimmed().split('\n').value(0).toLongLong();
    const qint64 size = pdf.size();
    switch (part) {
    case FilePart::DeflatedPage:
        // From 200 KiB on, the first block whose end falls inside a page's deflated content.
        for (qsizetype from = pdf.indexOf("stream\r\n", 200 * 1024); from >= 0;
             from = pdf.indexOf("stream\r\n", from + 1)) {
            const qint64 begin = from + 8;
            const qint64 end = pdf.indexOf("\nendstream", begin);
            const qint64 past = (begin / BLOCK + 1) * BLOCK;
            if (past < end)
                return past - BLOCK;
        }
        return 0;
    case FilePart::CrossReference:
        // Plain text, 20 bytes an entry and one entry an object: a block well inside.
        return cross_reference + 3 * BLOCK < size ? (cross_reference / BLOCK + 1) * BLOCK : 0;
    case FilePart::LastFlush:
        // Every whole block written, the rest refused when the file is closed.
        return size % BLOCK != 0 ? size - size % BLOCK : 0;
    }
    return 0;
}

// The system's own words for a write past the file-size limit. Wine has no Windows status for
// the Unix EFBIG and fails the write with ERROR_GEN_FAILURE.
QString past_the_limit_text() {
#if defined(Q_OS_WIN)
    return qt_error_string(ERROR_GEN_FAILURE);
#else
    return QString::fromLocal8Bit(std::strerror(EFBIG));
#endif
}

} // namespace

Q_DECLARE_METATYPE(FilePart)

class TestDuplicateReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pages_break_after_21_rows();
    void cells_show_the_formatted_values();
    void shading_follows_key_changes_data();
    void shading_follows_key_changes();
    void title_block_is_centred_between_the_margins();
    void text_comes_in_reading_order();
    void criteria_line_data();
    void criteria_line();
    void no_records_give_one_page();
    void fonts_are_referenced_not_embedded();
    void folder_is_made_with_parents();
    void an_existing_report_is_replaced();
    void failures_leave_no_file_data();
    void failures_leave_no_file();
    void a_stopped_write_names_its_reason_data();
    void a_stopped_write_names_its_reason();

private:
    // Accents in the folder: the report reaches such paths on every platform.
    QTemporaryDir _folder{QDir::tempPath() + QStringLiteral("/rapports-été-XXXXXX")};
    QString _path;
    QByteArray _large_report; // written without a limit, once
};

void TestDuplicateReport::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(_folder.isValid());
}

void TestDuplicateReport::init() {
    app::components().pdf = true;
    _path = _folder.filePath(QStringLiteral("%1.pdf").arg(QString::fromLatin1(QTest::currentTestFunction())));
    report::set_report_clock([] { return EDITED; });
}

void TestDuplicateReport::cleanup() {
    report::set_report_clock({});
}

void TestDuplicateReport::pages_break_after_21_rows() {
    // A: rows 1-20 (shaded); B: rows 21-23, across the page break (white); C: rows 24-25 (shaded).
    // Each page header reads the clock once: the minute changes between the two pages.
    QList<QDateTime> times = {QDateTime(QDate(2026, 7, 3), QTime(10, 59, 59, 900)),
                              QDateTime(QDate(2026, 7, 3), QTime(11, 0, 0, 100))};
    int reads = 0;
    report::set_report_clock([&] { return times.at(qMin(reads++, 1)); });

    QCOMPARE(write(groups({20, 3, 2}), _path), qMakePair(25, 3));
    QCOMPARE(reads, 2);

    const QList<Content> pages = pdf_inspect::read_content(_path);
    QCOMPARE(pages.size(), 2);
    const QStringList stamps = {QStringLiteral("03.07.2026 10:59"), QStringLiteral("03.07.2026 11:00")};
    const QList<int> rows_on_page = {21, 4};
    const QList<QList<QColor>> fills = {QList<QColor>(20, SHADED) << WHITE, {WHITE, WHITE, SHADED, SHADED}};
    for (int p = 0; p < 2; ++p) {
        const Content& page = pages[p];
        QVERIFY(page.deflated);
        for (const Text& text : page.texts)
            QVERIFY2(text.fill == QColor(Qt::black), qPrintable(text.text));
        QCOMPARE(title_texts(page),
                 QStringList(
                     {QStringLiteral("Quelm Connect - Contrôle des doublons des factures fournisseurs"),
                      QStringLiteral("Base : BIJOU   |   Période : 01.01.2024 au 31.01.2024"),
                      QStringLiteral("Journaux : ACH - Achats"),
                      QStringLiteral("Critères de regroupement : Date comptable, Code tiers, Montant"),
                      QStringLiteral("25 écriture(s) dans 3 groupe(s) détecté(s) - édité le ") + stamps[p]}));
        // Cells from the top 8, 16, 21, 26, 31: baselines at the middle plus 0.3 × the font size.
        const double tops[] = {8, 16, 21, 26, 31};
        for (int i = 0; i < 5; ++i) {
            const Text& text = page.texts[i];
            const double height = i == 0 ? 8 : 5;
            QCOMPARE(text.font, i == 0 ? QStringLiteral("Helvetica-Bold") : QStringLiteral("Helvetica"));
            QCOMPARE(text.size, i == 0 ? 15.0 : 8.0);
            QVERIFY2(qAbs(text.baseline - (tops[i] + height / 2 + 0.3 * text.size * 25.4 / 72)) < TOLERANCE,
                     qPrintable(text.text));
        }

        // Header row at 39 mm, then rows every 7 mm from 46 mm, 21 of them at most.
        QList<Rect> header;
        for (const Rect& rect : page.rects)
            if (qAbs(rect.top - 39) < TOLERANCE)
                header.append(rect);
        QCOMPARE(header.size(), 7);
        for (int c = 0; c < 7; ++c) {
            QVERIFY(qAbs(header[c].x - COLUMN_LEFT[c]) < TOLERANCE);
            QVERIFY(qAbs(header[c].width - COLUMN_WIDTH[c]) < TOLERANCE);
            QCOMPARE(header[c].fill, HEADER_FILL);
            QCOMPARE(header[c].paint, QStringLiteral("B"));
        }
        const QList<Rect> cells = data_cells(page);
        QCOMPARE(cells.size(), rows_on_page[p] * 7);
        for (int r = 0; r < rows_on_page[p]; ++r) {
            for (int c = 0; c < 7; ++c) {
                const Rect& cell = cells[r * 7 + c];
                QVERIFY(qAbs(cell.top - (46 + 7 * r)) < TOLERANCE);
                QVERIFY(qAbs(cell.height - 7) < TOLERANCE);
                QVERIFY(qAbs(cell.x - COLUMN_LEFT[c]) < TOLERANCE);
                QCOMPARE(cell.paint, QStringLiteral("B"));
                QVERIFY(qAbs(cell.line_width - 0.2) < 0.001);
                QVERIFY2(cell.fill == fills[p][r],
                         qPrintable(QStringLiteral("page %1 row %2").arg(p + 1).arg(r + 1)));
                // Every cell text on its own row's baseline, down to the last row of the page.
                const Text* text = text_at(page, COLUMN_LEFT[c], 46 + 7 * r);
                QVERIFY(text);
                QVERIFY2(qAbs(text->baseline - (46 + 7 * r + 3.5 + 0.3 * 8 * 25.4 / 72)) < TOLERANCE,
                         qPrintable(text->text));
            }
        }
    }

    // What a reader sees: rows 1-21 on page 1, 22-25 on page 2 below the repeated header row.
    const QList<pdf_inspect::Page> read = pdf_inspect::read_words(_path);
    QCOMPARE(read.size(), 2);
    for (int p = 0; p < 2; ++p) {
        QCOMPARE(pdf_inspect::joined(pdf_inspect::words_between(read[p], 39, 7)),
                 QStringLiteral("Date N° pièce Fournisseur Montant Journal N° facture Référence"));
        QVERIFY(pdf_inspect::joined(pdf_inspect::words_between(read[p], 31, 5)).endsWith(stamps[p]));
        for (int r = 0; r < rows_on_page[p]; ++r) {
            const int number = p * 21 + r + 1;
            const QString piece = QStringLiteral("P%1").arg(number, 2, 10, QLatin1Char('0'));
            QCOMPARE(pdf_inspect::joined(pdf_inspect::words_between(read[p], 46 + 7 * r, 7)),
                     QStringLiteral("05.01.2024 %1 F0012 1'234.50 ACH FA-%1 Fournitures").arg(piece));
        }
    }
}

void TestDuplicateReport::cells_show_the_formatted_values() {
    QList<app::DuplicateRecord> records = groups({2});
    records[0].EC_RefPiece = SqlValue::from_text(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123")); // 30
    records[0].EC_Reference = SqlValue::absent();
    records[1].EC_RefPiece = SqlValue::from_text(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0")); // 27
    records[1].EC_Piece = SqlValue::from_text(QStringLiteral("  N°\u00A012\r\n"));
    records[1].CT_Num = SqlValue::from_text(QStringLiteral("FOURNISSEUR-TRES-LONG-01")); // 24, clipped at 20
    records[1].EC_Montant = SqlValue::from_decimal(QStringLiteral("-999.995000"));
    records[1].EC_Reference = SqlValue::from_text(QStringLiteral("Facture “été” – 10 € 😀"));
    write(records, _path);

    const Content page = pdf_inspect::read_content(_path).value(0);
    const QStringList expected[] = {
        {"05.01.2024", "P01", "F0012", "1'234.50", "ACH", "ABCDEFGHIJKLMNOPQRSTUVWXYZ..."},
        {"05.01.2024", "N° 12", "FOURNISSEUR-TRES-LO...", "-1'000.00", "ACH", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0",
         "Facture \"été\" - 10 ? ?"},
    };
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < expected[r].size(); ++c) {
            const Text* text = text_at(page, COLUMN_LEFT[c], 46 + 7 * r);
            QVERIFY2(text, qPrintable(expected[r][c]));
            QCOMPARE(text->text, expected[r][c]);
            QCOMPARE(text->font, QStringLiteral("Helvetica"));
            QCOMPARE(text->size, 8.0);
            if (c != 3)
                QVERIFY(qAbs(text->x - (COLUMN_LEFT[c] + 1)) < TOLERANCE);
        }
    }

    // The absent reference: an empty cell, still filled and bordered.
    const QList<Rect> cells = data_cells(page);
    QCOMPARE(cells.size(), 14);
    QVERIFY(qAbs(cells[6].x - 180) < TOLERANCE && qAbs(cells[6].width - 99) < TOLERANCE);
    QCOMPARE(cells[6].fill, SHADED);
    QCOMPARE(cells[6].paint, QStringLiteral("B"));
    QVERIFY(!text_at(page, 180, 46));

    // Amounts end 1 mm inside the right edge of "Montant" (93 + 27 = 120 mm).
    const pdf_inspect::Page read = pdf_inspect::read_words(_path).value(0);
    for (int r = 0; r < 2; ++r) {
        const QList<pdf_inspect::Word> words = pdf_inspect::words_between(read, 46 + 7 * r, 7);
        const auto amount = std::find_if(
            words.begin(), words.end(), [](const auto& word) { return word.x_min > 93 && word.x_max < 121; });
        QVERIFY(amount != words.end());
        QCOMPARE(amount->text, expected[r][3]);
        QVERIFY2(qAbs(amount->x_max - 119) < READ_TOLERANCE, qPrintable(QString::number(amount->x_max)));
    }
}

void TestDuplicateReport::shading_follows_key_changes_data() {
    QTest::addColumn<QList<SqlValue>>("keys");
    QTest::addColumn<QList<QColor>>("fills");
    QTest::addColumn<int>("groups");

    const auto text = [](const char* key) { return SqlValue::from_text(QString::fromLatin1(key)); };
    // The shading flips at every change of key, while the count is of distinct keys.
    QTest::addRow("a key that comes back flips again but is one group")
        << QList<SqlValue>{text("A"), text("A"), text("B"), text("A"), text("A")}
        << QList<QColor>{SHADED, SHADED, WHITE, SHADED, SHADED} << 2;
    QTest::addRow("keys compared as text") << QList<SqlValue>{SqlValue::from_integer(7), text("7"), text("8")}
                                           << QList<QColor>{SHADED, SHADED, WHITE} << 2;
    QTest::addRow("keys that differ in letter case only are the server's one group")
        << QList<SqlValue>{text("5:F0120|6:FA-700"), text("5:f0120|6:fa-700"), text("5:F0130|6:FA-700")}
        << QList<QColor>{SHADED, SHADED, WHITE} << 2;
    QTest::addRow("trailing blanks make no other key")
        << QList<SqlValue>{text("6:FA-700"), text("6:FA-700  "), text("6:FA-701")}
        << QList<QColor>{SHADED, SHADED, WHITE} << 2;
    QTest::addRow("accents and inner blanks still tell keys apart")
        << QList<SqlValue>{text("6:FACTURE"), text("6:FACTUR\xc9"), text("6:FA CTURE")}
        << QList<QColor>{SHADED, WHITE, SHADED} << 3;
}

void TestDuplicateReport::shading_follows_key_changes() {
    QFETCH(QList<SqlValue>, keys);
    QFETCH(QList<QColor>, fills);
    QFETCH(int, groups);

    QList<app::DuplicateRecord> records;
    for (const SqlValue& key : keys) {
        records.append(row(QStringLiteral("P%1").arg(records.size() + 1), QString()));
        records.last().GroupKey = key;
    }
    QCOMPARE(write(records, _path), qMakePair(int(keys.size()), groups));

    const QList<Rect> cells = data_cells(pdf_inspect::read_content(_path).value(0));
    QCOMPARE(cells.size(), keys.size() * 7);
    for (qsizetype r = 0; r < keys.size(); ++r)
        for (int c = 0; c < 7; ++c)
            QVERIFY2(cells[r * 7 + c].fill == fills[r], qPrintable(QStringLiteral("row %1").arg(r + 1)));
}

void TestDuplicateReport::title_block_is_centred_between_the_margins() {
    write(groups({2}), _path);
    const pdf_inspect::Page read = pdf_inspect::read_words(_path).value(0);
    const double tops[] = {8, 16, 21, 26, 31};
    for (int i = 0; i < 5; ++i) {
        const QList<pdf_inspect::Word> words = pdf_inspect::words_between(read, tops[i], i == 0 ? 8 : 5);
        QVERIFY(!words.isEmpty());
        const double middle = (words.first().x_min + words.last().x_max) / 2;
        QVERIFY2(qAbs(middle - 148.5) < READ_TOLERANCE, qPrintable(pdf_inspect::joined(words)));
    }
}

// What a reader's selection copies and what a text extractor takes: the title block, the header
// row, then each row's cells left to right, rows top to bottom, every cell a word of its own
// even where a text runs over into the next cell.
void TestDuplicateReport::text_comes_in_reading_order() {
    QList<app::DuplicateRecord> records;
    for (int i = 1; i <= 23; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        app::DuplicateRecord record = row(QStringLiteral("P") + n, QString::number(i / 2));
        record.RealDate = SqlValue::from_date_time(QDateTime(QDate(2024, 1, i), QTime(8, 0)));
        record.CT_Num = SqlValue::from_text(QStringLiteral("F") + n);
        record.EC_Montant = SqlValue::from_decimal(QStringLiteral("10%1.5").arg(n));
        record.JO_Num = SqlValue::from_text(QStringLiteral("J") + n);
        record.EC_Reference = SqlValue::from_text(QStringLiteral("Objet ") + n + QStringLiteral(" fin"));
        records.append(record);
    }
    // Wider than their cells: 27 letters over 72 mm in a 40 mm cell, 18 over 48 mm in 28 mm.
    records[2].EC_RefPiece = SqlValue::from_text(QString(27, u'W'));
    records[21].EC_Piece = SqlValue::from_text(QString(18, u'W'));
    write(records, _path);

    const QString title =
        QStringLiteral("Quelm Connect - Contrôle des doublons des factures fournisseurs "
                       "Base : BIJOU | Période : 01.01.2024 au 31.01.2024 "
                       "Journaux : ACH - Achats "
                       "Critères de regroupement : Date comptable, Code tiers, Montant "
                       "23 écriture(s) dans 12 groupe(s) détecté(s) - édité le 03.07.2026 09:15 "
                       "Date N° pièce Fournisseur Montant Journal N° facture Référence");
    QStringList expected[2];
    for (QStringList& page : expected)
        page = title.split(u' ');
    for (int i = 0; i < records.size(); ++i) {
        const app::DuplicateRecord& record = records[i];
        const QString n = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        expected[i < 21 ? 0 : 1] << QStringLiteral("%1.01.2024").arg(n) << record.EC_Piece.to_text()
                                 << QStringLiteral("F") + n << QStringLiteral("1'0%1.50").arg(n)
                                 << QStringLiteral("J") + n << record.EC_RefPiece.to_text()
                                 << QStringLiteral("Objet") << n << QStringLiteral("fin");
    }

    const QStringList pages = pdf_inspect::raw_text(_path);
    QCOMPARE(pages.size(), 2);
    static const QRegularExpression white_space(QStringLiteral("\\s+"));
    for (int page = 0; page < 2; ++page)
        QCOMPARE(pages[page].split(white_space, Qt::SkipEmptyParts), expected[page]);
}

void TestDuplicateReport::criteria_line_data() {
    QTest::addColumn<QStringList>("criteria");
    QTest::addColumn<QString>("line");

    QTest::addRow("labels in the given order")
        << QStringList{"ec_refpiece", "date"}
        << QStringLiteral("Critères de regroupement : N° facture, Date comptable");
    QTest::addRow("unknown code printed as it is")
        << QStringList{"ct_num", "EC_Montant"}
        << QStringLiteral("Critères de regroupement : Code tiers, EC_Montant");
    QTest::addRow("repeats kept") << QStringList{"ec_echeance", "ec_echeance"}
                                  << QStringLiteral("Critères de regroupement : Échéance, Échéance");
    QTest::addRow("empty list, no trailing blank")
        << QStringList{} << QStringLiteral("Critères de regroupement :");
}

void TestDuplicateReport::criteria_line() {
    QFETCH(QStringList, criteria);
    QFETCH(QString, line);
    write(groups({2}), _path, criteria);
    QCOMPARE(title_texts(pdf_inspect::read_content(_path).value(0)).value(3), line);
}

void TestDuplicateReport::no_records_give_one_page() {
    QCOMPARE(write({}, _path), qMakePair(0, 0));
    const QList<Content> pages = pdf_inspect::read_content(_path);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(title_texts(pages[0]).value(4),
             QStringLiteral("0 écriture(s) dans 0 groupe(s) détecté(s) - édité le 03.07.2026 09:15"));
    QCOMPARE(pages[0].rects.size(), 7); // the header row alone
    QCOMPARE(pages[0].texts.size(), 5 + 7);
}

void TestDuplicateReport::fonts_are_referenced_not_embedded() {
    write(groups({2}), _path);
    QStringList fonts;
    for (const QString& line : pdf_inspect::fonts(_path).split(u'\n').mid(2)) {
        const QStringList fields = line.simplified().split(u' ');
        if (fields.size() < 5)
            continue;
        fonts.append(fields[0]);
        QCOMPARE(fields.mid(1, 4), QStringList({"Type", "1", "WinAnsi", "no"}));
    }
    fonts.sort();
    QCOMPARE(fonts, QStringList({"Helvetica", "Helvetica-Bold"}));
}

void TestDuplicateReport::folder_is_made_with_parents() {
    const QString path = _folder.filePath(QStringLiteral("new/deeper/rapport.pdf"));
    QCOMPARE(write(groups({2, 3}), path), qMakePair(5, 2));
    QVERIFY(QFile::exists(path));
}

void TestDuplicateReport::an_existing_report_is_replaced() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("rapport.pdf"));
    write(groups({2, 3}), path);
#if defined(Q_OS_UNIX)
    // Readable by others like any new file, and the permissions of the report it replaces kept.
    QVERIFY(QFile::permissions(path).testFlag(QFileDevice::ReadOther));
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadUser | QFileDevice::WriteUser |
                                         QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, own));
#endif
    write(groups({2}), path);
#if defined(Q_OS_UNIX)
    QCOMPARE(QFile::permissions(path), own);
#endif
    // Nothing left beside it, not even hidden.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("rapport.pdf")});
    QCOMPARE(title_texts(pdf_inspect::read_content(path).value(0)).value(4),
             QStringLiteral("2 écriture(s) dans 1 groupe(s) détecté(s) - édité le 03.07.2026 09:15"));
}

void TestDuplicateReport::failures_leave_no_file_data() {
    QTest::addColumn<bool>("writer_present");
    QTest::addColumn<QString>("target"); // inside the test's own folder
    QTest::addColumn<QString>("message");

    QTest::addRow("writer absent, nothing created")
        << false << "missing/rapport.pdf"
        << "Le composant PDF nécessaire au rapport est absent : le rapport ne peut pas être créé.";
    QTest::addRow("folder blocked by a file") << true << "blocker/sub/rapport.pdf"
                                              << "Impossible de créer le dossier du rapport « ";
    QTest::addRow("target is a folder") << true << "taken.pdf"
                                        << "Impossible d’écrire le rapport PDF « ";
}

void TestDuplicateReport::failures_leave_no_file() {
    QFETCH(bool, writer_present);
    QFETCH(QString, target);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile blocker(folder.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("taken.pdf")));
    const QStringList before =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    app::components().pdf = writer_present;
    const QString path = folder.filePath(target);
    try {
        write(groups({2}), path);
        QFAIL("the report was written");
    } catch (const app::UserError& error) {
        QVERIFY2(error.text().startsWith(message), qPrintable(error.text()));
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QVERIFY(QDir(folder.filePath(QStringLiteral("taken.pdf"))).isEmpty());
}

void TestDuplicateReport::a_stopped_write_names_its_reason_data() {
    QTest::addColumn<FilePart>("part"); // where the child's file-size limit stops the writing
    QTest::addColumn<QString>("folder");

    // As a full disk does, part-way. The library names a failure inside deflated page content as
    // its own deflate error, one in the plain parts as a file error, and does not look at the
    // last flush, when the file is closed, at all.
    QTest::addRow("inside a deflated page") << FilePart::DeflatedPage << "rapports";
    QTest::addRow("inside the cross-reference table") << FilePart::CrossReference << "rapports";
    QTest::addRow("in the last flush") << FilePart::LastFlush << "rapports";
#if defined(Q_OS_WIN)
    // The temporary file's name cannot be spelled in the 8-bit code page: the report goes
    // through memory.
    QTest::addRow("through memory") << FilePart::DeflatedPage << u"rapports-Жёлтые"_qs;
#endif
}

void TestDuplicateReport::a_stopped_write_names_its_reason() {
    QFETCH(FilePart, part);
    QFETCH(QString, folder);
    if (!support::file_size_limit_available())
        QSKIP("Windows itself has no file-size limit that could stop a write part-way");

    if (_large_report.isEmpty()) {
        const QString full = _folder.filePath(QStringLiteral("large.pdf"));
        QCOMPARE(write(pairs(LARGE_REPORT_ROWS), full), qMakePair(LARGE_REPORT_ROWS, LARGE_REPORT_ROWS / 2));
        QFile file(full);
        QVERIFY(file.open(QIODevice::ReadOnly));
        _large_report = file.readAll();
    }
    const qint64 limit = limit_stopping_in(part, _large_report);
    QVERIFY2(limit > 0, "no such part in the report");

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir(scratch.path()).mkdir(folder));
    const QString target_folder = scratch.filePath(folder);
    const QString path = target_folder + QStringLiteral("/rapport.pdf");
    const QString result = scratch.filePath(QStringLiteral("result.txt"));

    QCOMPARE(support::run_with_file_size_limit(QCoreApplication::applicationFilePath(),
                                               {WRITE_CHILD, path, result}, limit, 120000),
             0);
    QFile outcome(result);
    QVERIFY(outcome.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(outcome.readAll()),
             QStringLiteral("Impossible d’écrire le rapport PDF « %1 » : %2")
                 .arg(QDir::toNativeSeparators(path), past_the_limit_text()));
    // Neither the report nor the temporary file beside it.
    QCOMPARE(QDir(target_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// The child of a_stopped_write_names_its_reason: writes the large report to `path` under the
// file-size limit its parent gave it and puts what became of it into `result`.
int write_large_report(const QString& path, const QString& result) {
    app::components().pdf = true;
    report::set_report_clock([] { return EDITED; });
    QString outcome = QStringLiteral("written");
    try {
        write(pairs(LARGE_REPORT_ROWS), path);
    } catch (const app::UserError& error) {
        outcome = error.text();
    }
    QFile file(result);
    return file.open(QIODevice::WriteOnly) && file.write(outcome.toUtf8()) >= 0 && file.flush() ? 0 : 2;
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == WRITE_CHILD)
        return write_large_report(arguments[2], arguments[3]);
    TestDuplicateReport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_duplicate_report.moc"
