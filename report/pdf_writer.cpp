#include "report/pdf_writer.h"

#include "app/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_WIN)
#include "report/crt_error_win.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace report {

namespace {

constexpr double POINTS_PER_MM = 72.0 / 25.4;
constexpr double LINE_WIDTH = 0.2;         // mm
constexpr double TEXT_INSET = 1.0;         // mm, for left and right alignment
constexpr double BASELINE_FACTOR = 0.3;    // of the font size, below the cell's middle
constexpr double AUTO_BREAK_MARGIN = 20.0; // mm above the bottom edge

double pt(double mm) {
    return mm * POINTS_PER_MM;
}

// Rectangles are drawn in millimetres, the unit of the layout, under one scaling: every edge of
// the table is then a whole number, which prints in a few digits. Texts stay in points, so that
// their fonts keep their sizes exactly. Positions go out in thousandths of a millimetre and in
// hundredths of a point: far below what a printer or a screen shows.
constexpr int PER_MM = 1000;
constexpr int PER_POINT = 100;

qint64 units(double value, int per_unit) {
    return static_cast<qint64>(std::llround(value * per_unit));
}

// The library holds and prints numbers as floats, with five decimals: above 128 a float is
// often too far from its thousandth or hundredth to print as one ("279.12299"). A neighbour
// within five units that prints short is taken instead. The choice depends on the value
// alone, so cells that share an edge still share it exactly.
qint64 printable(qint64 wanted, int per_unit) {
    for (const qint64 shift : {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5}) {
        const double value = static_cast<double>(wanted + shift) / per_unit;
        if (std::abs(static_cast<double>(static_cast<HPDF_REAL>(value)) - value) < 4e-6)
            return wanted + shift;
    }
    return wanted;
}

HPDF_REAL real(qint64 value, int per_unit) {
    return static_cast<HPDF_REAL>(static_cast<double>(value) / per_unit);
}

#if defined(__GLIBC__)
// Keeps freed memory at the top of the heap for as long as it lives, then lets go of it.
struct HeapTrimHold {
    static constexpr int DEFAULT_TRIM_THRESHOLD = 128 * 1024;
    HeapTrimHold() { mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024); }
    ~HeapTrimHold() {
        mallopt(M_TRIM_THRESHOLD, DEFAULT_TRIM_THRESHOLD);
        malloc_trim(0);
    }
    HeapTrimHold(const HeapTrimHold&) = delete;
    HeapTrimHold& operator=(const HeapTrimHold&) = delete;
};
#endif

} // namespace

void PdfWriter::_on_error(HPDF_STATUS error, HPDF_STATUS detail, void* user_data) {
    // Called from inside libharu: record the first failure only, never unwind from here.
    auto* state = static_cast<ErrorState*>(user_data);
    if (state->error == HPDF_OK) {
        state->error = error;
        state->detail = detail;
    }
}

PdfWriter::PdfWriter() {
    _doc = HPDF_New(&PdfWriter::_on_error, &_errors);
    if (!_doc)
        throw app::UserError(QStringLiteral("Le document PDF n’a pas pu être créé (mémoire insuffisante)."));
    try {
        _check(HPDF_SetCompressionMode(_doc, HPDF_COMP_ALL), "création du document");
    } catch (...) {
        HPDF_Free(_doc);
        throw;
    }
}

PdfWriter::~PdfWriter() {
    HPDF_Free(_doc);
}

[[noreturn]] void PdfWriter::_fail(const char* operation) {
    const ErrorState recorded = _errors;
    _failed = true;
    HPDF_ResetError(_doc);
    _errors = {};
    throw app::UserError(
        QStringLiteral("Erreur du composant PDF pendant l’opération « %1 » : code 0x%2, détail %3.")
            .arg(QString::fromUtf8(operation))
            .arg(recorded.error, 4, 16, QLatin1Char('0'))
            .arg(recorded.detail));
}

void PdfWriter::_check(HPDF_STATUS status, const char* operation) {
    if (status != HPDF_OK && _errors.error == HPDF_OK)
        _errors.error = status;
    if (_errors.error != HPDF_OK)
        _fail(operation);
}

void PdfWriter::_check_handle(const void* handle, const char* operation) {
    if (!handle && _errors.error == HPDF_OK)
        _errors.error = HPDF_INVALID_OBJECT;
    _check(HPDF_OK, operation);
}

