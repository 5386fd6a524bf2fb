/*
 * A thin ODBC layer over a driver manager whose functions are resolved at run time from the
 * library loaded at start-up. Connection holds the environment and connection handles in a shared
 * _ConnectionHandles, which each Statement also holds, so these handles outlive whichever object
 * goes last. Statement::execute prepares, binds and executes. It then describes the result and
 * reads it either in blocks into bound buffers or value by value with SQLGetData. fetch_one and
 * fetch_all hand out app::SqlRow values. Driver failures become app::OdbcError with the diagnostic
 * records, and a failure in the middle of a result closes its cursor.
 */
#include "database/odbc.h"

#include "app/errors.h"
#include "app/startup.h"

#include <QHash>
#include <QLibrary>
#include <QTime>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// wide() and from_wide() reinterpret QString's UTF-16 storage as SQLWCHAR, which holds only when
// the two types have the same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "wide ODBC texts are handed over as UTF-16");

namespace database {

namespace {

// The entry points of the driver manager, resolved from the library loaded at start-up.
struct OdbcApi {
    SQLRETURN(SQL_API* alloc_handle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*) = nullptr;
    SQLRETURN(SQL_API* free_handle)(SQLSMALLINT, SQLHANDLE) = nullptr;
    SQLRETURN(SQL_API* set_env_attr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN(SQL_API* set_connect_attr)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN(SQL_API* driver_connect)
    (SQLHDBC, SQLHWND, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT) = nullptr;
    SQLRETURN(SQL_API* disconnect)(SQLHDBC) = nullptr;
    SQLRETURN(SQL_API* get_diag_rec)
    (SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLWCHAR*, SQLINTEGER*, SQLWCHAR*, SQLSMALLINT,
     SQLSMALLINT*) = nullptr;
    SQLRETURN(SQL_API* prepare)(SQLHSTMT, SQLWCHAR*, SQLINTEGER) = nullptr;
    SQLRETURN(SQL_API* execute)(SQLHSTMT) = nullptr;
    SQLRETURN(SQL_API* bind_parameter)
    (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN,
     SQLLEN*) = nullptr;
    SQLRETURN(SQL_API* num_result_cols)(SQLHSTMT, SQLSMALLINT*) = nullptr;
    SQLRETURN(SQL_API* describe_col)
    (SQLHSTMT, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*,
     SQLSMALLINT*) = nullptr;
    SQLRETURN(SQL_API* fetch)(SQLHSTMT) = nullptr;
    SQLRETURN(SQL_API* get_data)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
    SQLRETURN(SQL_API* free_stmt)(SQLHSTMT, SQLUSMALLINT) = nullptr;
    SQLRETURN(SQL_API* set_stmt_attr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN(SQL_API* bind_col)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
    // This is true only when every entry point resolved, and required_api refuses the table
    // otherwise.
    bool complete = false;
};

template <typename Function> bool resolve(QLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

OdbcApi resolve_api(QLibrary& library) {
    OdbcApi api;
    // && stops at the first missing name, leaving the later pointers null and complete false.
    api.complete =
        resolve(library, "SQLAllocHandle", api.alloc_handle) &&
        resolve(library, "SQLFreeHandle", api.free_handle) &&
        resolve(library, "SQLSetEnvAttr", api.set_env_attr) &&
        resolve(library, "SQLSetConnectAttrW", api.set_connect_attr) &&
        resolve(library, "SQLDriverConnectW", api.driver_connect) &&
        resolve(library, "SQLDisconnect", api.disconnect) &&
        resolve(library, "SQLGetDiagRecW", api.get_diag_rec) &&
        resolve(library, "SQLPrepareW", api.prepare) && resolve(library, "SQLExecute", api.execute) &&
        resolve(library, "SQLBindParameter", api.bind_parameter) &&
        resolve(library, "SQLNumResultCols", api.num_result_cols) &&
        resolve(library, "SQLDescribeColW", api.describe_col) && resolve(library, "SQLFetch", api.fetch) &&
        resolve(library, "SQLGetData", api.get_data) && resolve(library, "SQLFreeStmt", api.free_stmt) &&
        resolve(library, "SQLSetStmtAttrW", api.set_stmt_attr) &&
        resolve(library, "SQLBindCol", api.bind_col);
    return api;
}

// nullptr while the driver manager is marked absent.
const OdbcApi* api() {
    QLibrary* library = app::odbc_library();
    if (!library)
        return nullptr;
    // Resolution happens once, on the first call that finds a library. An incomplete table then
    // makes every later call return nullptr.
    static const OdbcApi resolved = resolve_api(*library);
    return resolved.complete ? &resolved : nullptr;
}

const OdbcApi& required_api() {
    const OdbcApi* functions = api();
    if (!functions)
        throw app::UserError(ODBC_MISSING_TEXT);
    return *functions;
}

bool succeeded(SQLRETURN code) {
    return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO;
}

// The pointer aims into the QString's own buffer and stays valid only while that QString lives
// unchanged. This is why execute keeps its own copies of the statement and text parameters.
SQLWCHAR* wide(const QString& text) {
    return reinterpret_cast<SQLWCHAR*>(
        const_cast<char16_t*>(reinterpret_cast<const char16_t*>(text.utf16())));
}

QString from_wide(const SQLWCHAR* text, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

QString chop_trailing_space(QString text) {
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Every diagnostic record of the handle as "[SQLSTATE] message", one a line.
QString diagnostics(const OdbcApi& functions, SQLSMALLINT handle_type, SQLHANDLE handle) {
    QStringList records;
    std::vector<SQLWCHAR> message(1024);
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN code = functions.get_diag_rec(handle_type, handle, record, state, &native, message.data(),
                                                static_cast<SQLSMALLINT>(message.size()), &length);
        // SQL_SUCCESS_WITH_INFO with a length at least the buffer size means the message was cut,
        // and length gives its full size in characters. A 1500-character message is fetched again
        // into 1501 units, one more for the terminator.
        if (code == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<std::size_t>(length) + 1);
            code = functions.get_diag_rec(handle_type, handle, record, state, &native, message.data(),
                                          static_cast<SQLSMALLINT>(message.size()), &length);
        }
        // SQL_NO_DATA after the last record ends the loop, as does any error while reading
        // diagnostics.
        if (!succeeded(code))
            break;
        // The length is capped at the buffer's room in case the text was still cut.
        const qsizetype shown = qMin<qsizetype>(length, static_cast<qsizetype>(message.size()) - 1);
        records.append(QStringLiteral("[%1] %2").arg(from_wide(state, 5),
                                                     chop_trailing_space(from_wide(message.data(), shown))));
    }
    return records.join(QLatin1Char('\n'));
}

[[noreturn]] void fail(const OdbcApi& functions, SQLSMALLINT handle_type, SQLHANDLE handle,
                       const char* call) {
    // A null handle has no diagnostics, so the fallback names the failed call under the general
    // state HY000.
    QString text = handle ? diagnostics(functions, handle_type, handle) : QString();
    if (text.isEmpty())
        text = QStringLiteral("[HY000] %1 a échoué sans diagnostic du pilote.").arg(QLatin1String(call));
    throw app::OdbcError(text);
}

void check(const OdbcApi& functions, SQLRETURN code, SQLSMALLINT handle_type, SQLHANDLE handle,
           const char* call) {
    if (!succeeded(code))
        fail(functions, handle_type, handle, call);
}

} // namespace

bool odbc_available() {
    return api() != nullptr;
}

// The environment and connection handles, freed (after a disconnect when connected) by the last
// of the connection and its statements to go.
struct _ConnectionHandles {
    const OdbcApi* functions = nullptr;
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    bool connected = false;
    // Statement handles already used, kept until the connection ends: psqlODBC names a
    // prepared statement on the server after its handle's address and drops the name only
    // with a DEALLOCATE that HSQLDB (the test stand-in) ignores, so a handle re-prepared, or a
    // new one at a freed handle's address, would collide with a name still in use there.
    std::vector<SQLHSTMT> retired;

    // SQL_CLOSE ends the cursor but keeps the handle allocated. Every retired handle is freed only
    // in the destructor.
    void retire(SQLHSTMT statement) {
        functions->free_stmt(statement, SQL_CLOSE);
        retired.push_back(statement);
    }

    _ConnectionHandles() = default;
    _ConnectionHandles(const _ConnectionHandles&) = delete;
    _ConnectionHandles& operator=(const _ConnectionHandles&) = delete;
    // Children are released before parents: statements, then the disconnect, then the connection
    // handle, then the environment.
    ~_ConnectionHandles() {
        for (SQLHSTMT statement : retired)
            functions->free_handle(SQL_HANDLE_STMT, statement);
        if (connected)
            functions->disconnect(connection);
        if (connection != SQL_NULL_HDBC)
            functions->free_handle(SQL_HANDLE_DBC, connection);
        if (environment != SQL_NULL_HENV)
            functions->free_handle(SQL_HANDLE_ENV, environment);
    }
};

Connection::Connection(std::shared_ptr<_ConnectionHandles> handles) : handles_(std::move(handles)) {}

Connection::~Connection() = default;

Connection Connection::open(const QString& connection_string, int login_timeout_seconds) {
    const OdbcApi& functions = required_api();
    // The handles are owned by the shared object from the start. A throw at any later step
    // therefore frees what was allocated so far, and connected stays false so no disconnect is
    // attempted.
    auto handles = std::make_shared<_ConnectionHandles>();
    handles->functions = &functions;

    SQLHANDLE environment = SQL_NULL_HANDLE;
    if (!succeeded(functions.alloc_handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)))
        throw app::OdbcError(QStringLiteral("[HY001] L’environnement ODBC ne peut pas être créé."));
    handles->environment = environment;
    // The ODBC 3 version must be set on the environment before a connection handle can be
    // allocated from it.
    check(functions,
          functions.set_env_attr(handles->environment, SQL_ATTR_ODBC_VERSION,
                                 reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(SQL_OV_ODBC3)), 0),
          SQL_HANDLE_ENV, handles->environment, "SQLSetEnvAttr");

