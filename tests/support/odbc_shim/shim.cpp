// A test-only ODBC driver for the SQL Server stand-in, never installed or shipped. The private
// odbcinst.ini of a test registers it under the names of Microsoft's drivers; it loads
// psqlODBC and hands every call on, returning psqlODBC's own handles, so that psqlODBC's
// diagnostics reach the driver manager unchanged. It changes only the connection string and
// two T-SQL fragments (rewrite.h), and it refuses what SQL Server refuses on a connection
// without multiple active result sets: a statement while another one's result is still pending.
//
// It exports the functions of psqlODBC that unixODBC looks up in a driver (all of psqlODBC's
// but SQLSetDescRecW), and no "...A" names: unixODBC would take those for the narrow
// functions of a driver that has them.
// psqlODBC is reached only through dlsym pointers: a call by name would bind to the driver
// manager's function of the same name.

#include "tests/support/odbc_shim/rewrite.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

// The wide entry points cast SQLWCHAR buffers to char16_t and back (wide_text, as_sqlwchar). This
// check stops the build where SQLWCHAR has another width, so those casts never misread text.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR is UTF-16");

namespace {

// The real driver, loaded once and kept for the life of the process, as the driver manager
// keeps the drivers it loads: psqlODBC's handles may outlive this library's own use of it.
void* target_driver() {
    // The function-local static is initialised once, and thread-safely under C++11 rules, so
    // concurrent first calls share one dlopen. A failed load is kept as null as well, so the
    // message is printed once and every later call sees nullptr.
    static void* const handle = [] {
        // RTLD_NOW resolves psqlODBC's symbols at load time, so a missing one fails here rather
        // than in the middle of a call. RTLD_LOCAL keeps psqlODBC's exports from resolving symbols
        // of libraries loaded later.
        void* loaded = dlopen(QUELM_SHIM_TARGET_DRIVER, RTLD_NOW | RTLD_LOCAL);
        if (!loaded)
            std::fprintf(stderr, "quelm_odbc_shim: cannot load %s: %s\n", QUELM_SHIM_TARGET_DRIVER,
                         dlerror());
        return loaded;
    }();
    return handle;
}

// Looks a psqlODBC symbol up by name and casts it to the type of the header's declaration of the
// same function, so the call site and psqlODBC agree on the signature. It yields null when the
// driver did not load or lacks the name, and the callers here treat null as failure.
template <class Function> Function target(const char* name) {
    void* driver = target_driver();
    return driver ? reinterpret_cast<Function>(dlsym(driver, name)) : nullptr;
}

// SQL Server serves one pending result per connection (the program's strings never ask for
// MARS). A statement holds its connection from an execute that produced a result until it has
// fetched past the last row, its cursor is closed, it is freed or it is executed again; an
// execute on another statement of the connection meanwhile is refused, and nothing of it is
// sent. Handles are psqlODBC's own, the same ones unixODBC hands every call.
class OneResultRule {
public:
    // Records a new statement under the connection it was allocated on. A refusal mark left on the
    // same address by an earlier handle is cleared, since a freed handle's address can come back
    // for a new one.
    void allocated(SQLHDBC connection, SQLHSTMT statement) {
        const std::lock_guard lock(mutex_);
        statements_[statement] = connection;
        refused_.erase(statement);
    }

    // The release must run before the entry is erased, because _release finds the statement's
    // connection through statements_. If the statement holds its connection, the connection is
    // left free.
    void freed(SQLHSTMT statement) {
        const std::lock_guard lock(mutex_);
        _release(statement);
        statements_.erase(statement);
        refused_.erase(statement);
    }

    // Its statements go with the connection (or its pending result with a disconnect).
    void connection_ended(SQLHDBC connection, bool freed) {
        const std::lock_guard lock(mutex_);
        // In either case the pending result ends with the connection, so its hold is dropped.
        holders_.erase(connection);
        // A disconnect keeps the statement entries. Only freeing the connection handle (freed
        // true, from SQLFreeHandle) forgets its statements and their refusal marks.
        if (!freed)
            return;
        // The loop continues from the iterator that erase returns, so no iterator is used after
        // its element is gone.
        for (auto i = statements_.begin(); i != statements_.end();) {
            if (i->second == connection) {
                refused_.erase(i->first);
                i = statements_.erase(i);
            } else {
                ++i;
            }
        }
    }

    // Before an execute: false, with the refusal left as the handle's diagnostic, while
    // another statement of its connection holds it. Executing the holder again drops its result.
    bool may_execute(SQLHSTMT statement) {
        const std::lock_guard lock(mutex_);
        // Each attempt first clears an earlier refusal. A retry that goes through therefore no
        // longer reports the old busy record through the diagnostic calls.
        refused_.erase(statement);
        const auto known = statements_.find(statement);
        // A statement that allocated never recorded is never refused.
        if (known == statements_.end())
            return true;
        const auto holder = holders_.find(known->second);
        if (holder == holders_.end())
            return true;
        // The holder executing again: the new execute discards its pending result, so the hold is
        // dropped here. execute_under_rule takes it again if the new execute also leaves a result.
        if (holder->second == statement) {
            holders_.erase(holder);
            return true;
        }
        // Example: S1 and S2 are on connection C, and S1's SELECT left rows, so holders_[C] is S1.
        // An execute of S2 lands here, S2 is marked refused, and psqlODBC never sees the call.
        refused_.insert(statement);
        return false;
    }

