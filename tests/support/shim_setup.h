#pragma once

#include "tests/support/scoped_env.h"
#include "tests/support/standin.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The program's own connection strings and statements on the stand-in: the test ODBC driver
// (tests/support/odbc_shim) registered under Microsoft's driver names.
namespace support {

// The login the test driver uses for Windows authentication ("Trusted_Connection=yes").
inline constexpr char SHIM_WINDOWS_USER_VARIABLE[] = "QUELM_SHIM_WINDOWS_UID";
inline constexpr char SHIM_WINDOWS_PASSWORD_VARIABLE[] = "QUELM_SHIM_WINDOWS_PWD";
// Where the test's own variables do not reach the test driver (a Windows test under Wine), the
// environment the test starts with names a file, and the driver reads that login from it
// instead: the user and the password, one line each.
inline constexpr char SHIM_WINDOWS_LOGIN_FILE_VARIABLE[] = "QUELM_SHIM_WINDOWS_LOGIN_FILE";

// The login of the data set that tests/fixtures/standin/shim/sagecompta.sql adds to SAGECOMPTA
// (CTest fixture "standin_shim"): its default schema holds entries that form groups under the
// date criteria. The password holds ";", "}", "=" and "{" on purpose.
inline constexpr char SHIM_DATA_USER[] = "QUELM_SHIM";
inline constexpr char SHIM_DATA_PASSWORD[] = "Shim;pw}=x{1";

// The test driver's library (under Wine, its Windows name); empty where it is not built.
QString odbc_shim_library();

// "ODBC Driver 18 for SQL Server" and "ODBC Driver 17 for SQL Server", both at the test driver.
QList<OdbcDriverEntry> shim_drivers();

// The stand-in's address as a user types it for SQL Server: "host,port".
QString shim_server(const Standin& standin);

// For one scope: registers `drivers`, beside "PostgreSQL Unicode", in the process's
// odbcinst.ini (ScopedOdbcSysIni) with the unixODBC trace on, and gives the test driver the
// stand-in's login for Windows authentication (in its variables, and in the file named by
// SHIM_WINDOWS_LOGIN_FILE_VARIABLE when that is set). Then
// database::build_connection_strings(shim_server(standin), database, user, password) reaches
// the stand-in as it would reach SQL Server.
//
// unixODBC's driver manager caches what it reads from odbcinst.ini (each driver's library,
// the trace setting) inside itself, beyond reach, for as long as the process keeps asking: a
// process sees the registration of its first connection. So every ShimOdbc of a process must
// register the same drivers (is_ready() is false otherwise), tracing goes to one file for the
// whole process, and a test of other registrations runs in a process of its own.
// Connections are made in the scope and from one thread at a time, as the workers do.
class ShimOdbc {
public:
    explicit ShimOdbc(const Standin& standin, const QList<OdbcDriverEntry>& drivers = shim_drivers());
    ShimOdbc(const ShimOdbc&) = delete;
    ShimOdbc& operator=(const ShimOdbc&) = delete;

    // False when the test driver is not built, odbcinst.ini or the login file cannot be written
    // or this process registered other drivers before; error() says why.
    bool is_ready() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    // Another login for Windows authentication than the stand-in's own (e.g. SHIM_DATA_USER).
    void set_windows_login(const QString& user, const QString& password);

    // The trace of every ODBC call of the process, from its first ShimOdbc on (under Wine from
    // its start: process_trace_file()); it only grows.
    static QString trace_file();

private:
    static bool _register(const QList<OdbcDriverEntry>& drivers, QString& error);

    ScopedEnv login_;
    ScopedFileContent login_file_;
    QString error_;
    bool registered_;
    ScopedOdbcSysIni sys_ini_;
};

// What the process's driver manager trace (ShimOdbc::trace_file()) records from the moment
// this is made on.
class TraceSince {
public:
    TraceSince();

    QString text() const;
    // The statement texts sent, in call order (traced_statements).
    QStringList statements() const;
    // The driver names of the connection attempts, in order.
    QStringList attempted_drivers() const;
    // Connections opened, and connections closed again.
    int opened() const;
    int closed() const;

private:
    qint64 start_;
};

// User and password of a kind of login the shim tests use: "standin", "shim data",
// "wrong password"; any other kind is Windows authentication (the empty user).
QPair<QString, QString> shim_login(const Standin& standin, const QString& kind);

} // namespace support