    SQLHANDLE connection = SQL_NULL_HANDLE;
    check(functions, functions.alloc_handle(SQL_HANDLE_DBC, handles->environment, &connection),
          SQL_HANDLE_ENV, handles->environment, "SQLAllocHandle");
    handles->connection = connection;
    check(functions,
          functions.set_connect_attr(handles->connection, SQL_ATTR_LOGIN_TIMEOUT,
                                     reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(login_timeout_seconds)),
                                     0),
          SQL_HANDLE_DBC, handles->connection, "SQLSetConnectAttr");

    SQLWCHAR completed[1024];
    SQLSMALLINT completed_length = 0;
    const QString text = connection_string;
    check(functions,
          functions.driver_connect(
              handles->connection, nullptr, wide(text), static_cast<SQLSMALLINT>(text.size()), completed,
              static_cast<SQLSMALLINT>(std::size(completed)), &completed_length, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, handles->connection, "SQLDriverConnect");
    // Set only after a successful connect, so the destructor disconnects only a connected handle.
    handles->connected = true;
    return Connection(std::move(handles));
}

Statement Connection::statement() {
    return Statement(handles_);
}

// The columns of the current result and how each is fetched. When every column has a known,
// moderate size, rows come in blocks into bound buffers (one call a block instead of one a
// value); otherwise row by row, each value asked for with SQLGetData.
struct Statement::Cursor {
    enum class Fetch { Text, Integer, Decimal, DateTime };
    struct Column {
        Fetch fetch = Fetch::Text;
        SQLULEN size = 0;
        SQLLEN width = 0; // bytes of one value in a block
        std::vector<char> values;
        std::vector<SQLLEN> indicators;
    };
    std::vector<Column> columns;
    bool blocks = false;
    SQLULEN fetched = 0;  // rows of the current block
    SQLULEN position = 0; // next row of it
    bool finished = false;
    // Both buffers are reused by _read_row for every value fetched with SQLGetData: 256 wide units
    // for text and 128 bytes for decimals.
    std::vector<SQLWCHAR> wide_buffer = std::vector<SQLWCHAR>(256);
    std::vector<char> narrow_buffer = std::vector<char>(128);
    // Results repeat the same few dates: each is made once.
    QHash<quint64, QDateTime> date_times;