    // Called after an execute that left a result. An unknown statement is ignored. For a known
    // one, the assignment replaces any entry for its connection.
    void holds(SQLHSTMT statement) {
        const std::lock_guard lock(mutex_);
        const auto known = statements_.find(statement);
        if (known != statements_.end())
            holders_[known->second] = statement;
    }

    // Gives the connection back only if this statement holds it. A close or end-of-data on a
    // statement that does not hold the connection leaves the holder's claim in place.
    void released(SQLHSTMT statement) {
        const std::lock_guard lock(mutex_);
        _release(statement);
    }

    // Any other call on the handle replaces the diagnostics of a refusal.
    void called(SQLHSTMT statement) {
        const std::lock_guard lock(mutex_);
        refused_.erase(statement);
    }

    // Answers only for statement handles, so connection and environment diagnostics always go to
    // psqlODBC. The type check runs before the lock, so other handle types take no lock.
    bool was_refused(SQLSMALLINT handle_type, SQLHANDLE handle) {
        if (handle_type != SQL_HANDLE_STMT)
            return false;
        const std::lock_guard lock(mutex_);
        return refused_.count(handle) > 0;
    }

private:
    // Shared by freed and released; the caller already holds mutex_. The holder comparison keeps a
    // release by one statement from ending another statement's hold.
    void _release(SQLHSTMT statement) {
        const auto known = statements_.find(statement);
        if (known == statements_.end())
            return;
        const auto holder = holders_.find(known->second);
        if (holder != holders_.end() && holder->second == statement)
            holders_.erase(holder);
    }

