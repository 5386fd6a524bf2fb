#include "report/duplicate_report.h"

#include "app/constants.h"
#include "app/errors.h"
#include "app/startup.h"
#include "app/text.h"
#include "report/pdf_writer.h"
#include "report/text_format.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <array>

namespace report {

namespace {

using Align = PdfWriter::Align;
using Border = PdfWriter::Border;
using FontStyle = PdfWriter::FontStyle;
using Move = PdfWriter::Move;

struct Column {
    QString header;
    double width;
    Align align;
};

const Column COLUMNS[] = {
    {QStringLiteral("Date"), 25, Align::Left},        {QStringLiteral("N° pièce"), 28, Align::Left},
    {QStringLiteral("Fournisseur"), 31, Align::Left}, {QStringLiteral("Montant"), 27, Align::Right},
    {QStringLiteral("Journal"), 20, Align::Left},     {QStringLiteral("N° facture"), 40, Align::Left},
    {QStringLiteral("Référence"), 99, Align::Left},
};

constexpr double ROW_HEIGHT = 7;
constexpr double PAGE_BREAK_LIMIT = 198; // mm from the top edge

QMutex clock_mutex;
ReportClock report_clock;

ReportClock _current_clock() {
    QMutexLocker lock(&clock_mutex);
    if (report_clock)
        return report_clock;
    return [] { return QDateTime::currentDateTime(); };
}

// _clip_pdf's text as the cell prints it: the cut ends in "...". Everything else in it went
// through _pdf_text already, and that function is idempotent, so a second pass would only cost.
QString _cell_clip(const app::SqlValue& value, int length) {
    QString text = _clip_pdf(value, length);
    if (text.endsWith(u'\u2026')) {
        text.chop(1);
        text.append(QLatin1String("..."));
    }
    return text;
}

// The seven cell texts of a row, ready to print: a formatted date is plain digits and full
// stops, and an amount either digits and marks or _pdf_text's own result.
std::array<QString, 7> _cell_texts(const app::DuplicateRecord& record) {
    return {
        _format_date(record.RealDate),       _cell_clip(record.EC_Piece, 18),
        _cell_clip(record.CT_Num, 20),       _format_amount(record.EC_Montant),
        _cell_clip(record.JO_Num, 12),       _cell_clip(record.EC_RefPiece, 27),
        _cell_clip(record.EC_Reference, 67),
    };
}

// The server grouped the rows under its collation, where letter case and trailing blanks make
// no difference, yet each row brings its own spelling of the key ("FA-700" beside "fa-700").
// Counting or shading by the raw text would split one group into groups of one entry.
QString _group_identity(const app::DuplicateRecord& record) {
    QString key = record.GroupKey.to_text();
    qsizetype end = key.size();
    while (end > 0 && key.at(end - 1) == u' ')
        --end;
    key.truncate(end);
    return app::fold_case(key);
}

// Counted apart so that the set of keys is gone before the document takes its memory.
int _count_groups(const QList<app::DuplicateRecord>& records) {
    QSet<QString> keys;
    keys.reserve(records.size());
    for (const auto& record : records)
        keys.insert(_group_identity(record));
    return static_cast<int>(keys.size());
}

QString _date(const QDateTime& value) {
    return value.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

void set_report_clock(ReportClock clock) {
    QMutexLocker lock(&clock_mutex);
    report_clock = std::move(clock);
}

QPair<int, int> create_pdf_report(const QList<app::DuplicateRecord>& records, const QString& output_file,
                                  const QString& database, const QDateTime& start, const QDateTime& end,
                                  const QString& journals_text, const QStringList& duplicate_fields) {
    if (!app::components().pdf)
        throw app::UserError(QStringLiteral(
            "Le composant PDF nécessaire au rapport est absent : le rapport ne peut pas être créé."));

    const int duplicate_groups = _count_groups(records);
    const int record_count = static_cast<int>(records.size());

    const QString folder = QFileInfo(output_file).absolutePath();
    if (!QDir().mkpath(folder))
        throw app::UserError(QStringLiteral("Impossible de créer le dossier du rapport « %1 ».")
                                 .arg(QDir::toNativeSeparators(folder)));

    PdfWriter pdf;
    pdf.set_auto_page_break(false);
    pdf.set_margins(9, 8, 9);

    QStringList labels;
    for (const QString& code : duplicate_fields)
        labels.append(app::DUPLICATE_FIELD_LABELS.value(code, code));

    const ReportClock clock = _current_clock();
    const auto page_header = [&] {
        pdf.set_font(FontStyle::Bold, 15);
        pdf.cell(0, 8,
                 _pdf_text(QStringLiteral("Quelm Connect — Contrôle des doublons des factures fournisseurs")),
                 Border::None, Align::Centre, false, Move::NextLine);
        pdf.set_font(FontStyle::Regular, 8);
        const QString lines[] = {
            QStringLiteral("Base : %1   |   Période : %2 au %3").arg(database, _date(start), _date(end)),
            QStringLiteral("Journaux : ") + journals_text,
            QStringLiteral("Critères de regroupement : ") + labels.join(QStringLiteral(", ")),
            QStringLiteral("%1 écriture(s) dans %2 groupe(s) détecté(s) — édité le %3")
                .arg(record_count)
                .arg(duplicate_groups)
                .arg(clock().toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
        };
        for (const QString& line : lines)
            pdf.cell(0, 5, _pdf_text(line), Border::None, Align::Centre, false, Move::NextLine);
        pdf.line_feed(3);
        pdf.set_font(FontStyle::Bold, 8);
        pdf.set_fill_color(226, 232, 240);
        for (const Column& column : COLUMNS)
            pdf.cell(column.width, ROW_HEIGHT, _pdf_text(column.header), Border::All, Align::Centre, true,
                     Move::Right);
        pdf.line_feed(ROW_HEIGHT);
    };

    pdf.add_page();
    page_header();

    bool shaded = false;
    QString previous_key;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const app::DuplicateRecord& record = records[i];
        const QString key = _group_identity(record);
        if (i == 0 || key != previous_key)
            shaded = !shaded;
        previous_key = key;
        if (pdf.get_y() + ROW_HEIGHT > PAGE_BREAK_LIMIT) {
            pdf.add_page();
            page_header();
        }
        if (shaded)
            pdf.set_fill_color(242, 246, 252);
        else
            pdf.set_fill_color(255, 255, 255);
        pdf.set_font(FontStyle::Regular, 8);
        const std::array<QString, 7> texts = _cell_texts(record);
        for (std::size_t c = 0; c < texts.size(); ++c)
            pdf.cell(COLUMNS[c].width, ROW_HEIGHT, texts[c], Border::All, COLUMNS[c].align, true,
                     Move::Right);
        pdf.line_feed(ROW_HEIGHT);
    }

    pdf.output(output_file);
    return {record_count, duplicate_groups};
}

} // namespace report