void PdfWriter::_require_intact(const char* operation) const {
    if (_failed)
        throw app::UserError(
            QStringLiteral("Le document PDF est inutilisable après une erreur (opération « %1 »).")
                .arg(QString::fromUtf8(operation)));
}

void PdfWriter::_require_page(const char* operation) const {
    _require_intact(operation);
    if (!_page)
        throw app::UserError(QStringLiteral("Le document PDF n’a pas de page (opération « %1 »).")
                                 .arg(QString::fromUtf8(operation)));
}

void PdfWriter::set_auto_page_break(bool on) {
    _auto_page_break = on;
}

void PdfWriter::set_margins(double left, double top, double right) {
    _left = left;
    _top = top;
    _right = right;
}

void PdfWriter::add_page() {
    _require_intact("ajout d’une page");
    _flush();
    _page = HPDF_AddPage(_doc);
    _check_handle(_page, "ajout d’une page");
    _check(HPDF_Page_SetWidth(_page, static_cast<HPDF_REAL>(pt(PAGE_WIDTH))), "format de la page");
    _check(HPDF_Page_SetHeight(_page, static_cast<HPDF_REAL>(pt(PAGE_HEIGHT))), "format de la page");
    _in_millimetres = false;
    _page_fill[0] = _page_fill[1] = _page_fill[2] = 0.0; // a new page paints in black
    _page_font = nullptr;                                // and has no font yet
    _page_font_size = 0.0;
    _x = _left;
    _y = _top;
}

HPDF_Font PdfWriter::_font_for(FontStyle style) {
    HPDF_Font& font = style == FontStyle::Bold ? _bold : _regular;
    if (!font) {
        font =
            HPDF_GetFont(_doc, style == FontStyle::Bold ? "Helvetica-Bold" : "Helvetica", "WinAnsiEncoding");
        _check_handle(font, "chargement de la police");
        // Measured once per byte here rather than by the library at every cell.
        std::array<int, 256>& widths = style == FontStyle::Bold ? _bold_widths : _regular_widths;
        for (int byte = 1; byte < 256; ++byte) {
            const HPDF_BYTE one = static_cast<HPDF_BYTE>(byte);
            widths[static_cast<std::size_t>(byte)] =
                static_cast<int>(HPDF_Font_TextWidth(font, &one, 1).width);
        }
        _check(HPDF_OK, "mesure du texte");
    }
    return font;
}

void PdfWriter::set_font(FontStyle style, double size) {
    _require_intact("choix de la police");
    // The font reaches the page only with the texts; refuse now what the library would refuse then.
    if (!(size > 0 && size <= HPDF_MAX_FONTSIZE)) {
        _errors.error = HPDF_PAGE_INVALID_FONT_SIZE;
        _fail("choix de la police");
    }
    _font = _font_for(style);
    _font_size = size;
}

void PdfWriter::set_fill_color(int red, int green, int blue) {
    _fill[0] = red / 255.0;
    _fill[1] = green / 255.0;
    _fill[2] = blue / 255.0;
}

void PdfWriter::_apply_fill(double red, double green, double blue) {
    if (_page_fill[0] == red && _page_fill[1] == green && _page_fill[2] == blue)
        return;
    _check(HPDF_Page_SetRGBFill(_page, static_cast<HPDF_REAL>(red), static_cast<HPDF_REAL>(green),
                                static_cast<HPDF_REAL>(blue)),
           "couleur de remplissage");
    _page_fill[0] = red;
    _page_fill[1] = green;
    _page_fill[2] = blue;
}