    // One mutex guards all three containers, because ODBC calls on different handles may come from
    // different threads.
    std::mutex mutex_;
    // Maps each statement to the connection it was allocated on. It is filled by allocated and
    // emptied by freed or by freeing the connection.
    std::unordered_map<SQLHSTMT, SQLHDBC> statements_;
    // Maps a connection to its one statement with a pending result. A connection that is free has
    // no entry.
    std::unordered_map<SQLHDBC, SQLHSTMT> holders_;
    // Statements whose latest execute was refused. While a statement is in this set, the
    // diagnostic entry points answer with the busy record instead of asking psqlODBC.
    std::unordered_set<SQLHSTMT> refused_;
};

// A function-local static built on first use, so the rule exists before any exported function
// reaches it, whatever the order of static initialisation in this library.
OneResultRule& one_result_rule() {
    static OneResultRule rule;
    return rule;
}

// The refusal as Microsoft's driver words it.
constexpr char BUSY_STATE[] = "HY000";
// Returned as the message text by refusal_record and refusal_field, so the program under test sees
// the wording it would get from the real server's driver.
constexpr char BUSY_MESSAGE[] =
    "[Microsoft][ODBC Driver 18 for SQL Server]Connection is busy with results for another command";

// SQL_SUCCESS_WITH_INFO counts as success: a warning still means the call did its work.
bool succeeded(SQLRETURN code) {
    return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO;
}

// Whether an execute that returned `code` left a result to read. psqlODBC clears a
// statement's diagnostics on every call, so a warning's result is not asked about, and is
// taken as pending, as SQL Server keeps the messages of a statement with its results.
bool left_result(SQLHSTMT statement, SQLRETURN code) {
    if (code == SQL_SUCCESS_WITH_INFO)
        return true;
    if (code != SQL_SUCCESS)
        return false;
    // Resolved once per process through target, so later calls skip dlsym.
    static const auto count_columns = target<decltype(&::SQLNumResultCols)>("SQLNumResultCols");
    SQLSMALLINT columns = 0;
    // A statement with columns has a result set. A successful statement with no columns (an
    // INSERT, UPDATE or DDL) leaves nothing pending. A failed lookup or call also counts as no
    // result.
    return count_columns && succeeded(count_columns(statement, &columns)) && columns > 0;
}

// The order matters. The rule is consulted before execute runs, so a refused statement sends
// nothing and gets SQL_ERROR with the shim's diagnostics. The hold is taken only after the driver
// returns. SQL_NEED_DATA, SQL_STILL_EXECUTING, SQL_NO_DATA and errors leave the connection free.
template <class Execute> SQLRETURN execute_under_rule(SQLHSTMT statement, Execute execute) {
    if (!one_result_rule().may_execute(statement))
        return SQL_ERROR;
    const SQLRETURN code = execute();
    if (left_result(statement, code))
        one_result_rule().holds(statement);
    return code;
}

// A fetch past the last row frees the connection; so does the end of the last result.
SQLRETURN reading(SQLHSTMT statement, SQLRETURN code) {
    // For SQLMoreResults, SQL_NO_DATA means no further result set. Any other code, including a
    // fetched row or an error, leaves the hold as it was.
    if (code == SQL_NO_DATA)
        one_result_rule().released(statement);
    return code;
}

// Copies `text` into a buffer of `capacity` units of Char, terminated; `length` gets the whole
// text's length in `length_unit`s. Truncation is reported as SQL Server's driver does.
template <class Char, class Length>
SQLRETURN copy_text(const char* text, Char* buffer, SQLLEN capacity, Length* length, SQLLEN length_unit) {
    // The full length is reported even when the text is cut. Example: a 10-character text into
    // capacity 4 copies 3 characters and a terminator, sets *length to 10 (20 with length_unit 2),
    // and returns SQL_SUCCESS_WITH_INFO.
    const std::size_t size = std::strlen(text);
    if (length)
        *length = static_cast<Length>(static_cast<SQLLEN>(size) * length_unit);
    if (buffer && capacity > 0) {
        const std::size_t room = std::min(size, static_cast<std::size_t>(capacity - 1));
        for (std::size_t i = 0; i < room; ++i)
            buffer[i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
        buffer[room] = Char{};
    }
    // A null buffer or a capacity of 0 also yields SQL_SUCCESS_WITH_INFO. A text fits only if its
    // terminator fits too, hence size < capacity.
    return buffer && static_cast<SQLLEN>(size) < capacity ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

// Answers SQLGetDiagRec and SQLGetDiagRecW for a refused statement with a single record. Char is
// SQLCHAR or SQLWCHAR, so one template serves both. Record numbers below 1 are an error, and those
// above 1 find nothing.
template <class Char>
SQLRETURN refusal_record(SQLSMALLINT record, Char* state, SQLINTEGER* native, Char* message,
                         SQLSMALLINT capacity, SQLSMALLINT* length) {
    if (record < 1)
        return SQL_ERROR;
    if (record > 1)
        return SQL_NO_DATA;
    if (state)
        copy_text(BUSY_STATE, state, 6, static_cast<SQLSMALLINT*>(nullptr), 1);
    if (native)
        *native = 0;
    // Only the message copy decides the return. A short message buffer gives
    // SQL_SUCCESS_WITH_INFO, with *length set to the full message length in characters.
    return copy_text(BUSY_MESSAGE, message, capacity, length, 1);
}

// One field of the refusal's diagnostics. `wide` texts are UTF-16 and measured in bytes.
SQLRETURN refusal_field(SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT capacity,
                        SQLSMALLINT* length, bool wide) {
    // For the wide entry point the capacity arrives in bytes and is divided into units, and the
    // reported length is multiplied back to bytes. Example: 12 bytes give 6 SQLWCHARs, and a
    // 5-unit text reports 10.
    const auto text = [&](const char* content) {
        if (wide)
            return copy_text(content, static_cast<SQLWCHAR*>(value),
                             capacity / static_cast<SQLSMALLINT>(sizeof(SQLWCHAR)), length,
                             static_cast<SQLLEN>(sizeof(SQLWCHAR)));
        return copy_text(content, static_cast<SQLCHAR*>(value), capacity, length, 1);
    };
    // Numeric fields ignore capacity and copy the width of the value passed in, which is
    // SQLINTEGER, SQLRETURN or SQLLEN depending on the field. memcpy makes no assumption about the
    // alignment of the caller's pointer.
    const auto number = [&](auto content) {
        if (value)
            std::memcpy(value, &content, sizeof content);
        return SQL_SUCCESS;
    };
    // Record 0 is the header. It reports one record, the return code SQL_ERROR, no rows and an
    // unknown statement kind. Any header field not listed is answered with SQL_ERROR.
    if (record == 0) {
        switch (field) {
        case SQL_DIAG_NUMBER:
            return number(SQLINTEGER{1});
        case SQL_DIAG_RETURNCODE:
            return number(SQLRETURN{SQL_ERROR});
        case SQL_DIAG_ROW_COUNT:
        case SQL_DIAG_CURSOR_ROW_COUNT:
            return number(SQLLEN{0});
        case SQL_DIAG_DYNAMIC_FUNCTION:
            return text("");
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
            return number(SQLINTEGER{SQL_DIAG_UNKNOWN_STATEMENT});
        default:
            return SQL_ERROR;
        }
    }
    // The bounds on the record number are checked only after the header, because 0 is valid for
    // header fields but not for record fields.
    if (record > 1)
        return SQL_NO_DATA;
    if (record < 0)
        return SQL_ERROR;
    switch (field) {
    case SQL_DIAG_SQLSTATE:
        return text(BUSY_STATE);
    case SQL_DIAG_MESSAGE_TEXT:
        return text(BUSY_MESSAGE);
    case SQL_DIAG_NATIVE:
        return number(SQLINTEGER{0});
    case SQL_DIAG_CLASS_ORIGIN:
        return text("ISO 9075");
    case SQL_DIAG_SUBCLASS_ORIGIN:
        return text("ODBC 3.0");
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
        return text("");
    case SQL_DIAG_ROW_NUMBER:
        // Row and column are unknown, because the refusal concerns no particular row or column.
        return number(SQLLEN{SQL_ROW_NUMBER_UNKNOWN});
    case SQL_DIAG_COLUMN_NUMBER:
        return number(SQLINTEGER{SQL_COLUMN_NUMBER_UNKNOWN});
    default:
        return SQL_ERROR;
    }
}

// The login that stands for Windows authentication (the stand-in's logins are ASCII), read at
// every connection: from the environment of the test, or, where the test cannot change the
// environment this library sees (a Windows test under Wine, whose variables stay on the Windows
// side), from the file the environment names, which holds the user and the password on two
// lines. No file: no login.
std::optional<odbc_shim::Login> windows_login() {
    // The file takes precedence. Once its variable is set, the UID and PWD variables are not read,
    // even if the file cannot be opened.
    if (const char* file_name = std::getenv("QUELM_SHIM_WINDOWS_LOGIN_FILE")) {
        std::ifstream file(file_name, std::ios::binary);
        std::string user, password;
        // An unopenable file, or one without a first line, gives no login. Trusted_Connection=yes
        // then connects with no login at all.
        if (!file || !std::getline(file, user))
            return std::nullopt;
        // The result of this getline is not checked. A file with only one line leaves the password
        // empty.
        std::getline(file, password);
        return odbc_shim::Login{odbc_shim::widen(user), odbc_shim::widen(password)};
    }
    const char* user = std::getenv("QUELM_SHIM_WINDOWS_UID");
    const char* password = std::getenv("QUELM_SHIM_WINDOWS_PWD");
    // Without a user there is no login, whatever the password variable holds. A user without a
    // password gets an empty one.
    if (!user)
        return std::nullopt;
    return odbc_shim::Login{odbc_shim::widen(user), odbc_shim::widen(password ? password : "")};
}

// SQL_NTS means null-terminated. Any other negative length, or a null text, makes the callers hand
// the call on unrewritten, so psqlODBC reports the error itself.
bool valid_length(const void* text, long length) {
    return text && (length >= 0 || length == SQL_NTS);
}

// length counts UTF-16 units, not bytes, as the wide ODBC calls count text.
std::u16string wide_text(const SQLWCHAR* text, long length) {
    const auto* units = reinterpret_cast<const char16_t*>(text);
    return length == SQL_NTS ? std::u16string(units)
                             : std::u16string(units, static_cast<std::size_t>(length));
}

std::string narrow_text(const SQLCHAR* text, long length) {
    const auto* bytes = reinterpret_cast<const char*>(text);
    return length == SQL_NTS ? std::string(bytes) : std::string(bytes, static_cast<std::size_t>(length));
}

// The pointer stays valid only while the string lives and is not changed. The callers build the
// string and pass this pointer to the driver within the same function.
SQLWCHAR* as_sqlwchar(std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(text.data());
}
SQLCHAR* as_sqlchar(std::string& text) {
    return reinterpret_cast<SQLCHAR*>(text.data());
}

// The connection string and the statement texts: rewritten, then handed on.

using DriverConnect = decltype(&::SQLDriverConnect);
using DriverConnectW = decltype(&::SQLDriverConnectW);
using SqlText = decltype(&::SQLExecDirect);
using SqlTextW = decltype(&::SQLExecDirectW);

// The narrow text is widened byte by byte, rewritten and narrowed back, so non-ASCII bytes pass
// through as they were. The rewritten string goes out with SQL_NTS, since its length differs from
// the input's. `out` receives psqlODBC's completed connection string, not the one the program
// passed.
SQLRETURN connect_rewritten(DriverConnect function, SQLHDBC connection, SQLHWND window, SQLCHAR* text,
                            SQLSMALLINT length, SQLCHAR* out, SQLSMALLINT out_size, SQLSMALLINT* out_length,
                            SQLUSMALLINT completion) {
    if (!function)
        return SQL_ERROR;
    if (!valid_length(text, length))
        return function(connection, window, text, length, out, out_size, out_length, completion);
    std::string rewritten = odbc_shim::narrow(
        odbc_shim::rewrite_connection_string(odbc_shim::widen(narrow_text(text, length)), windows_login()));
    return function(connection, window, as_sqlchar(rewritten), SQL_NTS, out, out_size, out_length,
                    completion);
}

// The wide twin of the function above. It needs no widening, because the text is already UTF-16.
SQLRETURN connect_rewritten(DriverConnectW function, SQLHDBC connection, SQLHWND window, SQLWCHAR* text,
                            SQLSMALLINT length, SQLWCHAR* out, SQLSMALLINT out_size, SQLSMALLINT* out_length,
                            SQLUSMALLINT completion) {
    if (!function)
        return SQL_ERROR;
    if (!valid_length(text, length))
        return function(connection, window, text, length, out, out_size, out_length, completion);
    std::u16string rewritten = odbc_shim::rewrite_connection_string(wide_text(text, length), windows_login());
    return function(connection, window, as_sqlwchar(rewritten), SQL_NTS, out, out_size, out_length,
                    completion);
}

// The length passed on is the rewritten text's own, because rewriting changes it. Example:
// "@@SERVERNAME" (12 units) becomes "QUELM_SERVERNAME()" (18 units). The narrow form counts bytes,
// and the wide form below counts units.
SQLRETURN with_rewritten_sql(SqlText function, SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
    if (!function)
        return SQL_ERROR;
    if (!valid_length(text, length))
        return function(statement, text, length);
    std::string rewritten =
        odbc_shim::narrow(odbc_shim::rewrite_sql(odbc_shim::widen(narrow_text(text, length))));
    return function(statement, as_sqlchar(rewritten), static_cast<SQLINTEGER>(rewritten.size()));
}

// Same as the narrow form, but on UTF-16 text with no widening.
SQLRETURN with_rewritten_sql(SqlTextW function, SQLHSTMT statement, SQLWCHAR* text, SQLINTEGER length) {
    if (!function)
        return SQL_ERROR;
    if (!valid_length(text, length))
        return function(statement, text, length);
    std::u16string rewritten = odbc_shim::rewrite_sql(wide_text(text, length));
    return function(statement, as_sqlwchar(rewritten), static_cast<SQLINTEGER>(rewritten.size()));
}

} // namespace

// Each exported function gets its own function-local static pointer, so each name is looked up
// with dlsym once, on its first call. The macro always names the variable `function`.
#define TARGET(name) static const auto function = target<decltype(&::name)>(#name)

// The exports keep the ODBC names and C linkage so the driver manager finds them by name. The
// parameters, named a, b and so on, are passed on in their order.
extern "C" SQLRETURN SQL_API SQLDriverConnect(SQLHDBC a, SQLHWND b, SQLCHAR* c, SQLSMALLINT d, SQLCHAR* e,
                                              SQLSMALLINT f, SQLSMALLINT* g, SQLUSMALLINT h) {
    TARGET(SQLDriverConnect);
    return connect_rewritten(function, a, b, c, d, e, f, g, h);
}

extern "C" SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC a, SQLHWND b, SQLWCHAR* c, SQLSMALLINT d, SQLWCHAR* e,
                                               SQLSMALLINT f, SQLSMALLINT* g, SQLUSMALLINT h) {
    TARGET(SQLDriverConnectW);
    return connect_rewritten(function, a, b, c, d, e, f, g, h);
}

// Both the rule check and the rewrite happen inside execute_under_rule. A refused statement
// therefore never has its SQL rewritten or sent.
extern "C" SQLRETURN SQL_API SQLExecDirect(SQLHSTMT a, SQLCHAR* b, SQLINTEGER c) {
    TARGET(SQLExecDirect);
    return execute_under_rule(a, [&] { return with_rewritten_sql(function, a, b, c); });
}

extern "C" SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT a, SQLWCHAR* b, SQLINTEGER c) {
    TARGET(SQLExecDirectW);
    return execute_under_rule(a, [&] { return with_rewritten_sql(function, a, b, c); });
}

