/*
 * Assembles the application's one style sheet at start-up from the palette constants in theme.h.
 * make_global_style fills each rule's %1, %2 and %3 placeholders with QString::arg, several in one
 * call where a rule takes more than one colour. It then joins the 25 rules, in array order, into
 * GLOBAL_STYLE. Some rules select by class and others by object name, such as QFrame#TitleBand and
 * #Card, so those frames take their look only once their objectName is set to the matching text.
 */
#include "app/theme.h"

namespace app {

namespace {

// The first rule paints every QWidget, QLabel included, with the page colour; the QLabel rule
// after it makes labels transparent, so a label on a title band or card shows that frame's colour.
// Focused fields give up 1px of padding for the wider border so their size stays the same: 1 + 7 =
// 2 + 6 vertically and 1 + 11 = 2 + 10 horizontally. Every tab likewise keeps a 3px transparent
// bottom border that the selected tab only colours, so the text does not move on selection.
QString make_global_style() {
    // One rule a line, in the cascade order the look depends on.
    const QString rules[] = {
        QStringLiteral("QMainWindow, QWidget { background: %1; color: %2; font-family: \"Segoe UI\"; "
                       "font-size: 10pt; }")
            .arg(PAGE_BG, TEXT),
        QStringLiteral("QLabel { background: transparent; }"),
        QStringLiteral("QFrame#TitleBand { background: %1; border-radius: 9px; }").arg(HEADER_BG),
        QStringLiteral("QFrame#Card { background: %1; border: 1px solid #E2E8F0; border-radius: 7px; }")
            .arg(CARD_BG),
        QStringLiteral("QFrame#InfoBox { background: #EFF6FF; border: 1px solid #BFDBFE; border-radius: 6px; }"),
        QStringLiteral(
            "QFrame#WarningBox { background: #FFF7ED; border: 1px solid #FED7AA; border-radius: 6px; }"),
        QStringLiteral("QFrame#StatusBar { background: %1; border: 0px; border-top: 1px solid #D8E0EC; }")
            .arg(PAGE_BG),
        QStringLiteral("QLineEdit, QComboBox, QPlainTextEdit { background: #FFFFFF; color: %1; "
                       "border: 1px solid %2; border-radius: 5px; min-height: 33px; padding: 7px 11px; "
                       "font-weight: 500; selection-background-color: %3; selection-color: white; }")
            .arg(TEXT, BORDER, BLUE),
        QStringLiteral("QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus { border: 2px solid %1; "
                       "padding: 6px 10px; }")
            .arg(BLUE),
        QStringLiteral("QComboBox::drop-down { border: 0px; width: 34px; }"),
        QStringLiteral("QComboBox QAbstractItemView { background: #FFFFFF; color: %1; border: 1px solid %2; "
                       "selection-background-color: #DCE9FF; selection-color: %3; outline: none; "
                       "padding: 4px; font-size: 10pt; font-weight: 500; }")
            .arg(TEXT, BORDER, TEXT),
        QStringLiteral("QListWidget { background: #FFFFFF; color: %1; border: 1px solid %2; "
                       "border-radius: 6px; outline: none; padding: 4px; }")
            .arg(TEXT, BORDER),
        QStringLiteral("QListWidget::item { padding: 8px 10px; border-radius: 4px; }"),
        QStringLiteral("QListWidget::item:hover { background: #EEF3FB; }"),
        QStringLiteral("QListWidget::item:selected { background: #DCE9FF; color: %1; }").arg(TEXT),
        QStringLiteral("QTabWidget::pane { border: 0px; background: transparent; top: -1px; }"),
        QStringLiteral("QTabBar::tab { background: transparent; color: %1; border: 0px; "
                       "border-bottom: 3px solid transparent; padding: 10px 16px 9px 16px; "
                       "margin-right: 5px; font-weight: 700; }")
            .arg(MUTED),
        QStringLiteral("QTabBar::tab:selected { color: %1; border-bottom: 3px solid %2; }").arg(BLUE_DARK, BLUE),
        QStringLiteral("QTabBar::tab:hover:!selected { background: #EEF3FB; color: %1; border-radius: 5px; }")
            .arg(BLUE_DARK),
        QStringLiteral("QCheckBox { color: %1; spacing: 8px; }").arg(TEXT),
        QStringLiteral("QCheckBox::indicator { width: 18px; height: 18px; border-radius: 4px; "
                       "border: 2px solid %1; background: white; }")
            .arg(MUTED),
        QStringLiteral("QCheckBox::indicator:checked { border: 2px solid %1; background: %2; }")
            .arg(BLUE_DARK, BLUE_DARK),
        QStringLiteral("QMessageBox { background: white; }"),
        QStringLiteral("QMessageBox QPushButton { min-width: 95px; min-height: 30px; background: %1; "
                       "color: white; border: 0px; border-radius: 7px; padding: 5px 14px; "
                       "font-weight: 600; }")
            .arg(BLUE),
        QStringLiteral("QMessageBox QPushButton:hover { background: %1; }").arg(BLUE_DARK),
    };
    QString style;
    for (const QString& rule : rules)
        style += rule + QLatin1Char('\n');
    return style;
}

} // namespace

// Initialized when the program starts; the palette constants are defined in the header included
// above this definition, so they are initialized before it.
const QString GLOBAL_STYLE = make_global_style();

} // namespace app
