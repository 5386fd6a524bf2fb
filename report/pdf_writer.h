#pragma once

#include <QByteArray>
#include <QString>

#include <hpdf.h>

#include <array>
#include <vector>

namespace report {

// A small page-layout layer over libharu: one A4 landscape document measured in millimetres
// from the top-left corner, a current position, and cells drawn at that position. Text and
// borders are black, lines 0.2 mm, left- and right-aligned text is inset by 1 mm, every text is
// vertically centred in its cell and text wider than its cell runs over its edges. Texts are
// handed to the font as Latin-1.
//
// Every libharu failure becomes an app::UserError naming the libharu error codes, except a file
// that cannot be written, which is named with the system's reason; the document is unusable
// afterwards.
//
// Page contents are compressed. Rectangles sharing a paint and a colour go into one path, and
// texts wait for one text object at the end of the page, in the order they were drawn, so a
// table row costs a handful of operators instead of a dozen per cell and still reads row by row.
// A text is painted before a later rectangle only when that rectangle would cover it, so the
// page looks as if every cell had been painted in turn. Rectangles are drawn in millimetres.
// Until the document is written, libharu keeps every page's content uncompressed in 4 KiB
// blocks, so a short content stream is also less memory.
class PdfWriter {
public:
    enum class FontStyle { Regular, Bold };
    enum class Border { None, All };
    enum class Align { Left, Centre, Right };
    enum class Move { Right, NextLine };

    // A4 landscape, millimetres, no page yet.
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // On at first: a cell that would reach below 20 mm from the bottom edge starts a new page.
    void set_auto_page_break(bool on);
    void set_margins(double left, double top, double right);
    void add_page();
    // Helvetica, sizes in points.
    void set_font(FontStyle style, double size);
    void set_fill_color(int red, int green, int blue);
    // Width 0 runs to the right margin.
    void cell(double width, double height, const QString& text, Border border, Align align, bool fill,
              Move move);
    void line_feed(double height);
    // Millimetres from the top edge of the page.
    double get_y() const { return _y; }
    // The whole document, written to `path` in one piece: a failed write leaves no file and
    // keeps what was there.
    void output(const QString& path);

    static constexpr double PAGE_WIDTH = 297.0;
    static constexpr double PAGE_HEIGHT = 210.0;

private:
    struct ErrorState {
        HPDF_STATUS error = HPDF_OK;
        HPDF_STATUS detail = 0;
    };
    static void _on_error(HPDF_STATUS error, HPDF_STATUS detail, void* user_data);
    void _check(HPDF_STATUS status, const char* operation);
    void _check_handle(const void* handle, const char* operation);
    [[noreturn]] void _fail(const char* operation);
    void _require_intact(const char* operation) const;
    void _require_page(const char* operation) const;
    HPDF_Font _font_for(FontStyle style);
    void _apply_fill(double red, double green, double blue);

    // A rectangle or a text's ink, millimetres from the top-left corner.
    struct Box {
        double left, top, right, bottom;
        bool overlaps(const Box& other) const {
            return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
        }
        void unite(const Box& other);
    };
    enum class Paint { Stroke, Fill, FillStroke };
    struct PendingText {
        qsizetype offset; // of its NUL-terminated bytes in _text_bytes
        HPDF_Font font;
        double size; // points
        qint64 x, y; // hundredths of a point from the bottom-left corner: the baseline's start
        Box ink;
    };
    void _paint_path();
    void _draw_in_millimetres(bool on);
    void _flush();
    void _show_texts();
    bool _covers_pending_text(const Box& box) const;
    void _settle_line();
    void _output_through_memory(const QString& path);
    int _text_units(HPDF_Font font, const char* bytes, qsizetype length);

    ErrorState _errors;
    bool _failed = false;
    HPDF_Doc _doc = nullptr;
    HPDF_Page _page = nullptr;
    HPDF_Font _regular = nullptr;
    HPDF_Font _bold = nullptr;
    HPDF_Font _font = nullptr;
    double _font_size = 12.0; // points
    double _fill[3] = {1.0, 1.0, 1.0};
    double _page_fill[3] = {-1.0, -1.0, -1.0}; // what the page's graphics state holds
    bool _in_millimetres = false;              // rectangles' scaling in force
    double _points_fill[3] = {0.0, 0.0, 0.0};  // the fill that ending the scaling brings back
    HPDF_Font _page_font = nullptr;            // likewise, for the text state
    double _page_font_size = 0.0;

    // The open path: its rectangles are all painted alike, in one colour.
    bool _path_open = false;
    Paint _path_paint = Paint::Stroke;
    double _path_fill[3] = {0.0, 0.0, 0.0};

    // Texts of this page not yet painted, in the order they were drawn. Those of lines already
    // left behind are only tested through the box around them all.
    QByteArray _text_bytes;
    std::vector<PendingText> _texts;
    std::size_t _line_start = 0;
    bool _settled_any = false;
    Box _settled{};

    // Glyph widths in thousandths of the font size, per Latin-1 byte, for the two fonts.
    std::array<int, 256> _regular_widths{};
    std::array<int, 256> _bold_widths{};
    bool _auto_page_break = true;
    double _left = 10.0;
    double _top = 10.0;
    double _right = 10.0;
    double _x = 10.0;
    double _y = 10.0;
};

} // namespace report