// Preparing executes nothing, so the rule is not consulted and no hold is taken; SQLExecute
// applies the rule later. The call still clears an old refusal mark, because psqlODBC now owns the
// handle's diagnostics.
extern "C" SQLRETURN SQL_API SQLPrepare(SQLHSTMT a, SQLCHAR* b, SQLINTEGER c) {
    TARGET(SQLPrepare);
    one_result_rule().called(a);
    return with_rewritten_sql(function, a, b, c);
}

extern "C" SQLRETURN SQL_API SQLPrepareW(SQLHSTMT a, SQLWCHAR* b, SQLINTEGER c) {
    TARGET(SQLPrepareW);
    one_result_rule().called(a);
    return with_rewritten_sql(function, a, b, c);
}

// The calls that take, keep or give up a connection's one pending result.

extern "C" SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT a, SQLHANDLE b, SQLHANDLE* c) {
    // Only statement allocations are recorded, and then b is the parent connection. The recording
    // waits for psqlODBC's success, since *c holds a handle only then.
    TARGET(SQLAllocHandle);
    if (!function)
        return SQL_ERROR;
    const SQLRETURN code = function(a, b, c);
    if (a == SQL_HANDLE_STMT && succeeded(code) && c)
        one_result_rule().allocated(b, *c);
    return code;
}

