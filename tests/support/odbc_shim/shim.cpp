// A test-only ODBC driver for the SQL Server stand-in, never installed or shipped. The private
// odbcinst.ini of a test registers it under the names of Microsoft's drivers; it loads
// psqlODBC and hands every call on, returning psqlODBC's own handles, so that psqlODBC's
// diagnostics reach the driver manager unchanged. It changes only the connection string and
// two T-SQL fragments (rewrite.h).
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

#include <cstdio>
#include <cstdlib>
#include <string>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR is UTF-16");

namespace {

// The real driver, loaded once and kept for the life of the process, as the driver manager
// keeps the drivers it loads: psqlODBC's handles may outlive this library's own use of it.
void* target_driver() {
    static void* const handle = [] {
        void* loaded = dlopen(QUELM_SHIM_TARGET_DRIVER, RTLD_NOW | RTLD_LOCAL);
        if (!loaded)
            std::fprintf(stderr, "quelm_odbc_shim: cannot load %s: %s\n", QUELM_SHIM_TARGET_DRIVER,
                         dlerror());
        return loaded;
    }();
    return handle;
}

template <class Function> Function target(const char* name) {
    void* driver = target_driver();
    return driver ? reinterpret_cast<Function>(dlsym(driver, name)) : nullptr;
}

// The login that stands for Windows authentication, from the environment of the test (the
// stand-in's login is ASCII).
std::optional<odbc_shim::Login> windows_login() {
    const char* user = std::getenv("QUELM_SHIM_WINDOWS_UID");
    const char* password = std::getenv("QUELM_SHIM_WINDOWS_PWD");
    if (!user)
        return std::nullopt;
    return odbc_shim::Login{odbc_shim::widen(user), odbc_shim::widen(password ? password : "")};
}

bool valid_length(const void* text, long length) {
    return text && (length >= 0 || length == SQL_NTS);
}

std::u16string wide_text(const SQLWCHAR* text, long length) {
    const auto* units = reinterpret_cast<const char16_t*>(text);
    return length == SQL_NTS ? std::u16string(units)
                             : std::u16string(units, static_cast<std::size_t>(length));
}

std::string narrow_text(const SQLCHAR* text, long length) {
    const auto* bytes = reinterpret_cast<const char*>(text);
    return length == SQL_NTS ? std::string(bytes) : std::string(bytes, static_cast<std::size_t>(length));
}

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

SQLRETURN with_rewritten_sql(SqlText function, SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
    if (!function)
        return SQL_ERROR;
    if (!valid_length(text, length))
        return function(statement, text, length);
    std::string rewritten =
        odbc_shim::narrow(odbc_shim::rewrite_sql(odbc_shim::widen(narrow_text(text, length))));
    return function(statement, as_sqlchar(rewritten), static_cast<SQLINTEGER>(rewritten.size()));
}

SQLRETURN with_rewritten_sql(SqlTextW function, SQLHSTMT statement, SQLWCHAR* text, SQLINTEGER length) {
    if (!function)
        return SQL_ERROR;
    if (!valid_length(text, length))
        return function(statement, text, length);
    std::u16string rewritten = odbc_shim::rewrite_sql(wide_text(text, length));
    return function(statement, as_sqlwchar(rewritten), static_cast<SQLINTEGER>(rewritten.size()));
}

} // namespace

#define TARGET(name) static const auto function = target<decltype(&::name)>(#name)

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

extern "C" SQLRETURN SQL_API SQLExecDirect(SQLHSTMT a, SQLCHAR* b, SQLINTEGER c) {
    TARGET(SQLExecDirect);
    return with_rewritten_sql(function, a, b, c);
}

extern "C" SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT a, SQLWCHAR* b, SQLINTEGER c) {
    TARGET(SQLExecDirectW);
    return with_rewritten_sql(function, a, b, c);
}

extern "C" SQLRETURN SQL_API SQLPrepare(SQLHSTMT a, SQLCHAR* b, SQLINTEGER c) {
    TARGET(SQLPrepare);
    return with_rewritten_sql(function, a, b, c);
}

extern "C" SQLRETURN SQL_API SQLPrepareW(SQLHSTMT a, SQLWCHAR* b, SQLINTEGER c) {
    TARGET(SQLPrepareW);
    return with_rewritten_sql(function, a, b, c);
}

// Everything else is handed on unchanged.
#define FORWARD(name, parameters, arguments)                                                                 \
    extern "C" SQLRETURN SQL_API name parameters {                                                           \
        TARGET(name);                                                                                        \
        return function ? function arguments : SQL_ERROR;                                                    \
    }

FORWARD(SQLAllocHandle, (SQLSMALLINT a, SQLHANDLE b, SQLHANDLE* c), (a, b, c))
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
FORWARD(SQLCloseCursor, (SQLHSTMT a), (a))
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
FORWARD(SQLDisconnect, (SQLHDBC a), (a))
FORWARD(SQLEndTran, (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c), (a, b, c))
FORWARD(SQLExecute, (SQLHSTMT a), (a))
FORWARD(SQLExtendedFetch, (SQLHSTMT a, SQLUSMALLINT b, SQLLEN c, SQLULEN* d, SQLUSMALLINT* e),
        (a, b, c, d, e))
FORWARD(SQLFetch, (SQLHSTMT a), (a))
FORWARD(SQLFetchScroll, (SQLHSTMT a, SQLSMALLINT b, SQLLEN c), (a, b, c))
FORWARD(SQLForeignKeys,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f, SQLSMALLINT g,
         SQLCHAR* h, SQLSMALLINT i, SQLCHAR* j, SQLSMALLINT k, SQLCHAR* l, SQLSMALLINT m),
        (a, b, c, d, e, f, g, h, i, j, k, l, m))
FORWARD(SQLForeignKeysW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f, SQLSMALLINT g,
         SQLWCHAR* h, SQLSMALLINT i, SQLWCHAR* j, SQLSMALLINT k, SQLWCHAR* l, SQLSMALLINT m),
        (a, b, c, d, e, f, g, h, i, j, k, l, m))
FORWARD(SQLFreeHandle, (SQLSMALLINT a, SQLHANDLE b), (a, b))
FORWARD(SQLFreeStmt, (SQLHSTMT a, SQLUSMALLINT b), (a, b))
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
FORWARD(SQLGetDiagField,
        (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLSMALLINT d, SQLPOINTER e, SQLSMALLINT f,
         SQLSMALLINT* g),
        (a, b, c, d, e, f, g))
FORWARD(SQLGetDiagFieldW,
        (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLSMALLINT d, SQLPOINTER e, SQLSMALLINT f,
         SQLSMALLINT* g),
        (a, b, c, d, e, f, g))
FORWARD(SQLGetDiagRec,
        (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLCHAR* d, SQLINTEGER* e, SQLCHAR* f, SQLSMALLINT g,
         SQLSMALLINT* h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLGetDiagRecW,
        (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLWCHAR* d, SQLINTEGER* e, SQLWCHAR* f, SQLSMALLINT g,
         SQLSMALLINT* h),
        (a, b, c, d, e, f, g, h))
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
FORWARD(SQLMoreResults, (SQLHSTMT a), (a))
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
