#pragma once

#include <QString>

namespace app {

inline const QString HEADER_BG = QStringLiteral("#1E3A8A");
inline const QString BLUE = QStringLiteral("#2563EB");
inline const QString BLUE_DARK = QStringLiteral("#1D4ED8");
inline const QString BLUE_HOVER = QStringLiteral("#1E40AF");
inline const QString PAGE_BG = QStringLiteral("#F5F7FB");
inline const QString CARD_BG = QStringLiteral("#FFFFFF");
inline const QString TEXT = QStringLiteral("#111827");
inline const QString MUTED = QStringLiteral("#334155");
inline const QString BORDER = QStringLiteral("#CBD5E1");
inline const QString SUCCESS = QStringLiteral("#15803D");
inline const QString DANGER = QStringLiteral("#B42318");
inline const QString WARNING = QStringLiteral("#B45309");

// The application style sheet, set on the main window and inherited by its dialogs.
extern const QString GLOBAL_STYLE;

} // namespace app
