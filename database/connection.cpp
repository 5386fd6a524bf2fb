/*
 * Builds SQL Server ODBC connection strings, opens the first one that works, and reads two
 * listings through an open connection. build_connection_strings gives one string per driver, 18
 * before 17, and connect_any tries them in that order. list_databases chains the two against the
 * master database. list_journals reads F_JOURNAUX and, when that statement throws, runs a fallback
 * on the same Statement.
 */
#include "database/connection.h"

#include "app/errors.h"

#include <optional>

namespace database {

// database_id > 4 leaves out SQL Server's four system databases, and only databases in the ONLINE
// state are listed.
const QString LIST_DATABASES_STATEMENT = QStringLiteral(
    "SELECT name FROM sys.databases WHERE database_id > 4 AND state_desc = 'ONLINE' ORDER BY name");

// A title that is NULL or blank comes out as '': '  ' trims to '', NULLIF turns it into NULL and
// COALESCE turns that back into ''.
const QString JOURNAL_STATEMENT =
    QStringLiteral("SELECT\n"
                   "LTRIM(RTRIM(JO_Num)) AS JO_Num,\n"
                   "COALESCE(NULLIF(LTRIM(RTRIM(JO_Intitule)), ''), '') AS JO_Intitule\n"
                   "FROM F_JOURNAUX\n"
                   "WHERE NULLIF(LTRIM(RTRIM(JO_Num)), '') IS NOT NULL\n"
                   "ORDER BY LTRIM(RTRIM(JO_Num))");

// UNION drops codes found in both tables; there is no title column, so the reader is called
// without titles.
const QString JOURNAL_FALLBACK_STATEMENT =
    QStringLiteral("SELECT JO_Num\n"
                   "FROM (\n"
                   "SELECT JO_Num FROM F_ECRITUREC\n"
                   "UNION\n"
                   "SELECT JO_Num FROM F_JMOUV\n"
                   ") AS journaux\n"
                   "WHERE JO_Num IS NOT NULL AND LTRIM(RTRIM(JO_Num)) <> ''\n"
                   "ORDER BY JO_Num");

namespace {

// The ODBC brace form keeps ";", "=" and braces inside one value.
QString braced(const QString& value) {
    // A closing brace is doubled: a}b becomes {a}}b}.
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

QString connection_string(const QString& driver, const QString& server, const QString& database,
                          const QString& user, const QString& password) {
    QString text = QStringLiteral("DRIVER={%1};").arg(driver);
    text += QStringLiteral("SERVER=") + braced(server) + QStringLiteral(";TrustServerCertificate=yes;");
    if (!database.isEmpty())
        text += QStringLiteral("DATABASE=") + braced(database) + QLatin1Char(';');
    // With no user name the string asks for a trusted connection, and the password is not used.
    if (!user.isEmpty())
        text += QStringLiteral("UID=") + braced(user) + QStringLiteral(";PWD=") + braced(password) +
                QLatin1Char(';');
    else
        text += QStringLiteral("Trusted_Connection=yes;");
    return text;
}

// Codes are trimmed again and empty ones skipped; the second column is read only with titles,
// since the fallback statement returns just one column.
QList<app::Journal> read_journals(Statement& statement, bool with_titles) {
    QList<app::Journal> journals;
    for (const app::SqlRow& row : statement.fetch_all()) {
        const QString code = row.value(0).to_text().trimmed();
        if (code.isEmpty())
            continue;
        journals.append({code, with_titles ? row.value(1).to_text().trimmed() : QString()});
    }
    return journals;
}

} // namespace

QStringList build_connection_strings(const QString& server, const QString& database, const QString& user,
                                     const QString& password) {
    return {connection_string(DRIVER_18, server, database, user, password),
            connection_string(DRIVER_17, server, database, user, password)};
}

Connection connect_any(const QStringList& connection_strings, int timeout) {
    if (!odbc_available())
        throw app::UserError(ODBC_MISSING_TEXT);
    std::optional<app::OdbcError> last_error;
    // Only app::OdbcError moves on to the next string; any other exception leaves at once. Each
    // failure replaces the one kept, so the last string's error is the one thrown.
    for (const QString& text : connection_strings) {
        try {
            return Connection::open(text, timeout);
        } catch (const app::OdbcError& error) {
            last_error = error;
        }
    }
    if (last_error)
        throw *last_error;
    throw app::UserError(QStringLiteral("Connexion ODBC impossible."));
}

QStringList _list_databases(Connection& connection) {
    Statement statement = connection.statement();
    statement.execute(LIST_DATABASES_STATEMENT);
    QStringList names;
    for (const app::SqlRow& row : statement.fetch_all()) {
        const QString name = row.value(0).to_text();
        if (name.isEmpty())
            continue;
        names.append(name.trimmed());
    }
    return names;
}

QStringList list_databases(const QString& server, const QString& user, const QString& password) {
    Connection connection =
        connect_any(build_connection_strings(server, QStringLiteral("master"), user, password));
    return _list_databases(connection);
}

QList<app::Journal> list_journals(Connection& connection) {
    Statement statement = connection.statement();
    try {
        statement.execute(JOURNAL_STATEMENT);
        return read_journals(statement, true);
    } catch (const std::exception&) {
        // No readable journal table: the codes the entries and journal months use.
    }
    // Any std::exception from the first statement leads here; an error from this fallback reaches
    // the caller.
    statement.execute(JOURNAL_FALLBACK_STATEMENT);
    return read_journals(statement, false);
}

} // namespace database