    QDateTime date_time(const SQL_TIMESTAMP_STRUCT& stamp);
};

// The handle is allocated immediately, so a Statement always has one until it is moved from. The
// Cursor is created first, so close and fetch_one never find it null.
Statement::Statement(std::shared_ptr<_ConnectionHandles> connection)
    : connection_(std::move(connection)), cursor_(std::make_unique<Cursor>()) {
    const OdbcApi& functions = *connection_->functions;
    SQLHANDLE statement = SQL_NULL_HANDLE;
    check(functions, functions.alloc_handle(SQL_HANDLE_STMT, connection_->connection, &statement),
          SQL_HANDLE_DBC, connection_->connection, "SQLAllocHandle");
    handle_ = statement;
}

// The source's handle becomes null, so its destructor retires nothing and the handle is retired
// only once.
Statement::Statement(Statement&& other) noexcept
    : connection_(std::move(other.connection_)), handle_(std::exchange(other.handle_, nullptr)),
      cursor_(std::move(other.cursor_)), used_(other.used_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The old contents move into a local, whose destructor retires the old handle at the end
        // of this block.
        Statement released(std::move(*this));
        connection_ = std::move(other.connection_);
        handle_ = std::exchange(other.handle_, nullptr);
        cursor_ = std::move(other.cursor_);
        used_ = other.used_;
    }
    return *this;
}

Statement::~Statement() {
    // The handle is retired rather than freed, for the reason given on
    // _ConnectionHandles::retired.
    if (handle_)
        connection_->retire(handle_);
}

namespace {

SQL_TIMESTAMP_STRUCT timestamp_of(const QDateTime& value) {
    const QDate date = value.date();
    const QTime time = value.time();
    SQL_TIMESTAMP_STRUCT stamp{};
    stamp.year = static_cast<SQLSMALLINT>(date.year());
    stamp.month = static_cast<SQLUSMALLINT>(date.month());
    stamp.day = static_cast<SQLUSMALLINT>(date.day());
    stamp.hour = static_cast<SQLUSMALLINT>(time.hour());
    stamp.minute = static_cast<SQLUSMALLINT>(time.minute());
    stamp.second = static_cast<SQLUSMALLINT>(time.second());
    // Milliseconds are dropped, so parameters are sent to the whole second.
    stamp.fraction = 0;
    return stamp;
}

} // namespace

void Statement::execute(const QString& sql, const OdbcParameters& parameters) {
    const OdbcApi& functions = *connection_->functions;
    // Every text gets a fresh handle, so a failed or half-read earlier one leaves nothing behind.
    cursor_ = std::make_unique<Cursor>();
    // The first execute uses the handle allocated by the constructor. Each later one swaps in a
    // fresh handle and retires the previous one.
    if (used_) {
        SQLHANDLE fresh = SQL_NULL_HANDLE;
        check(functions, functions.alloc_handle(SQL_HANDLE_STMT, connection_->connection, &fresh),
              SQL_HANDLE_DBC, connection_->connection, "SQLAllocHandle");
        connection_->retire(std::exchange(handle_, fresh));
    }
    used_ = true;

    const QString text = sql;
    check(functions, functions.prepare(handle_, wide(text), static_cast<SQLINTEGER>(text.size())),
          SQL_HANDLE_STMT, handle_, "SQLPrepare");

    // The bound buffers must stay where they are until SQLExecute has read them.
    std::vector<QString> texts;
    std::vector<SQL_TIMESTAMP_STRUCT> stamps;
    // The reserves matter: push_back must never reallocate, because the addresses of earlier
    // elements are already bound and are read only by SQLExecute.
    std::vector<SQLLEN> lengths(static_cast<std::size_t>(parameters.size()));
    texts.reserve(static_cast<std::size_t>(parameters.size()));
    stamps.reserve(static_cast<std::size_t>(parameters.size()));
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        SQLLEN& length = lengths[static_cast<std::size_t>(i)];
        SQLRETURN code;
        if (const auto* date_time = std::get_if<QDateTime>(&parameters[i])) {
            stamps.push_back(timestamp_of(*date_time));
            length = sizeof(SQL_TIMESTAMP_STRUCT);
            code = functions.bind_parameter(handle_, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                            SQL_TYPE_TIMESTAMP, 23, 3, &stamps.back(), 0, &length);
        } else {
            texts.push_back(std::get<QString>(parameters[i]));
            const QString& value = texts.back();
            length = static_cast<SQLLEN>(value.size() * sizeof(SQLWCHAR));
            // The column size is at least 1, so an empty text is bound with size 1 and length 0.
            // The length is in bytes: "abc" gives 6.
            code = functions.bind_parameter(handle_, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                            static_cast<SQLULEN>(qMax<qsizetype>(value.size(), 1)), 0,
                                            wide(value), length, &length);
        }
        check(functions, code, SQL_HANDLE_STMT, handle_, "SQLBindParameter");
    }

