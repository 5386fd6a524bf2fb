#pragma once

#include <QPushButton>
#include <QString>

class QEnterEvent;
class QEvent;
class QKeyEvent;

namespace widgets {

// The flat push button of the whole interface: its background switches to the hover colour
// while the pointer is over it, and a disabled button is always grey. Enter presses it while it
// has the focus, as Space does; it is never a default button.
class AnimatedButton : public QPushButton {
    Q_OBJECT

public:
    // Colours are "#RRGGBB"; an empty (or null) border means no border.
    AnimatedButton(const QString& text, const QString& base, const QString& hover,
                   const QString& text_color = QStringLiteral("#FFFFFF"), const QString& border = QString(),
                   QWidget* parent = nullptr);

    // Rebuilds the style sheet with `color` as background.
    void _apply(const QString& color);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString _base;
    QString _hover;
    QString _text_color;
    QString _border;
};

} // namespace widgets
