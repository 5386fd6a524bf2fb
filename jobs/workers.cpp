/*
 * Runs the work of the background jobs. Each run hands its work to _attempt, which turns any
 * exception into error text, then emits finished with the result or failed with that text. The
 * connection check opens the first working connection, reads the names, counts the accounting
 * table and loads the journals. It releases that connection at the end of an inner block, then
 * lists the databases separately; a failure there only empties the list. The report job fetches
 * the records, releases its connection before writing the PDF, and gives an empty result with no
 * file when the search found nothing.
 */
#include "jobs/workers.h"

#include "app/errors.h"
#include "database/connection.h"
#include "database/duplicate_search.h"
#include "database/instances.h"
#include "report/duplicate_report.h"

#include <QDir>

#include <exception>
#include <optional>

namespace jobs {

namespace {

// Runs the work of one job and gives its result, or the failure's text in `error`.
template <typename Work> auto _attempt(Work work, QString& error) -> std::optional<decltype(work())> {
    try {
        // On success, error is left untouched.
        return work();
    } catch (const std::exception& failure) {
        error = app::error_text(failure);
    } catch (...) {
        // Anything thrown that is not a std::exception gets the fixed text.
        error = UNEXPECTED_ERROR_TEXT;
    }
    return std::nullopt;
}

// A count as the server sent it; NULL counts as 0.
qint64 _whole_number(const app::SqlValue& value) {
    switch (value.kind) {
    case app::SqlValue::Kind::Integer:
        return value.integer;
    case app::SqlValue::Kind::Text:
    case app::SqlValue::Kind::Decimal:
        // Only the part before the first '.' is read, so " 12.50 " gives 12. Text that does not
        // parse, such as "1e3", gives 0.
        return value.text.trimmed().section(QLatin1Char('.'), 0, 0).toLongLong();
    default:
        return 0;
    }
}

// The one row the caller needs; the result is closed at once so that the connection can run
// the next statement (SQL Server serves one pending result per connection).
app::SqlRow _single_row(database::Statement& statement) {
    // A statement without a row gives an empty row.
    app::SqlRow row = statement.fetch_one().value_or(app::SqlRow{});
    // The result is closed before the next execute on the same statement.
    statement.close();
    return row;
}

} // namespace

void InstancesWorker::run() {
    QString error;
    const std::optional<QStringList> instances =
        _attempt([] { return database::list_sql_instances(); }, error);
    if (instances)
        emit finished(*instances);
    else
        emit failed(error);
}

DatabasesWorker::DatabasesWorker(const QString& server, const QString& user, const QString& password)
    : QObject(nullptr), server(server), user(user), password(password) {}

void DatabasesWorker::run() {
    QString error;
    // The lambda reads the worker's const copies, so the worker thread touches no window state.
    const std::optional<QStringList> databases =
        _attempt([this] { return database::list_databases(server, user, password); }, error);
    if (databases)
        emit finished(*databases);
    else
        emit failed(error);
}

ConnectionCheckWorker::ConnectionCheckWorker(const QStringList& connection_strings, const QString& server,
                                             const QString& user, const QString& password)
    : QObject(nullptr), connection_strings(connection_strings), server(server), user(user),
      password(password) {
    // Registration happens in the constructor, on the creating thread, before the worker can emit
    // anything.
    register_types();
}

void ConnectionCheckWorker::run() {
    QString error;
    const std::optional<ConnectionCheckResult> result = _attempt(
        [this] {
            ConnectionCheckResult found;
            QString reported_server;
            {
                // The connection and its statement live only in this block. They are released
                // before list_databases opens its own connection.
                database::Connection connection = database::connect_any(connection_strings);
                database::Statement statement = connection.statement();

                statement.execute(SERVER_NAMES_STATEMENT);
                const app::SqlRow names = _single_row(statement);
                // Column 0 is DB_NAME() and column 1 is @@SERVERNAME, in the order
                // SERVER_NAMES_STATEMENT lists them.
                found.database = names.value(0).to_text().trimmed();
                reported_server = names.value(1).to_text().trimmed();

                statement.execute(SAGE_TABLE_STATEMENT);
                const app::SqlRow count = _single_row(statement);
                // A count of 0, or a NULL that _whole_number reads as 0, throws UserError.
                // _attempt then turns it into the failure text.
                if (_whole_number(count.value(0)) < 1)
                    throw app::UserError(NOT_SAGE_DATABASE_TEXT);

                // The journals are read over the same connection, once both earlier results are
                // closed.
                found.journals = database::list_journals(connection);
            }
            // A login that may not read "master" still passes the check.
            try {
                found.databases = database::list_databases(server, user, password);
            } catch (...) {
                // catch (...) swallows every failure of the listing.
                found.databases.clear();
            }
            // An empty or NULL @@SERVERNAME falls back to the configured name, trimmed.
            found.server = reported_server.isEmpty() ? server.trimmed() : reported_server;
            return found;
        },
        error);
    if (result)
        emit finished(*result);
    else
        emit failed(error);
}

DuplicateReportWorker::DuplicateReportWorker(const QStringList& connection_strings, const QString& database,
                                             const QDateTime& start, const QDateTime& end,
                                             const QStringList& journal_codes, const QString& journals_text,
                                             const QStringList& duplicate_fields, const QString& output_file)
    : QObject(nullptr), connection_strings(connection_strings), database(database), start(start), end(end),
      journal_codes(journal_codes), journals_text(journals_text), duplicate_fields(duplicate_fields),
      output_file(output_file) {
    register_types();
}

void DuplicateReportWorker::run() {
    QString error;
    const std::optional<ReportResult> result = _attempt(
        [this] {
            QList<app::DuplicateRecord> records;
            {
                database::Connection connection = database::connect_any(connection_strings);
                // The connection is released at the end of this block, before the PDF is written.
                records = database::fetch_duplicate_records(connection, start, end, journal_codes,
                                                            duplicate_fields);
            }
            if (records.isEmpty())
                return ReportResult{0, 0, QString()};
            const QPair<int, int> written = report::create_pdf_report(records, output_file, database, start,
                                                                      end, journals_text, duplicate_fields);
            // The pair's first value becomes records and its second becomes groups.
            return ReportResult{written.first, written.second, QDir::toNativeSeparators(output_file)};
        },
        error);
    if (result)
        emit finished(*result);
    else
        emit failed(error);
}

} // namespace jobs