extern "C" SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT a, SQLHANDLE b) {
    TARGET(SQLFreeHandle);
    // Forgotten first: once freed, psqlODBC may give the address to a new handle at once.
    if (a == SQL_HANDLE_STMT)
        one_result_rule().freed(b);
    else if (a == SQL_HANDLE_DBC)
        one_result_rule().connection_ended(b, true);
    return function ? function(a, b) : SQL_ERROR;
}

extern "C" SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT a, SQLUSMALLINT b) {
    TARGET(SQLFreeStmt);
    // SQL_DROP frees the statement, and SQL_CLOSE closes its cursor and so ends the pending
    // result. SQL_UNBIND and SQL_RESET_PARAMS keep the result pending and only clear a refusal
    // mark.
    if (b == SQL_DROP)
        one_result_rule().freed(a);
    else if (b == SQL_CLOSE)
        one_result_rule().released(a);
    else
        one_result_rule().called(a);
    return function ? function(a, b) : SQL_ERROR;
}

// Closing the cursor ends the pending result even before the last row is fetched.
extern "C" SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT a) {
    TARGET(SQLCloseCursor);
    one_result_rule().released(a);
    return function ? function(a) : SQL_ERROR;
}

// The hold is dropped before psqlODBC disconnects, even if the disconnect then fails.
extern "C" SQLRETURN SQL_API SQLDisconnect(SQLHDBC a) {
    TARGET(SQLDisconnect);
    one_result_rule().connection_ended(a, false);
    return function ? function(a) : SQL_ERROR;
}

