#include "tests/support/standin.h"

#include "tests/support/linux_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace support {

namespace {

struct Loaded {
    std::unique_ptr<Standin> standin;
    QString error;
};

const Loaded& loaded() {
    static const Loaded state = [] {
        Loaded result;
        const QString folder = qEnvironmentVariable(STANDIN_STATE_VARIABLE);
        if (folder.isEmpty()) {
            result.error = QStringLiteral("%1 is not set: run the test through ctest (fixture \"standin\")")
                               .arg(QLatin1String(STANDIN_STATE_VARIABLE));
            return result;
        }
        result.standin = Standin::from_state_folder(folder, &result.error);
        return result;
    }();
    return state;
}

void write_file(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

// The driver manager keeps only this many bytes of TraceFile, and writes no trace at all when
// the shortened name leads nowhere.
constexpr qsizetype TRACE_FILE_LIMIT = 63;

QString odbcinst_text(const QList<OdbcDriverEntry>& drivers, const QString& trace_file) {
    QString text;
    if (!trace_file.isEmpty())
        // Written by the driver manager, which is the Linux one also under Wine.
        text += QStringLiteral("[ODBC]\nTrace=Yes\nTraceFile=%1\n\n").arg(linux_path(trace_file));
    for (const OdbcDriverEntry& driver : drivers)
        text += QStringLiteral("[%1]\nDriver=%2\n\n").arg(driver.name, linux_path(driver.library));
    return text;
}

QByteArray default_odbcinst(const QString& trace_file = {}) {
    return odbcinst_text({{QLatin1String(PSQL_DRIVER_NAME), psql_driver_library()}}, trace_file).toUtf8();
}

// unixODBC reads ODBCSYSINI once per process and keeps the folder, so a test process gets one
// private folder of its own, fixed before its first ODBC call, whose odbcinst.ini
// ScopedOdbcSysIni rewrites. The file itself is read afresh on every connection.
//
// Under Wine the driver manager behind odbc32 is the Linux one, which sees only the environment
// the process was started with, never a variable set from inside: there the folder is given
// from outside in ODBCSYSINI (the build gives each test its own) and used as it is. And there
// the driver manager's trace is on from the start, into one file for the whole process: Wine's
// odbc32 opens an ODBC environment as soon as it is loaded, so the driver manager reads the
// trace setting then, and answers every later reading of it from its cache for 20 seconds; a
// trace switched on by the test would start late, or not at all. The file lies in the Linux
// side's /tmp, as the Windows temporary folder's Unix name outgrows what TraceFile keeps.
struct ProcessSysIni {
    QTemporaryDir temporary{linux_temp_path() + QStringLiteral("/quelm-odbcsysini-XXXXXX")};
    QDir folder;
    QString trace_file;
    ProcessSysIni() {
#ifdef Q_OS_WIN
        const QString given = windows_path(qEnvironmentVariable("ODBCSYSINI"));
        if (!given.isEmpty() && QDir().mkpath(given) && temporary.isValid()) {
            folder = QDir(given);
            trace_file = temporary.filePath(QStringLiteral("trace.log"));
            write_file(folder.filePath(QStringLiteral("odbcinst.ini")), default_odbcinst(trace_file));
            return;
        }
#endif
        if (!temporary.isValid())
            return;
        folder = QDir(temporary.path());
        write_file(folder.filePath(QStringLiteral("odbcinst.ini")), default_odbcinst());
        qputenv("ODBCSYSINI", QFile::encodeName(folder.path()));
        qunsetenv("ODBCINSTINI");
    }
};

ProcessSysIni& process_sys_ini() {
    static ProcessSysIni sys_ini;
    return sys_ini;
}

// Made before main(), so before any connection of the test.
[[maybe_unused]] const ProcessSysIni& g_process_sys_ini = process_sys_ini();

} // namespace

QString process_odbcinst_file() {
    return process_sys_ini().folder.filePath(QStringLiteral("odbcinst.ini"));
}

QString process_trace_file() {
    return process_sys_ini().trace_file;
}

const Standin* Standin::instance() {
    return loaded().standin.get();
}

QString Standin::why_unavailable() {
    return loaded().error;
}

std::unique_ptr<Standin> Standin::from_state_folder(const QString& state_folder, QString* error) {
    const QString path = QDir(state_folder).filePath(QStringLiteral("standin.env"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error =
                QStringLiteral("cannot read %1: is the stand-in running (scripts/standin start)?").arg(path);
        return nullptr;
    }
    QHash<QString, QString> values;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1));
    }
    auto standin = std::make_unique<Standin>();
    standin->state_folder_ = QFileInfo(state_folder).absoluteFilePath();
    standin->host_ = values.value(QStringLiteral("STANDIN_HOST"));
    standin->port_ = values.value(QStringLiteral("STANDIN_PORT")).toInt();
    standin->user_ = values.value(QStringLiteral("STANDIN_USER"));
    standin->password_ = values.value(QStringLiteral("STANDIN_PASSWORD"));
    standin->pid_ = values.value(QStringLiteral("STANDIN_PID")).toLongLong();
    if (standin->host_.isEmpty() || standin->port_ <= 0 || standin->user_.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 lacks STANDIN_HOST, STANDIN_PORT or STANDIN_USER").arg(path);
        return nullptr;
    }
    return standin;
}