    const SQLRETURN code = functions.execute(handle_);
    // SQL_NO_DATA from SQLExecute, as for a searched UPDATE or DELETE that touches no row, is not
    // treated as a failure.
    if (code != SQL_NO_DATA)
        check(functions, code, SQL_HANDLE_STMT, handle_, "SQLExecute");
    // The parameter buffers are locals that die on return, so the bindings are dropped at once.
    functions.free_stmt(handle_, SQL_RESET_PARAMS);
    // A result that cannot be read is given up at once rather than left holding the connection.
    try {
        _describe_result();
    } catch (...) {
        close();
        throw;
    }
}

void Statement::close() {
    // A handle never executed has no cursor to close. Marking the cursor finished makes fetch_one
    // return nothing from now on.
    if (handle_ && used_)
        connection_->functions->free_stmt(handle_, SQL_CLOSE);
    if (cursor_)
        cursor_->finished = true;
}

namespace {

// Above these sizes a column is read value by value. Blocks aim at about 4 MiB and hold at most
// 512 rows.
constexpr SQLULEN LONGEST_BOUND_TEXT = 4000; // characters
constexpr SQLULEN LONGEST_BOUND_DECIMAL = 100;
constexpr std::size_t BLOCK_BYTES = 4 * 1024 * 1024;
constexpr SQLULEN MOST_BLOCK_ROWS = 512;

// Bytes of one bound value, or 0 when the column is fetched value by value.
SQLLEN bound_width(Statement::Cursor::Fetch fetch, SQLULEN size) {
    using Fetch = Statement::Cursor::Fetch;
    switch (fetch) {
    case Fetch::Integer:
        return sizeof(SQLBIGINT);
    case Fetch::DateTime:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case Fetch::Decimal: // sign, point, a leading zero and the terminator besides the digits
        // A decimal column of 19 digits gets 23 bytes a value.
        return size > 0 && size <= LONGEST_BOUND_DECIMAL ? static_cast<SQLLEN>(size + 4) : 0;
    case Fetch::Text:
        // A text column of 50 characters gets 102 bytes a value, one wide unit being kept for the
        // terminator.
        return size > 0 && size <= LONGEST_BOUND_TEXT ? static_cast<SQLLEN>((size + 1) * sizeof(SQLWCHAR))
                                                      : 0;
    }
    return 0;
}

SQLSMALLINT c_type(Statement::Cursor::Fetch fetch) {
    using Fetch = Statement::Cursor::Fetch;
    switch (fetch) {
    case Fetch::Integer:
        return SQL_C_SBIGINT;
    case Fetch::DateTime:
        return SQL_C_TYPE_TIMESTAMP;
    case Fetch::Decimal:
        // Decimals are fetched as narrow text, which keeps every digit exactly as the driver
        // writes it.
        return SQL_C_CHAR;
    case Fetch::Text:
        return SQL_C_WCHAR;
    }
    return SQL_C_WCHAR;
}

} // namespace