// Executing a prepared statement goes through the same rule as a direct execute. The SQL was
// already rewritten by SQLPrepare.
extern "C" SQLRETURN SQL_API SQLExecute(SQLHSTMT a) {
    TARGET(SQLExecute);
    return execute_under_rule(a, [&] { return function ? function(a) : SQL_ERROR; });
}

// Each fetch first clears an old refusal mark. The hold ends only when psqlODBC reports
// SQL_NO_DATA.
extern "C" SQLRETURN SQL_API SQLFetch(SQLHSTMT a) {
    TARGET(SQLFetch);
    one_result_rule().called(a);
    return reading(a, function ? function(a) : SQL_ERROR);
}

extern "C" SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT a, SQLSMALLINT b, SQLLEN c) {
    TARGET(SQLFetchScroll);
    one_result_rule().called(a);
    return reading(a, function ? function(a, b, c) : SQL_ERROR);
}

extern "C" SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT a, SQLUSMALLINT b, SQLLEN c, SQLULEN* d,
                                              SQLUSMALLINT* e) {
    TARGET(SQLExtendedFetch);
    one_result_rule().called(a);
    return reading(a, function ? function(a, b, c, d, e) : SQL_ERROR);
}

// When another result set follows, psqlODBC returns success and the connection stays held. Only
// SQL_NO_DATA, meaning no more results, releases it.
extern "C" SQLRETURN SQL_API SQLMoreResults(SQLHSTMT a) {
    TARGET(SQLMoreResults);
    one_result_rule().called(a);
    return reading(a, function ? function(a) : SQL_ERROR);
}

// A refusal is the shim's own, so it answers for that handle's diagnostics itself.

extern "C" SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLCHAR* d,
                                           SQLINTEGER* e, SQLCHAR* f, SQLSMALLINT g, SQLSMALLINT* h) {
    // A refused statement's diagnostics are the shim's single busy record. All other handles, and
    // a statement after any later call, get psqlODBC's own records.
    TARGET(SQLGetDiagRec);
    if (one_result_rule().was_refused(a, b))
        return refusal_record(c, d, e, f, g, h);
    return function ? function(a, b, c, d, e, f, g, h) : SQL_ERROR;
}

extern "C" SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLWCHAR* d,
                                            SQLINTEGER* e, SQLWCHAR* f, SQLSMALLINT g, SQLSMALLINT* h) {
    // The wide variant uses the same template with SQLWCHAR, so the message length is reported in
    // characters.
    TARGET(SQLGetDiagRecW);
    if (one_result_rule().was_refused(a, b))
        return refusal_record(c, d, e, f, g, h);
    return function ? function(a, b, c, d, e, f, g, h) : SQL_ERROR;
}

extern "C" SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLSMALLINT d,
                                             SQLPOINTER e, SQLSMALLINT f, SQLSMALLINT* g) {
    // For the narrow variant, capacity and lengths are in bytes, which for these ASCII texts equal
    // characters.
    TARGET(SQLGetDiagField);
    if (one_result_rule().was_refused(a, b))
        return refusal_field(c, d, e, f, g, false);
    return function ? function(a, b, c, d, e, f, g) : SQL_ERROR;
}

extern "C" SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLSMALLINT d,
                                              SQLPOINTER e, SQLSMALLINT f, SQLSMALLINT* g) {
    // The wide variant measures text in bytes, so refusal_field is told to convert capacity to
    // units and lengths back to bytes.
    TARGET(SQLGetDiagFieldW);
    if (one_result_rule().was_refused(a, b))
        return refusal_field(c, d, e, f, g, true);
    return function ? function(a, b, c, d, e, f, g) : SQL_ERROR;
}

// Everything else is handed on unchanged.
#define FORWARD(name, parameters, arguments)                                                                 \
    extern "C" SQLRETURN SQL_API name parameters {                                                           \
        TARGET(name);                                                                                        \
        return function ? function arguments : SQL_ERROR;                                                    \
    }

// The calls below pass through without touching the one-result rule. They neither clear a refusal
// mark nor take, keep or release a connection's hold.
FORWARD(SQLBindCol, (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLLEN e, SQLLEN* f),
        (a, b, c, d, e, f))