void PdfWriter::Box::unite(const Box& other) {
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

void PdfWriter::_paint_path() {
    const HPDF_STATUS painted = _path_paint == Paint::FillStroke ? HPDF_Page_FillStroke(_page)
                                : _path_paint == Paint::Fill     ? HPDF_Page_Fill(_page)
                                                                 : HPDF_Page_Stroke(_page);
    _path_open = false;
    _check(painted, "dessin d’une cellule");
}

// Rectangles go out in millimetres, texts in points: a saved graphics state holds the scaling
// while rectangles are drawn, and its end brings back the points and the fill colour of before.
void PdfWriter::_draw_in_millimetres(bool on) {
    if (on == _in_millimetres)
        return;
    if (on) {
        _check(HPDF_Page_GSave(_page), "unité de la page");
        const auto scale = static_cast<HPDF_REAL>(POINTS_PER_MM);
        _check(HPDF_Page_Concat(_page, scale, 0, 0, scale, 0, 0), "unité de la page");
        _check(HPDF_Page_SetLineWidth(_page, static_cast<HPDF_REAL>(LINE_WIDTH)), "épaisseur des traits");
        std::copy(std::begin(_page_fill), std::end(_page_fill), std::begin(_points_fill));
    } else {
        _check(HPDF_Page_GRestore(_page), "unité de la page");
        std::copy(std::begin(_points_fill), std::end(_points_fill), std::begin(_page_fill));
    }
    _in_millimetres = on;
}

// Paints what waits: the open path, then every pending text in one text object.
void PdfWriter::_flush() {
    if (!_page)
        return;
    if (_path_open)
        _paint_path();
    _draw_in_millimetres(false);
    if (!_texts.empty()) {
        _apply_fill(0.0, 0.0, 0.0);
        _check(HPDF_Page_BeginText(_page), "écriture du texte");
        _show_texts();
        _check(HPDF_Page_EndText(_page), "écriture du texte");
    }
    _texts.clear();
    _text_bytes.resize(0);
    _line_start = 0;
    _settled_any = false;
}

// Texts go out in the order they were drawn, which is reading order: the title lines, then each
// row of the table cell by cell, left to right. A reader's selection and a text extractor take
// them in that order, and since each cell is a text of its own at its own place, they keep two
// cells apart by a space or a line break. Texts are all black, so nothing else is to be set.
void PdfWriter::_show_texts() {
    // Moves are relative to where the previous text starts; counted in whole hundredths, they
    // neither drift nor print longer than they need.
    qint64 line_x = 0;
    qint64 line_y = 0;
    for (const PendingText& text : _texts) {
        if (text.font != _page_font || text.size != _page_font_size) {
            _check(HPDF_Page_SetFontAndSize(_page, text.font, static_cast<HPDF_REAL>(text.size)),
                   "choix de la police");
            _page_font = text.font;
            _page_font_size = text.size;
        }
        const qint64 dx = printable(text.x - line_x, PER_POINT);
        const qint64 dy = printable(text.y - line_y, PER_POINT);
        _check(HPDF_Page_MoveTextPos(_page, real(dx, PER_POINT), real(dy, PER_POINT)), "écriture du texte");
        line_x += dx;
        line_y += dy;
        _check(HPDF_Page_ShowText(_page, _text_bytes.constData() + text.offset), "écriture du texte");
    }
}

bool PdfWriter::_covers_pending_text(const Box& box) const {
    const std::size_t first = _settled_any && _settled.overlaps(box) ? 0 : _line_start;
    for (std::size_t i = first; i < _texts.size(); ++i)
        if (_texts[i].ink.overlaps(box))
            return true;
    return false;
}

void PdfWriter::_settle_line() {
    for (std::size_t i = _line_start; i < _texts.size(); ++i) {
        if (_settled_any) {
            _settled.unite(_texts[i].ink);
        } else {
            _settled = _texts[i].ink;
            _settled_any = true;
        }
    }
    _line_start = _texts.size();
}

int PdfWriter::_text_units(HPDF_Font font, const char* bytes, qsizetype length) {
    const std::array<int, 256>& widths = font == _bold ? _bold_widths : _regular_widths;
    int units = 0;
    for (qsizetype i = 0; i < length; ++i)
        units += widths[static_cast<unsigned char>(bytes[i])];
    return units;
}

void PdfWriter::cell(double width, double height, const QString& text, Border border, Align align, bool fill,
                     Move move) {
    _require_page("dessin d’une cellule");
    if (_auto_page_break && _y + height > PAGE_HEIGHT - AUTO_BREAK_MARGIN) {
        const double x = _x;
        add_page();
        _x = x;
    }
    if (width == 0)
        width = PAGE_WIDTH - _right - _x;

    if (fill || border == Border::All) {
        const Paint paint = fill && border == Border::All ? Paint::FillStroke
                            : fill                        ? Paint::Fill
                                                          : Paint::Stroke;
        const double pad = border == Border::All ? LINE_WIDTH / 2 : 0.0;
        // A text drawn before must stay under this rectangle, as it would have been painted first.
        if (_covers_pending_text({_x - pad, _y - pad, _x + width + pad, _y + height + pad}))
            _flush();
        const bool same_fill =
            _path_fill[0] == _fill[0] && _path_fill[1] == _fill[1] && _path_fill[2] == _fill[2];
        if (_path_open && (paint != _path_paint || (paint != Paint::Stroke && !same_fill)))
            _paint_path();
        if (!_path_open) {
            _draw_in_millimetres(true);
            if (paint != Paint::Stroke)
                _apply_fill(_fill[0], _fill[1], _fill[2]);
            _path_paint = paint;
            std::copy(std::begin(_fill), std::end(_fill), std::begin(_path_fill));
            _path_open = true;
        }
        const auto edge = [](double mm) { return printable(units(mm, PER_MM), PER_MM); };
        const qint64 left = edge(_x), right = edge(_x + width);
        const qint64 bottom = edge(PAGE_HEIGHT - _y - height), top = edge(PAGE_HEIGHT - _y);
        _check(HPDF_Page_Rectangle(_page, real(left, PER_MM), real(bottom, PER_MM),
                                   real(right - left, PER_MM), real(top - bottom, PER_MM)),
               "dessin d’une cellule");
    }

    if (!text.isEmpty()) {
        if (!_font)
            throw app::UserError(
                QStringLiteral("Aucune police n’est choisie pour le texte du document PDF."));
        // Latin-1 straight into the page's text buffer; what Latin-1 cannot hold prints as "?".
        const qsizetype offset = _text_bytes.size();
        _text_bytes.resize(offset + text.size() + 1);
        char* bytes = _text_bytes.data() + offset;
        qsizetype length = 0;
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            bytes[length++] = unit <= 0xFF ? static_cast<char>(unit) : '?';
        }
        bytes[length] = '\0';
        // The library stops at a NUL byte; so does the measure.
        const qsizetype shown = static_cast<qsizetype>(std::strlen(bytes));
        const double text_width = _text_units(_font, bytes, shown) * _font_size / 1000.0 / POINTS_PER_MM;
        double dx = TEXT_INSET;
        if (align == Align::Right)
            dx = width - TEXT_INSET - text_width;
        else if (align == Align::Centre)
            dx = (width - text_width) / 2;
        const double baseline = _y + height / 2 + BASELINE_FACTOR * _font_size / POINTS_PER_MM;
        const double left = _x + dx;
        const double em = _font_size / POINTS_PER_MM;
        const HPDF_Box glyphs = HPDF_Font_GetBBox(_font);
        const double overhang = std::max(0.0, -glyphs.left / 1000.0) * em;
        _texts.push_back({offset, _font, _font_size, units(pt(left), PER_POINT),
                          units(pt(PAGE_HEIGHT - baseline), PER_POINT),
                          Box{left - overhang, baseline - glyphs.top / 1000.0 * em,
                              left + text_width + overhang, baseline - glyphs.bottom / 1000.0 * em}});
    }

    if (move == Move::NextLine) {
        _x = _left;
        _y += height;
        _settle_line();
    } else {
        _x += width;
    }
}

