#include "widgets/animated_button.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>

namespace widgets {

AnimatedButton::AnimatedButton(const QString& text, const QString& base, const QString& hover,
                               const QString& text_color, const QString& border, QWidget* parent)
    : QPushButton(text, parent), _base(base), _hover(hover), _text_color(text_color), _border(border) {
    // In a dialog Qt would make the first such button the default one, and Enter in a search
    // field, a list or a check box would then press it: the choosers' and the terms dialog's
    // first button is the one that cancels. Enter on the button itself is keyPressEvent's.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(42);
    setFont(QFont(QStringLiteral("Segoe UI"), 10, QFont::DemiBold));
    _apply(_base);
}

void AnimatedButton::_apply(const QString& color) {
    const QString border_part = _border.isEmpty() ? QStringLiteral("border: 0px;")
                                                  : QStringLiteral("border: 1px solid ") + _border + u';';
    setStyleSheet(QStringLiteral("QPushButton { background: ") + color + QStringLiteral("; color: ") +
                  _text_color + QStringLiteral("; ") + border_part +
                  QStringLiteral(" border-radius: 7px; padding: 9px 18px; }"
                                 "QPushButton:disabled { background:#CBD5E1; color:#64748B; border:0px; }"));
}

void AnimatedButton::enterEvent(QEnterEvent* event) {
    _apply(_hover);
    QPushButton::enterEvent(event);
}

void AnimatedButton::leaveEvent(QEvent* event) {
    _apply(_base);
    QPushButton::leaveEvent(event);
}

// QPushButton clicks on Enter only when it is the default or an auto-default button, which none
// of ours is. Windows presses the focused button, whichever it is, in dialogs and windows alike:
// a user who tabbed to "Annuler" and pressed Enter asked to cancel. Every other key, Space and
// Escape among them, goes on to QPushButton and, when it ignores it, to the dialog.
void AnimatedButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (enter && (modifiers == Qt::NoModifier || modifiers == Qt::KeypadModifier) && isEnabled()) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace widgets