void Statement::_describe_result() {
    const OdbcApi& functions = *connection_->functions;
    SQLSMALLINT count = 0;
    check(functions, functions.num_result_cols(handle_, &count), SQL_HANDLE_STMT, handle_,
          "SQLNumResultCols");
    std::size_t row_bytes = 0;
    // The flag starts false when there are no columns. A single column with size 0 or above the
    // limits also makes the whole result go row by row.
    bool bindable = count > 0;
    for (SQLUSMALLINT column = 1; column <= count; ++column) {
        SQLWCHAR name[128];
        SQLSMALLINT name_length = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        check(functions,
              functions.describe_col(handle_, column, name, static_cast<SQLSMALLINT>(std::size(name)),
                                     &name_length, &type, &size, &digits, &nullable),
              SQL_HANDLE_STMT, handle_, "SQLDescribeCol");
        Cursor::Column described;
        described.size = size;
        switch (type) {
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            described.fetch = Cursor::Fetch::Integer;
            break;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            described.fetch = Cursor::Fetch::Decimal;
            break;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATETIME:
            described.fetch = Cursor::Fetch::DateTime;
            break;
        // Every other SQL type is read as wide text.
        default:
            break;
        }
        described.width = bound_width(described.fetch, size);
        bindable = bindable && described.width > 0;
        // Each column counts its value width plus one indicator per row.
        row_bytes += static_cast<std::size_t>(described.width) + sizeof(SQLLEN);
        cursor_->columns.push_back(std::move(described));
    }
    if (bindable)
        _bind_block(row_bytes);
}