void PdfWriter::line_feed(double height) {
    _x = _left;
    _y += height;
    _settle_line();
}

namespace {

// `reason` is the system's own; without one the message still says what failed.
[[noreturn]] void _write_failed(const QString& path, const QString& reason) {
    throw app::UserError(
        QStringLiteral("Impossible d’écrire le rapport PDF « %1 » : %2")
            .arg(QDir::toNativeSeparators(path),
                 reason.isEmpty() ? QStringLiteral("l’écriture du fichier a échoué.") : reason));
}

// The library writes through the C runtime and keeps nothing of the system's reason when a
// write fails: its own detail is ferror()'s flag for a write and errno for an open, and through
// a deflated stream its deflate error hides even the file error. The reason is read from the C
// runtime instead, which records it where the failing call fails.
void _clear_system_error() {
#if defined(Q_OS_WIN)
    clear_crt_error_win();
#else
    errno = 0;
#endif
}

// Empty when no call failed since the record was cleared.
QString _system_error_text() {
#if defined(Q_OS_WIN)
    return QString::fromStdString(crt_error_text_win());
#else
    return errno != 0 ? qt_error_string(errno) : QString();
#endif
}

bool _is_write_failure(HPDF_STATUS error, HPDF_STATUS detail) {
    return error == HPDF_FILE_OPEN_ERROR || error == HPDF_FILE_IO_ERROR ||
           (error == HPDF_ZLIB_ERROR && detail == HPDF_FILE_IO_ERROR);
}

// Whether a finished file ends with the trailer: the library does not check its last flush.
bool _ends_complete(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16 || !file.seek(file.size() - 16))
        return false;
    return file.read(16).contains("%%EOF");
}

