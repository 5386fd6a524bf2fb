#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "tests/support/scoped_env.h"

#include <memory>

// The SQL Server stand-in used by the integration tests: HSQLDB in SQL Server syntax mode,
// reached through unixODBC and psqlODBC. scripts/standin starts it (the CTest fixture
// "standin" does so once for a whole test run) and writes a state folder; this reads it.
namespace support {

// The environment variable, set by the "standin" CTest fixture, that names the state folder.
inline constexpr char STANDIN_STATE_VARIABLE[] = "QUELM_STANDIN_STATE";

// Optional: an ODBC connection string to a real SQL Server holding the same fixture
// (tests/fixtures/standin/*.tsql); tests that the stand-in cannot run use it when set.
inline constexpr char REAL_SQLSERVER_VARIABLE[] = "QUELM_REAL_SQLSERVER";

// The databases the stand-in serves.
inline constexpr char SAGE_DATABASE[] = "SAGECOMPTA"; // the small Sage-like accounting fixture
inline constexpr char OTHER_DATABASE[] = "AUTREBASE"; // no F_ECRITUREC: not an accounting database
inline constexpr char MASTER_DATABASE[] = "master";   // sys.databases

// The driver name registered at psqlODBC in every private odbcinst.ini the stand-in writes.
inline constexpr char PSQL_DRIVER_NAME[] = "PostgreSQL Unicode";

// Further databases of the fixture: an accounting database without F_JOURNAUX (the journal
// listing falls back on the codes of the entries), and one whose F_JOURNAUX holds no journal
// with a non-blank code.
inline constexpr char SAGE_WITHOUT_JOURNALS_DATABASE[] = "SAGESANSJOURNAUX";
inline constexpr char SAGE_BLANK_JOURNALS_DATABASE[] = "SAGEJOURNAUXVIDES";

// The engine lacks @@SERVERNAME: every database of the stand-in defines this function in its
// place (returning STANDIN_SERVER_NAME), and DB_NAME() returning the database's name.
inline constexpr char SERVERNAME_FUNCTION[] = "QUELM_SERVERNAME()";
inline constexpr char STANDIN_SERVER_NAME[] = "STANDIN";

// The Microsoft driver names the program asks for.
inline constexpr char DRIVER_18_NAME[] = "ODBC Driver 18 for SQL Server";
inline constexpr char DRIVER_17_NAME[] = "ODBC Driver 17 for SQL Server";

class Standin {
public:
    // The running stand-in described by the state folder named in QUELM_STANDIN_STATE, or
    // nullptr when that variable is unset or its state file cannot be read (why_unavailable() says why).
    // Read once per process.
    static const Standin* instance();
    static QString why_unavailable();

    // Reads <state_folder>/standin.env.
    static std::unique_ptr<Standin> from_state_folder(const QString& state_folder, QString* error = nullptr);

    QString state_folder() const { return state_folder_; }
    QString host() const { return host_; }
    int port() const { return port_; }
    QString user() const { return user_; }
    QString password() const { return password_; }
    qint64 pid() const { return pid_; }
    // The folder holding the stand-in's own odbcinst.ini ("PostgreSQL Unicode" at psqlodbcw.so).
    QString odbc_folder() const;

    // A connection string for psqlODBC itself, values unbraced (psqlODBC reads braces literally):
    // "DRIVER={PostgreSQL Unicode};SERVER=…;PORT=…;DATABASE=…;UID=…;PWD=…;".
    // HSQLDB keeps its database aliases in lower case and looks up the name a PostgreSQL client
    // sends exactly as sent, so the database name is sent in lower case (see database_alias).
    QString psql_connection_string(const QString& database) const;
    // The same with another registered driver name (e.g. DRIVER_18_NAME registered at psqlODBC).
    QString connection_string_for_driver(const QString& driver_name, const QString& database) const;

private:
    QString state_folder_;
    QString host_;
    int port_ = 0;
    QString user_;
    QString password_;
    qint64 pid_ = 0;
};

// The name under which the stand-in serves a database: HSQLDB aliases are lower case.
QString database_alias(const QString& database);

// Debian's psqlODBC (Unicode) driver library (under Wine, its Windows name).
QString psql_driver_library();

// The value of QUELM_REAL_SQLSERVER, empty when unset.
QString real_sqlserver_connection_string();

// Where the integration tests connect to a database of the fixture: the real SQL Server when
// QUELM_REAL_SQLSERVER is set (its string with "DATABASE={name};" appended), otherwise the
// stand-in through psqlODBC. Empty when neither is available.
bool using_real_sqlserver();
QString fixture_connection_string(const QString& database);

struct OdbcDriverEntry {
    QString name;    // e.g. "ODBC Driver 18 for SQL Server"
    QString library; // absolute path; may name a file that does not exist
};

// Writes <folder>/odbcinst.ini registering each driver (a Driver= line). With a
// trace file, also "[ODBC] Trace=Yes, TraceFile=<trace_file>" so that the driver manager
// records every call. Creates the folder. Returns false when the file cannot be written, or
// when the trace file's name is longer than the 63 bytes the driver manager keeps of it.
bool write_odbcinst(const QString& folder, const QList<OdbcDriverEntry>& drivers,
                    const QString& trace_file = {});

// unixODBC reads ODBCSYSINI once per process and keeps that folder for the rest of it; so every
// test process that links this gets a private folder of its own, set in ODBCSYSINI before
// main() runs, whose odbcinst.ini first registers only "PostgreSQL Unicode" at psqlODBC. This
// is that file.
QString process_odbcinst_file();

// Under Wine, where the driver manager reads the trace setting before any test can write it,
// the process's odbcinst.ini has the trace on from the start, into this file; every
// registration the process makes must keep that trace file (ShimOdbc does). Empty elsewhere.
QString process_trace_file();

// For one scope, the process's odbcinst.ini holds a copy of <folder>/odbcinst.ini; the former
// content comes back when the scope ends. Mind unixODBC's cache: once a process has looked up
// a driver name (or the [ODBC] Trace setting), it keeps the answer for a while whatever the
// file says later. So register each driver name once per process, before its first use, and
// switch tracing on before the process's first connection; a test that needs several
// registrations of one name runs each in a child process (tests/database/test_catalogue.cpp).
class ScopedOdbcSysIni {
public:
    explicit ScopedOdbcSysIni(const QString& folder);
    ScopedOdbcSysIni(const ScopedOdbcSysIni&) = delete;
    ScopedOdbcSysIni& operator=(const ScopedOdbcSysIni&) = delete;

private:
    ScopedFileContent content_;
};

// The statement texts a unixODBC trace file records for SQLExecDirect(W) and SQLPrepare(W),
// in call order; the second reads them from a trace's text.
QStringList traced_statements(const QString& trace_file);
QStringList traced_statements_in(const QString& trace_text);

} // namespace support
