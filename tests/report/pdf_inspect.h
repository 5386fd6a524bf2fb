#pragma once

#include <QColor>
#include <QList>
#include <QString>

// Reading a written report back: the words as poppler lays them out, and the drawing
// operations of each page's content stream (inflated when deflated). Every measure is in millimetres
// from the page's top-left corner.
namespace pdf_inspect {

struct Word {
    QString text;
    double x_min, y_min, x_max, y_max;
};

struct Page {
    QList<Word> words; // pdftotext -bbox-layout
};

struct Rect {
    double x, top, width, height;
    QColor fill;   // the fill colour in force when the rectangle was painted
    QString paint; // B (fill and stroke), f (fill), S (stroke)
    double line_width;
    int order; // of painting on its page, shared with the texts
};

struct Text {
    QString text;
    QString font; // base font name
    double size;  // points
    double x, baseline;
    QColor fill; // the colour it is painted in
    int order;
};

struct Content {
    QList<Rect> rects;
    QList<Text> texts;
    bool deflated = false; // the stream was stored compressed
};

// Fails the calling test (QVERIFY inside) through an empty result when the tool fails.
QList<Page> read_words(const QString& pdf);
QList<Content> read_content(const QString& pdf);
// The text of every page in the order the pages write it (`pdftotext -raw`), one entry a page.
QStringList raw_text(const QString& pdf);
// The output of `pdffonts`.
QString fonts(const QString& pdf);

// The words whose vertical middle lies inside [top, top + height), left to right.
QList<Word> words_between(const Page& page, double top, double height);
QString joined(const QList<Word>& words);

} // namespace pdf_inspect
