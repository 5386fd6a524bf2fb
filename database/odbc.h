#pragma once

#include "app/records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <variant>

namespace database {

// The text of the failure when the ODBC driver manager could not be loaded at start-up.
inline const QString ODBC_MISSING_TEXT =
    QStringLiteral("Le composant ODBC n’est pas installé : la connexion à SQL Server est impossible.");

// A positional "?" parameter: a date-time (sent as a timestamp with a zero fraction) or a text.
using OdbcValue = std::variant<QString, QDateTime>;
using OdbcParameters = QList<OdbcValue>;

struct _ConnectionHandles;
class Connection;

// One statement object of a connection. It stays usable after one of its statements failed:
// every execute starts afresh, and closes the result before. A result stays open until it is
// read to its end, closed, or the statement goes. Use it on the thread of its connection only.
class Statement {
public:
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Runs the text with the parameters bound by position. Throws app::OdbcError.
    void execute(const QString& sql, const OdbcParameters& parameters = {});
    // Every remaining row of the last result. Throws app::OdbcError.
    QList<app::SqlRow> fetch_all();
    // The next row of the last result, or nothing when there is none. Throws app::OdbcError,
    // after closing the result.
    std::optional<app::SqlRow> fetch_one();
    // Gives up the rest of the last result. SQL Server serves one pending result per
    // connection: until a result is read to its end or closed, no other statement of the
    // connection may run.
    void close();

    struct Cursor;

private:
    friend class Connection;
    explicit Statement(std::shared_ptr<_ConnectionHandles> connection);
    void _describe_result();
    void _bind_block(std::size_t row_bytes);
    std::optional<app::SqlRow> _next_row();
    app::SqlRow _read_row();
    app::SqlRow _read_block_row(std::size_t index);

    std::shared_ptr<_ConnectionHandles> connection_;
    void* handle_ = nullptr;
    std::unique_ptr<Cursor> cursor_;
    bool used_ = false;
};

// An open connection (with its own ODBC 3 environment). Movable; statements made from it keep
// its handles alive, and the last of them to go disconnects and frees them. Use it on one
// thread only.
class Connection {
public:
    // Opens a connection from an ODBC connection string, the login time-out set beforehand.
    // Throws app::UserError (ODBC_MISSING_TEXT) when the driver manager is absent and
    // app::OdbcError when the driver manager or the driver refuses.
    static Connection open(const QString& connection_string, int login_timeout_seconds);

    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    Statement statement();

private:
    explicit Connection(std::shared_ptr<_ConnectionHandles> handles);
    std::shared_ptr<_ConnectionHandles> handles_;
};

// Whether the driver manager was loaded and offers every entry point this layer uses.
bool odbc_available();

} // namespace database