void Statement::_bind_block(std::size_t row_bytes) {
    const OdbcApi& functions = *connection_->functions;
    // With 2000 bytes a row, 4 MiB / 2000 = 2097, clamped to 512. With 10000 bytes it gives 419. A
    // row wider than 4 MiB gives 0, raised to 1.
    const SQLULEN rows = std::clamp<SQLULEN>(BLOCK_BYTES / row_bytes, 1, MOST_BLOCK_ROWS);
    if (!succeeded(functions.set_stmt_attr(handle_, SQL_ATTR_ROW_ARRAY_SIZE,
                                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0)) ||
        !succeeded(functions.set_stmt_attr(handle_, SQL_ATTR_ROWS_FETCHED_PTR, &cursor_->fetched, 0))) {
        // A driver without block fetches: row by row it is.
        functions.set_stmt_attr(handle_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}),
                                0);
        functions.set_stmt_attr(handle_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        return;
    }
    for (std::size_t i = 0; i < cursor_->columns.size(); ++i) {
        Cursor::Column& column = cursor_->columns[i];
        // This is column-wise binding: each column has its own array of one value and one
        // indicator per row of the block.
        column.values.assign(static_cast<std::size_t>(column.width) * rows, 0);
        column.indicators.assign(rows, 0);
        check(functions,
              functions.bind_col(handle_, static_cast<SQLUSMALLINT>(i + 1), c_type(column.fetch),
                                 column.values.data(), column.width, column.indicators.data()),
              SQL_HANDLE_STMT, handle_, "SQLBindCol");
    }
    // Blocks are used only once every column has been bound.
    cursor_->blocks = true;
}

namespace {

// An exact decimal as SQL writes it: drivers may leave out the zero before the point (".5").
QString decimal_text(QString digits) {
    // ".5" becomes "0.5" and "-.5" becomes "-0.5". Other texts are returned unchanged.
    if (digits.startsWith(QLatin1Char('.')))
        digits.prepend(QLatin1Char('0'));
    else if (digits.startsWith(QLatin1String("-.")))
        digits.insert(1, QLatin1Char('0'));
    return digits;
}

} // namespace

QDateTime Statement::Cursor::date_time(const SQL_TIMESTAMP_STRUCT& stamp) {
    // The fraction is in nanoseconds, so 500000000 gives 500 ms.
    const int msec = static_cast<int>(stamp.fraction / 1000000);
    // The fields fill disjoint bit ranges: 10 bits for the milliseconds (0–999), 6 for seconds and
    // minutes, 5 for hour and day, 4 for month and 16 for year. Each distinct stamp therefore gets
    // its own key.
    const quint64 key = (quint64(quint16(stamp.year)) << 40) | (quint64(stamp.month & 0xF) << 36) |
                        (quint64(stamp.day & 0x1F) << 31) | (quint64(stamp.hour & 0x1F) << 26) |
                        (quint64(stamp.minute & 0x3F) << 20) | (quint64(stamp.second & 0x3F) << 14) |
                        quint64(msec & 0x3FF);
    const auto known = date_times.constFind(key);
    if (known != date_times.constEnd())
        return *known;
    const QDateTime value = app::wall_clock(QDate(stamp.year, stamp.month, stamp.day),
                                            QTime(stamp.hour, stamp.minute, stamp.second, msec));
    // The cache stops growing at 65536 entries. Dates beyond that are still built, just not kept.
    if (date_times.size() < 65536)
        date_times.insert(key, value);
    return value;
}

