#include "widgets/own_style.h"

#include <QFont>
#include <QString>
#include <QWidget>

namespace widgets {

namespace {

void add_own_declarations(QWidget* widget, const QString& declarations) {
    const QString sheet = widget->styleSheet().trimmed();
    if (!sheet.isEmpty() && !sheet.contains(u'{')) {
        // Bare declarations (a label's colour) apply to the widget: more of them join in.
        widget->setStyleSheet(sheet + (sheet.endsWith(u';') ? QStringLiteral(" ") : QStringLiteral("; ")) +
                              declarations);
        return;
    }
    // Otherwise one more rule, whose class selector matches this widget's own class only, so that
    // its children (a text view's viewport, a field row's line edit) keep their looks.
    const QString selector = u'.' + QString::fromLatin1(widget->metaObject()->className())
                                        .replace(QStringLiteral("::"), QStringLiteral("--"));
    widget->setStyleSheet(sheet + (sheet.isEmpty() ? QString() : QStringLiteral(" ")) + selector +
                          QStringLiteral(" { ") + declarations + QStringLiteral(" }"));
}

} // namespace

void set_shown_font(QWidget* widget, const QFont& font) {
    widget->setFont(font);
    add_own_declarations(widget, QStringLiteral("font-size: %1pt; font-weight: %2;")
                                     .arg(font.pointSize())
                                     .arg(static_cast<int>(font.weight())));
}

void show_parent_background(QWidget* widget) {
    add_own_declarations(widget, QStringLiteral("background: transparent;"));
}

} // namespace widgets