QString Standin::odbc_folder() const {
    return QDir(state_folder_).filePath(QStringLiteral("odbc"));
}

QString Standin::psql_connection_string(const QString& database) const {
    return connection_string_for_driver(QLatin1String(PSQL_DRIVER_NAME), database);
}

QString Standin::connection_string_for_driver(const QString& driver_name, const QString& database) const {
    return QStringLiteral("DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4;UID=%5;PWD=%6;")
        .arg(driver_name, host_, QString::number(port_), database_alias(database), user_, password_);
}

QString database_alias(const QString& database) {
    return database.toLower();
}

QString psql_driver_library() {
    const QString configured = qEnvironmentVariable("QUELM_PSQLODBC");
    return windows_path(configured.isEmpty() ? QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so")
                                             : configured);
}

QString real_sqlserver_connection_string() {
    return qEnvironmentVariable(REAL_SQLSERVER_VARIABLE);
}

bool using_real_sqlserver() {
    return !real_sqlserver_connection_string().isEmpty();
}

QString fixture_connection_string(const QString& database) {
    QString real = real_sqlserver_connection_string();
    if (!real.isEmpty()) {
        if (!real.endsWith(QLatin1Char(';')))
            real += QLatin1Char(';');
        QString escaped = database;
        escaped.replace(QLatin1Char('}'), QLatin1String("}}"));
        return real + QStringLiteral("DATABASE={") + escaped + QStringLiteral("};");
    }
    const Standin* standin = Standin::instance();
    return standin ? standin->psql_connection_string(database) : QString();
}

bool write_odbcinst(const QString& folder, const QList<OdbcDriverEntry>& drivers, const QString& trace_file) {
    if (!trace_file.isEmpty() && linux_path(trace_file).toUtf8().size() > TRACE_FILE_LIMIT) {
        qWarning("the driver manager would cut the trace file's name %s short: choose a shorter one",
                 qPrintable(linux_path(trace_file)));
        return false;
    }
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(QDir(folder).filePath(QStringLiteral("odbcinst.ini")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(odbcinst_text(drivers, trace_file).toUtf8());
    return file.commit();
}

ScopedOdbcSysIni::ScopedOdbcSysIni(const QString& folder) : content_(process_odbcinst_file()) {
    QFile wanted(QDir(folder).filePath(QStringLiteral("odbcinst.ini")));
    QByteArray text;
    if (wanted.open(QIODevice::ReadOnly))
        text = wanted.readAll();
    content_.write(text);
}

QStringList traced_statements(const QString& trace_file) {
    QFile file(trace_file);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return traced_statements_in(QString::fromUtf8(file.readAll()));
}

QStringList traced_statements_in(const QString& text) {
    // unixODBC writes the entry of each call as "[SQLExecDirectW.c]…Entry:…SQL = [text][length = n]"
    // and may shorten a long text; the statement's beginning is always there.
    static const QRegularExpression entry(
        QStringLiteral(
            R"(\[(?:SQLExecDirect|SQLPrepare)W?\.c\]\[\d+\]\s*Entry:.*?SQL = \[(.*?)\]\[length = )"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList statements;
    for (auto match = entry.globalMatch(text); match.hasNext();)
        statements.append(match.next().captured(1));
    return statements;
}

} // namespace support
