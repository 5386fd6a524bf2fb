#pragma once

#include "app/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace widget_tests {

// Stands in for the main window: it carries the application style sheet, which the dialogs
// inherit from their parent.
class StyledWindow : public QWidget {
public:
    StyledWindow() {
        setStyleSheet(app::GLOBAL_STYLE);
        resize(1100, 850);
        show();
    }
};

// Runs `dialog` with exec() and hands it to `drive` once its event loop runs. Should `drive` fail
// or leave the dialog open, a watchdog ends it with -1, so the test fails instead of hanging.
inline int exec_driven(QDialog& dialog, const std::function<void(QDialog*)>& drive) {
    QTimer::singleShot(0, &dialog, [&dialog, drive] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal != &dialog) {
            dialog.done(-1);
            return;
        }
        drive(modal);
    });
    QPointer<QDialog> guarded(&dialog);
    QTimer::singleShot(5000, &dialog, [guarded] {
        if (guarded && guarded->isVisible())
            guarded->done(-1);
    });
    return dialog.exec();
}

inline void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Clicks the box itself (its indicator), where a user would.
inline void click_check_box(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
}

inline QStringList item_texts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

inline QLabel* label_with_text(const QWidget* parent, const QString& text) {
    for (QLabel* label : parent->findChildren<QLabel*>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

template <typename Button = QPushButton>
Button* button_with_text(const QWidget* parent, const QString& text) {
    for (Button* button : parent->findChildren<Button*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The colour a widget is painted with at `point`, as a user would see it.
inline QColor painted_colour(QWidget* widget, QPoint point) {
    return widget->grab().toImage().pixelColor(point);
}

} // namespace widget_tests
