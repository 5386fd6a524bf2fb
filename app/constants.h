/*
 * Declares the program's name, version, terms identifiers and duplicate-field tables for the whole
 * program. The inline constants are defined here, and the extern ones are defined in
 * app/constants.cpp.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace app {

inline const QString APP_NAME = QStringLiteral("Quelm Connect");
inline const QString APP_SUBTITLE =
    QStringLiteral("Contrôle des doublons des factures fournisseurs (Comptabilité Sage 100)");
inline const QString APP_VERSION = QStringLiteral("2.0.7");

// Application name and main-window title.
QString application_title();

// Maker's identity: chosen when the program is built.
extern const QString WEBSITE_URL;
extern const QString WEBSITE_HOST;
extern const QString CONTACT_EMAIL;

inline const QString TERMS_VERSION = QStringLiteral("1.0");
inline const QString TERMS_EFFECTIVE_DATE = QStringLiteral("03.07.2026");
// Built from the two constants just above it. They come earlier in this header, so they are
// constructed first.
inline const QString TERMS_IDENTIFIER = TERMS_VERSION + QStringLiteral(" — ") + TERMS_EFFECTIVE_DATE;
extern const QString TERMS_TEXT;

using DuplicateField = QPair<QString, QString>; // (code, label)
extern const QList<DuplicateField> DUPLICATE_FIELDS;
// Keyed by the codes of DUPLICATE_FIELDS, with their labels as values.
extern const QHash<QString, QString> DUPLICATE_FIELD_LABELS;

inline const QString MANUAL_INSTANCE_DATA = QStringLiteral("__QUELM_CONNECT_MANUAL_SQL_INSTANCE__");

} // namespace app