app::SqlRow Statement::_read_row() {
    const OdbcApi& functions = *connection_->functions;
    app::SqlRow row;
    row.reserve(static_cast<qsizetype>(cursor_->columns.size()));
    for (std::size_t i = 0; i < cursor_->columns.size(); ++i) {
        const auto column = static_cast<SQLUSMALLINT>(i + 1);
        SQLLEN indicator = 0;
        switch (cursor_->columns[i].fetch) {
        case Cursor::Fetch::Integer: {
            qint64 value = 0;
            check(functions,
                  functions.get_data(handle_, column, SQL_C_SBIGINT, &value, sizeof value, &indicator),
                  SQL_HANDLE_STMT, handle_, "SQLGetData");
            row.append(indicator == SQL_NULL_DATA ? app::SqlValue::absent()
                                                  : app::SqlValue::from_integer(value));
            break;
        }
        case Cursor::Fetch::DateTime: {
            SQL_TIMESTAMP_STRUCT stamp{};
            check(functions,
                  functions.get_data(handle_, column, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof stamp, &indicator),
                  SQL_HANDLE_STMT, handle_, "SQLGetData");
            if (indicator == SQL_NULL_DATA) {
                row.append(app::SqlValue::absent());
            } else {
                row.append(app::SqlValue::from_date_time(cursor_->date_time(stamp)));
            }
            break;
        }
        case Cursor::Fetch::Decimal: {
            std::vector<char>& buffer = cursor_->narrow_buffer;
            check(functions,
                  functions.get_data(handle_, column, SQL_C_CHAR, buffer.data(),
                                     static_cast<SQLLEN>(buffer.size()), &indicator),
                  SQL_HANDLE_STMT, handle_, "SQLGetData");
            if (indicator == SQL_NULL_DATA) {
                row.append(app::SqlValue::absent());
            } else {
                // The indicator is used when it fits in the buffer. When it does not, or when it
                // is SQL_NO_TOTAL, the value was cut to the buffer and the length is read up to
                // its terminator.
                const std::size_t length =
                    indicator >= 0 && static_cast<std::size_t>(indicator) < buffer.size()
                        ? static_cast<std::size_t>(indicator)
                        : std::strlen(buffer.data());
                row.append(app::SqlValue::from_decimal(
                    decimal_text(QString::fromLatin1(buffer.data(), static_cast<qsizetype>(length)))));
            }
            break;
        }
        case Cursor::Fetch::Text: {
            // Long texts come in pieces: each call fills the buffer less its terminator.
            std::vector<SQLWCHAR>& buffer = cursor_->wide_buffer;
            QString value;
            for (;;) {
                const SQLRETURN code =
                    functions.get_data(handle_, column, SQL_C_WCHAR, buffer.data(),
                                       static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
                if (code == SQL_NO_DATA)
                    break;
                check(functions, code, SQL_HANDLE_STMT, handle_, "SQLGetData");
                if (indicator == SQL_NULL_DATA)
                    break;
                // One unit of the buffer always goes to the terminator.
                const qsizetype room = static_cast<qsizetype>(buffer.size()) - 1;
                const qsizetype total =
                    indicator >= 0 ? indicator / static_cast<qsizetype>(sizeof(SQLWCHAR)) : -1;
                // With a known total, the piece is the last one when it fits. Take a 600-unit text
                // and 255 units of room: the pieces are 255, 255, then 90. Without a total,
                // SQL_SUCCESS marks the last piece and SQL_SUCCESS_WITH_INFO a cut one.
                const bool whole = total >= 0 ? total <= room : code == SQL_SUCCESS;
                qsizetype units = total >= 0 && whole ? total : room;
                // The last piece of unknown length ends at its terminator.
                if (total < 0 && whole)
                    units = static_cast<qsizetype>(
                        std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(buffer.data())));
                value.append(from_wide(buffer.data(), units));
                if (whole)
                    break;
            }
            row.append(indicator == SQL_NULL_DATA ? app::SqlValue::absent()
                                                  : app::SqlValue::from_text(value));
            break;
        }
        }
    }
    return row;
}