FORWARD(SQLBindParam,
        (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLSMALLINT d, SQLULEN e, SQLSMALLINT f, SQLPOINTER g,
         SQLLEN* h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLBindParameter,
        (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLSMALLINT d, SQLSMALLINT e, SQLULEN f, SQLSMALLINT g,
         SQLPOINTER h, SQLLEN i, SQLLEN* j),
        (a, b, c, d, e, f, g, h, i, j))
FORWARD(SQLBrowseConnect, (SQLHDBC a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLSMALLINT* f),
        (a, b, c, d, e, f))
FORWARD(SQLBrowseConnectW,
        (SQLHDBC a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLSMALLINT* f),
        (a, b, c, d, e, f))
FORWARD(SQLBulkOperations, (SQLHSTMT a, SQLSMALLINT b), (a, b))
FORWARD(SQLCancel, (SQLHSTMT a), (a))
FORWARD(SQLColAttribute,
        (SQLHSTMT a, SQLUSMALLINT b, SQLUSMALLINT c, SQLPOINTER d, SQLSMALLINT e, SQLSMALLINT* f, SQLLEN* g),
        (a, b, c, d, e, f, g))
FORWARD(SQLColAttributeW,
        (SQLHSTMT a, SQLUSMALLINT b, SQLUSMALLINT c, SQLPOINTER d, SQLSMALLINT e, SQLSMALLINT* f, SQLLEN* g),
        (a, b, c, d, e, f, g))
FORWARD(SQLColumnPrivileges,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f, SQLSMALLINT g,
         SQLCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLColumnPrivilegesW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f, SQLSMALLINT g,
         SQLWCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLColumns,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f, SQLSMALLINT g,
         SQLCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLColumnsW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f, SQLSMALLINT g,
         SQLWCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLConnect,
        (SQLHDBC a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f, SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLConnectW,
        (SQLHDBC a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f, SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLCopyDesc, (SQLHDESC a, SQLHDESC b), (a, b))
FORWARD(SQLDataSources,
        (SQLHENV a, SQLUSMALLINT b, SQLCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLCHAR* f, SQLSMALLINT g,
         SQLSMALLINT* h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLDataSourcesW,
        (SQLHENV a, SQLUSMALLINT b, SQLWCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLWCHAR* f, SQLSMALLINT g,
         SQLSMALLINT* h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLDescribeCol,
        (SQLHSTMT a, SQLUSMALLINT b, SQLCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLSMALLINT* f, SQLULEN* g,
         SQLSMALLINT* h, SQLSMALLINT* i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLDescribeColW,
        (SQLHSTMT a, SQLUSMALLINT b, SQLWCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLSMALLINT* f, SQLULEN* g,
         SQLSMALLINT* h, SQLSMALLINT* i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLDescribeParam,
        (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT* c, SQLULEN* d, SQLSMALLINT* e, SQLSMALLINT* f),
        (a, b, c, d, e, f))
FORWARD(SQLEndTran, (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c), (a, b, c))
FORWARD(SQLForeignKeys,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f, SQLSMALLINT g,
         SQLCHAR* h, SQLSMALLINT i, SQLCHAR* j, SQLSMALLINT k, SQLCHAR* l, SQLSMALLINT m),
        (a, b, c, d, e, f, g, h, i, j, k, l, m))
FORWARD(SQLForeignKeysW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f, SQLSMALLINT g,
         SQLWCHAR* h, SQLSMALLINT i, SQLWCHAR* j, SQLSMALLINT k, SQLWCHAR* l, SQLSMALLINT m),
        (a, b, c, d, e, f, g, h, i, j, k, l, m))
FORWARD(SQLGetConnectAttr, (SQLHDBC a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d, SQLINTEGER* e),
        (a, b, c, d, e))
FORWARD(SQLGetConnectAttrW, (SQLHDBC a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d, SQLINTEGER* e),
        (a, b, c, d, e))
FORWARD(SQLGetCursorName, (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLSMALLINT* d), (a, b, c, d))
FORWARD(SQLGetCursorNameW, (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLSMALLINT* d), (a, b, c, d))
FORWARD(SQLGetData, (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLLEN e, SQLLEN* f),
        (a, b, c, d, e, f))
FORWARD(SQLGetDescField,
        (SQLHDESC a, SQLSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLINTEGER e, SQLINTEGER* f),
        (a, b, c, d, e, f))
FORWARD(SQLGetDescFieldW,
        (SQLHDESC a, SQLSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLINTEGER e, SQLINTEGER* f),
        (a, b, c, d, e, f))
FORWARD(SQLGetDescRec,
        (SQLHDESC a, SQLSMALLINT b, SQLCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLSMALLINT* f, SQLSMALLINT* g,
         SQLLEN* h, SQLSMALLINT* i, SQLSMALLINT* j, SQLSMALLINT* k),
        (a, b, c, d, e, f, g, h, i, j, k))
FORWARD(SQLGetDescRecW,
        (SQLHDESC a, SQLSMALLINT b, SQLWCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLSMALLINT* f,
         SQLSMALLINT* g, SQLLEN* h, SQLSMALLINT* i, SQLSMALLINT* j, SQLSMALLINT* k),
        (a, b, c, d, e, f, g, h, i, j, k))
FORWARD(SQLGetEnvAttr, (SQLHENV a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d, SQLINTEGER* e), (a, b, c, d, e))
FORWARD(SQLGetFunctions, (SQLHDBC a, SQLUSMALLINT b, SQLUSMALLINT* c), (a, b, c))
FORWARD(SQLGetInfo, (SQLHDBC a, SQLUSMALLINT b, SQLPOINTER c, SQLSMALLINT d, SQLSMALLINT* e), (a, b, c, d, e))
FORWARD(SQLGetInfoW, (SQLHDBC a, SQLUSMALLINT b, SQLPOINTER c, SQLSMALLINT d, SQLSMALLINT* e),
        (a, b, c, d, e))
FORWARD(SQLGetStmtAttr, (SQLHSTMT a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d, SQLINTEGER* e),
        (a, b, c, d, e))
FORWARD(SQLGetStmtAttrW, (SQLHSTMT a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d, SQLINTEGER* e),
        (a, b, c, d, e))
FORWARD(SQLGetTypeInfo, (SQLHSTMT a, SQLSMALLINT b), (a, b))
FORWARD(SQLGetTypeInfoW, (SQLHSTMT a, SQLSMALLINT b), (a, b))
FORWARD(SQLNativeSql, (SQLHDBC a, SQLCHAR* b, SQLINTEGER c, SQLCHAR* d, SQLINTEGER e, SQLINTEGER* f),
        (a, b, c, d, e, f))
FORWARD(SQLNativeSqlW, (SQLHDBC a, SQLWCHAR* b, SQLINTEGER c, SQLWCHAR* d, SQLINTEGER e, SQLINTEGER* f),
        (a, b, c, d, e, f))
FORWARD(SQLNumParams, (SQLHSTMT a, SQLSMALLINT* b), (a, b))
FORWARD(SQLNumResultCols, (SQLHSTMT a, SQLSMALLINT* b), (a, b))
FORWARD(SQLParamData, (SQLHSTMT a, SQLPOINTER* b), (a, b))
FORWARD(SQLPrimaryKeys,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f, SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLPrimaryKeysW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f, SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLProcedureColumns,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f, SQLSMALLINT g,
         SQLCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLProcedureColumnsW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f, SQLSMALLINT g,
         SQLWCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLProcedures,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f, SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLProceduresW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f, SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLPutData, (SQLHSTMT a, SQLPOINTER b, SQLLEN c), (a, b, c))
FORWARD(SQLRowCount, (SQLHSTMT a, SQLLEN* b), (a, b))
FORWARD(SQLSetConnectAttr, (SQLHDBC a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d), (a, b, c, d))
FORWARD(SQLSetConnectAttrW, (SQLHDBC a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d), (a, b, c, d))
FORWARD(SQLSetCursorName, (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c), (a, b, c))
FORWARD(SQLSetCursorNameW, (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c), (a, b, c))
FORWARD(SQLSetDescField, (SQLHDESC a, SQLSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLINTEGER e),
        (a, b, c, d, e))
FORWARD(SQLSetDescFieldW, (SQLHDESC a, SQLSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLINTEGER e),
        (a, b, c, d, e))
FORWARD(SQLSetDescRec,
        (SQLHDESC a, SQLSMALLINT b, SQLSMALLINT c, SQLSMALLINT d, SQLLEN e, SQLSMALLINT f, SQLSMALLINT g,
         SQLPOINTER h, SQLLEN* i, SQLLEN* j),
        (a, b, c, d, e, f, g, h, i, j))
FORWARD(SQLSetEnvAttr, (SQLHENV a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d), (a, b, c, d))
FORWARD(SQLSetParam,
        (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLSMALLINT d, SQLULEN e, SQLSMALLINT f, SQLPOINTER g,
         SQLLEN* h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLSetPos, (SQLHSTMT a, SQLSETPOSIROW b, SQLUSMALLINT c, SQLUSMALLINT d), (a, b, c, d))
FORWARD(SQLSetStmtAttr, (SQLHSTMT a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d), (a, b, c, d))
FORWARD(SQLSetStmtAttrW, (SQLHSTMT a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d), (a, b, c, d))
FORWARD(SQLSpecialColumns,
        (SQLHSTMT a, SQLUSMALLINT b, SQLCHAR* c, SQLSMALLINT d, SQLCHAR* e, SQLSMALLINT f, SQLCHAR* g,
         SQLSMALLINT h, SQLUSMALLINT i, SQLUSMALLINT j),
        (a, b, c, d, e, f, g, h, i, j))
FORWARD(SQLSpecialColumnsW,
        (SQLHSTMT a, SQLUSMALLINT b, SQLWCHAR* c, SQLSMALLINT d, SQLWCHAR* e, SQLSMALLINT f, SQLWCHAR* g,
         SQLSMALLINT h, SQLUSMALLINT i, SQLUSMALLINT j),
        (a, b, c, d, e, f, g, h, i, j))
FORWARD(SQLStatistics,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f, SQLSMALLINT g,
         SQLUSMALLINT h, SQLUSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLStatisticsW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f, SQLSMALLINT g,
         SQLUSMALLINT h, SQLUSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLTablePrivileges,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f, SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLTablePrivilegesW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f, SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLTables,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f, SQLSMALLINT g,
         SQLCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLTablesW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f, SQLSMALLINT g,
         SQLWCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
