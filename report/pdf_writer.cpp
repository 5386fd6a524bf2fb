#include "report/pdf_writer.h"

#include "app/errors.h"

#include <QDir>
#include <QSaveFile>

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
        _check(HPDF_SetCompressionMode(_doc, HPDF_COMP_NONE), "création du document");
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
    _page = HPDF_AddPage(_doc);
    _check_handle(_page, "ajout d’une page");
    _check(HPDF_Page_SetWidth(_page, static_cast<HPDF_REAL>(pt(PAGE_WIDTH))), "format de la page");
    _check(HPDF_Page_SetHeight(_page, static_cast<HPDF_REAL>(pt(PAGE_HEIGHT))), "format de la page");
    _check(HPDF_Page_SetLineWidth(_page, static_cast<HPDF_REAL>(pt(LINE_WIDTH))), "épaisseur des traits");
    _page_fill[0] = _page_fill[1] = _page_fill[2] = 0.0; // a new page paints in black
    if (_font)
        _check(HPDF_Page_SetFontAndSize(_page, _font, static_cast<HPDF_REAL>(_font_size)),
               "choix de la police");
    _x = _left;
    _y = _top;
}

HPDF_Font PdfWriter::_font_for(FontStyle style) {
    HPDF_Font& font = style == FontStyle::Bold ? _bold : _regular;
    if (!font) {
        font =
            HPDF_GetFont(_doc, style == FontStyle::Bold ? "Helvetica-Bold" : "Helvetica", "WinAnsiEncoding");
        _check_handle(font, "chargement de la police");
    }
    return font;
}

void PdfWriter::set_font(FontStyle style, double size) {
    _require_intact("choix de la police");
    _font = _font_for(style);
    _font_size = size;
    if (_page)
        _check(HPDF_Page_SetFontAndSize(_page, _font, static_cast<HPDF_REAL>(_font_size)),
               "choix de la police");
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
        if (fill)
            _apply_fill(_fill[0], _fill[1], _fill[2]);
        _check(HPDF_Page_Rectangle(_page, static_cast<HPDF_REAL>(pt(_x)),
                                   static_cast<HPDF_REAL>(pt(PAGE_HEIGHT - _y - height)),
                                   static_cast<HPDF_REAL>(pt(width)), static_cast<HPDF_REAL>(pt(height))),
               "dessin d’une cellule");
        const HPDF_STATUS painted = fill && border == Border::All ? HPDF_Page_FillStroke(_page)
                                    : fill                        ? HPDF_Page_Fill(_page)
                                                                  : HPDF_Page_Stroke(_page);
        _check(painted, "dessin d’une cellule");
    }

    if (!text.isEmpty()) {
        if (!_font)
            throw app::UserError(
                QStringLiteral("Aucune police n’est choisie pour le texte du document PDF."));
        const QByteArray bytes = text.toLatin1();
        const double text_width = HPDF_Page_TextWidth(_page, bytes.constData()) / POINTS_PER_MM;
        _check(HPDF_OK, "mesure du texte");
        double dx = TEXT_INSET;
        if (align == Align::Right)
            dx = width - TEXT_INSET - text_width;
        else if (align == Align::Centre)
            dx = (width - text_width) / 2;
        const double baseline = _y + height / 2 + BASELINE_FACTOR * _font_size / POINTS_PER_MM;
        _apply_fill(0.0, 0.0, 0.0);
        _check(HPDF_Page_BeginText(_page), "écriture du texte");
        _check(HPDF_Page_TextOut(_page, static_cast<HPDF_REAL>(pt(_x + dx)),
                                 static_cast<HPDF_REAL>(pt(PAGE_HEIGHT - baseline)), bytes.constData()),
               "écriture du texte");
        _check(HPDF_Page_EndText(_page), "écriture du texte");
    }

    if (move == Move::NextLine) {
        _x = _left;
        _y += height;
    } else {
        _x += width;
    }
}

void PdfWriter::line_feed(double height) {
    _x = _left;
    _y += height;
}

void PdfWriter::output(const QString& path) {
    _require_intact("enregistrement");
    _check(HPDF_SaveToStream(_doc), "mise en forme du fichier");

    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw app::UserError(
            QStringLiteral("Impossible d’écrire le rapport PDF « %1 » : %2").arg(shown, file.errorString()));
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
        if (size > 0 && file.write(buffer.constData(), size) != static_cast<qint64>(size)) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throw app::UserError(
                QStringLiteral("Impossible d’écrire le rapport PDF « %1 » : %2").arg(shown, reason));
        }
        if (at_end)
            break;
    }
    if (!file.commit())
        throw app::UserError(
            QStringLiteral("Impossible d’écrire le rapport PDF « %1 » : %2").arg(shown, file.errorString()));
}

} // namespace report