app::SqlRow Statement::_read_block_row(std::size_t index) {
    app::SqlRow row;
    row.reserve(static_cast<qsizetype>(cursor_->columns.size()));
    for (std::size_t i = 0; i < cursor_->columns.size(); ++i) {
        const Cursor::Column& column = cursor_->columns[i];
        const SQLLEN indicator = column.indicators[index];
        // Row index of a column sits at width × index in that column's array.
        const char* value = column.values.data() + static_cast<std::size_t>(column.width) * index;
        if (indicator == SQL_NULL_DATA) {
            row.append(app::SqlValue::absent());
            continue;
        }
        switch (column.fetch) {
        case Cursor::Fetch::Integer: {
            qint64 number = 0;
            // memcpy is used because the char buffer guarantees no alignment for a direct read.
            std::memcpy(&number, value, sizeof number);
            row.append(app::SqlValue::from_integer(number));
            break;
        }
        case Cursor::Fetch::DateTime: {
            SQL_TIMESTAMP_STRUCT stamp{};
            std::memcpy(&stamp, value, sizeof stamp);
            row.append(app::SqlValue::from_date_time(cursor_->date_time(stamp)));
            break;
        }
        case Cursor::Fetch::Decimal:
        case Cursor::Fetch::Text: {
            const bool wide_text = column.fetch == Cursor::Fetch::Text;
            const SQLLEN unit = wide_text ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : 1;
            // The indicator counts bytes without the terminator. A value of 50 characters fills
            // 100 bytes of a 102-byte slot, and anything longer or of unknown length means the
            // driver cut the value.
            if (indicator == SQL_NO_TOTAL || indicator > column.width - unit)
                throw app::OdbcError(
                    QStringLiteral("[01004] Une valeur de la colonne %1 dépasse la taille que le "
                                   "pilote annonce pour elle.")
                        .arg(i + 1));
            if (wide_text) {
                QString text;
                text.resize(static_cast<qsizetype>(indicator / unit));
                // The bytes are copied straight into the QString's UTF-16 storage, which was sized
                // to indicator / 2 units.
                std::memcpy(text.data(), value, static_cast<std::size_t>(indicator));
                row.append(app::SqlValue::from_text(text));
            } else {
                row.append(app::SqlValue::from_decimal(
                    decimal_text(QString::fromLatin1(value, static_cast<qsizetype>(indicator)))));
            }
            break;
        }
        }
    }
    return row;
}

std::optional<app::SqlRow> Statement::fetch_one() {
    // A statement without a result set, or a finished one, returns nothing without calling the
    // driver.
    if (cursor_->columns.empty() || cursor_->finished)
        return std::nullopt;
    try {
        return _next_row();
    } catch (...) {
        // The rest of a result left half-read by a failure would keep the connection busy.
        close();
        throw;
    }
}

std::optional<app::SqlRow> Statement::_next_row() {
    const OdbcApi& functions = *connection_->functions;
    // Rows left in the current block are served before the driver is asked for more.
    if (cursor_->blocks && cursor_->position < cursor_->fetched)
        return _read_block_row(cursor_->position++);
    const SQLRETURN code = functions.fetch(handle_);
    if (code == SQL_NO_DATA) {
        cursor_->finished = true;
        return std::nullopt;
    }
    check(functions, code, SQL_HANDLE_STMT, handle_, "SQLFetch");
    // In row-by-row mode the values are read now, before the next SQLFetch moves past them.
    if (!cursor_->blocks)
        return _read_row();
    // A new block has been fetched, and reading starts again at its first row.
    cursor_->position = 0;
    if (cursor_->fetched == 0) {
        // An empty block without SQL_NO_DATA: the driver has not let the result go yet.
        close();
        return std::nullopt;
    }
    return _read_block_row(cursor_->position++);
}

QList<app::SqlRow> Statement::fetch_all() {
    QList<app::SqlRow> rows;
    // The loop stops at the first empty result. A failure propagates after fetch_one has closed
    // the cursor, and the rows read so far are lost.
    while (std::optional<app::SqlRow> row = fetch_one())
        rows.append(std::move(*row));
    return rows;
}

} // namespace database
