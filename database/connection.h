#pragma once

#include "app/records.h"
#include "database/odbc.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace database {

inline constexpr int DEFAULT_LOGIN_TIMEOUT = 8;

inline const QString DRIVER_18 = QStringLiteral("ODBC Driver 18 for SQL Server");
inline const QString DRIVER_17 = QStringLiteral("ODBC Driver 17 for SQL Server");

// The Driver 18 string, then the Driver 17 string; every value in the ODBC brace form.
QStringList build_connection_strings(const QString& server, const QString& database, const QString& user,
                                     const QString& password);

// The first connection that opens, trying the strings in order; otherwise the last attempt's
// error unchanged, or app::UserError "Connexion ODBC impossible." for an empty list.
Connection connect_any(const QStringList& connection_strings, int timeout = DEFAULT_LOGIN_TIMEOUT);

// The online user databases of the server (connects to its "master" database itself).
QStringList list_databases(const QString& server, const QString& user, const QString& password);

// The journals of an accounting database, by code; falls back on the codes found in the
// entries and journal months when F_JOURNAUX cannot be read.
QList<app::Journal> list_journals(Connection& connection);

// The statements, and the reading of a listing from an open connection, for list_databases.
extern const QString LIST_DATABASES_STATEMENT;
extern const QString JOURNAL_STATEMENT;
extern const QString JOURNAL_FALLBACK_STATEMENT;
QStringList _list_databases(Connection& connection);

} // namespace database