// Puts `from` in place of `to` in one step, replacing what was there.
QString _replace_file(const QString& from, const QString& to) {
#if defined(Q_OS_WIN)
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return qt_error_string(static_cast<int>(GetLastError()));
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    return qt_error_string(errno);
#endif
}

} // namespace

void PdfWriter::output(const QString& path) {
    _require_intact("enregistrement");
    _flush();

    // Beside the target, so that it can take the target's place in one step. Only the name is
    // kept: a QTemporaryFile holds its handle open until it is destroyed, and Windows refuses to
    // move a file that is still open.
    QString temporary_name;
    {
        QTemporaryFile temporary(QFileInfo(path).absolutePath() + QStringLiteral("/.rapport-XXXXXX.pdf.tmp"));
        if (!temporary.open())
            _write_failed(path, temporary.errorString());
        temporary.setAutoRemove(false);
        temporary_name = temporary.fileName();
    }
    auto remove_temporary = qScopeGuard([&] { QFile::remove(temporary_name); });
    // The library opens files by an 8-bit name; a name the system's code page cannot spell (on
    // Windows) goes through memory instead.
    const QByteArray native = QFile::encodeName(temporary_name);
    if (QFile::decodeName(native) != temporary_name) {
        _output_through_memory(path);
        return;
    }

    HPDF_STATUS status = HPDF_OK;
    QString reason;
    {
#if defined(__GLIBC__)
        // Each page is deflated with a fresh zlib state of some 256 KiB, freed again at once;
        // glibc would hand that back to the kernel and fault it in anew for every page.
        const HeapTrimHold hold;
#endif
        _clear_system_error();
        // Straight to the disk: the finished file is never held in memory.
        status = HPDF_SaveToFile(_doc, native.constData());
        // Read at once. The library stops at the first failed call and on its way out only
        // closes the file and frees memory, which leave the record alone unless the close fails
        // too, for a reason of its own; the error handler hears of the failure only then, at the
        // very end. The close's last flush, which the library never checks, leaves its reason
        // here as well.
        reason = _system_error_text();
    }
    if (_is_write_failure(_errors.error, _errors.detail)) {
        HPDF_ResetError(_doc);
        _errors = {};
        _write_failed(path, reason);
    }
    _check(status, "mise en forme du fichier");
    if (!_ends_complete(temporary_name))
        _write_failed(path, reason);
#if !defined(Q_OS_WIN)
    // A temporary file is private to its owner; the report gets what the file it replaces had,
    // or what a new file usually gets.
    const QFileDevice::Permissions permissions = QFileInfo::exists(path)
                                                     ? QFile::permissions(path)
                                                     : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(temporary_name, permissions);
#endif
    const QString refused = _replace_file(temporary_name, path);
    if (!refused.isEmpty())
        _write_failed(path, refused);
    remove_temporary.dismiss();
}

void PdfWriter::_output_through_memory(const QString& path) {
    {
#if defined(__GLIBC__)
        const HeapTrimHold hold;
#endif
        _check(HPDF_SaveToStream(_doc), "mise en forme du fichier");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        _write_failed(path, file.errorString());
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        HPDF_UINT32 size = static_cast<HPDF_UINT32>(buffer.size());
        const HPDF_STATUS status =
            HPDF_ReadFromStream(_doc, reinterpret_cast<HPDF_BYTE*>(buffer.data()), &size);
        const bool at_end = status == HPDF_STREAM_EOF;
        if (at_end) {
            // The end of the stream is reported like an error; it is none.
            HPDF_ResetError(_doc);
            _errors = {};
        } else {
            _check(status, "lecture du fichier produit");
        }
        // A write the system cuts short (a full disk) is no error to Qt: only writing the rest
        // brings the system's reason.
        for (qint64 written = 0; written < static_cast<qint64>(size);) {
            const qint64 now = file.write(buffer.constData() + written, static_cast<qint64>(size) - written);
            if (now <= 0) {
                const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QString();
                file.cancelWriting();
                _write_failed(path, reason);
            }
            written += now;
        }
        if (at_end)
            break;
    }
    if (!file.commit())
        _write_failed(path, file.errorString());
}

} // namespace report
