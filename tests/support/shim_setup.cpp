/*
 * Registers the test ODBC driver under the given names in the process's odbcinst.ini with unixODBC
 * tracing on. It also hands that driver a login for Windows authentication through environment
 * variables and, when named, a file. ShimOdbc's members do this in declaration order. The login
 * file is bound first, then _register writes odbcinst.ini into the per-process folder and reports
 * any failure into error_. After that, sys_ini_ copies that file over the process's odbcinst.ini.
 * TraceSince records the trace file's size when it is built and reads only what was appended
 * later, to list statements and driver names and to count connections.
 */
#include "tests/support/shim_setup.h"

#include "tests/support/linux_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

namespace support {

namespace {

// The odbcinst.ini and trace of this process's ShimOdbc.
QString process_folder() {
    // Static, so every ShimOdbc of the process shares one folder; the QTemporaryDir removes it
    // when the process ends.
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quelm-odbc-shim-XXXXXX"));
    return folder.path();
}

// The four-iterator std::equal also returns false for lists of different length; order counts, so
// the same drivers in another order differ.
bool same_drivers(const QList<OdbcDriverEntry>& a, const QList<OdbcDriverEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const OdbcDriverEntry& x, const OdbcDriverEntry& y) {
                          return x.name == y.name && x.library == y.library;
                      });
}

} // namespace

QString odbc_shim_library() {
#ifdef QUELM_ODBC_SHIM_LIBRARY
    // A Linux library in every lane: under Wine the tests see it through Wine's drive of the
    // Linux side.
    return windows_path(QStringLiteral(QUELM_ODBC_SHIM_LIBRARY));
#else
    return {};
#endif
}

QList<OdbcDriverEntry> shim_drivers() {
    return {{QString::fromLatin1(DRIVER_18_NAME), odbc_shim_library()},
            {QString::fromLatin1(DRIVER_17_NAME), odbc_shim_library()}};
}

QString shim_server(const Standin& standin) {
    return standin.host() + u',' + QString::number(standin.port());
}

QString ShimOdbc::trace_file() {
    const QString from_the_start = process_trace_file();
    // Uses the trace file fixed at process start where there is one (under Wine); elsewhere uses
    // trace.log in this process's folder.
    return from_the_start.isEmpty() ? QDir(process_folder()).filePath(QStringLiteral("trace.log"))
                                    : from_the_start;
}

bool ShimOdbc::_register(const QList<OdbcDriverEntry>& drivers, QString& error) {
    // Holds the first successful registration only; a failed attempt leaves it unset, so a later
    // call may still register other drivers.
    static std::optional<QList<OdbcDriverEntry>> first;
    if (odbc_shim_library().isEmpty() || !QFileInfo::exists(odbc_shim_library())) {
        error = QStringLiteral("the test ODBC driver is not built here");
    } else if (first && !same_drivers(*first, drivers)) {
        error = QStringLiteral("this process registered other drivers before, and unixODBC keeps the first "
                               "registration: run this case in a test process of its own");
    } else if (!write_odbcinst(
                   process_folder(),
                   QList<OdbcDriverEntry>{{QLatin1String(PSQL_DRIVER_NAME), psql_driver_library()}} + drivers,
                   trace_file())) {
        error = QStringLiteral("cannot write %1/odbcinst.ini").arg(process_folder());
    } else {
        first = drivers;
        return true;
    }
    return false;
}

// error_ is built before registered_, so _register can fill it; sys_ini_ comes last and so copies
// the odbcinst.ini just written.
ShimOdbc::ShimOdbc(const Standin& standin, const QList<OdbcDriverEntry>& drivers)
    : login_file_(windows_path(qEnvironmentVariable(SHIM_WINDOWS_LOGIN_FILE_VARIABLE))),
      registered_(_register(drivers, error_)), sys_ini_(process_folder()) {
    set_windows_login(standin.user(), standin.password());
}

void ShimOdbc::set_windows_login(const QString& user, const QString& password) {
    login_.set(SHIM_WINDOWS_USER_VARIABLE, user.toUtf8());
    login_.set(SHIM_WINDOWS_PASSWORD_VARIABLE, password.toUtf8());
    // The login file is written only when the starting environment names one.
    if (qEnvironmentVariableIsEmpty(SHIM_WINDOWS_LOGIN_FILE_VARIABLE))
        return;
    if (!login_file_.write(user.toUtf8() + '\n' + password.toUtf8() + '\n')) {
        const QString failure = QStringLiteral("cannot write the login file %1")
                                    .arg(qEnvironmentVariable(SHIM_WINDOWS_LOGIN_FILE_VARIABLE));
        qWarning("%s", qPrintable(failure));
        // Keeps the earliest error, so a registration failure is not overwritten by a later
        // login-file failure.
        if (error_.isEmpty())
            error_ = failure;
    }
}

// A missing trace file gives size 0, so text() then reads it from its beginning.
TraceSince::TraceSince() : start_(QFileInfo(ShimOdbc::trace_file()).size()) {}

QString TraceSince::text() const {
    QFile file(ShimOdbc::trace_file());
    // If the file is missing or shorter than start_, the result is empty rather than an error.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(start_))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList TraceSince::statements() const {
    return traced_statements_in(text());
}

QStringList TraceSince::attempted_drivers() const {
    // Captures the name between the braces of DRIVER={…} in each traced connection string.
    static const QRegularExpression connect_entry(QStringLiteral(R"(Str In = \[DRIVER=\{([^}]*)\})"));
    QStringList drivers;
    for (const QRegularExpressionMatch& match : connect_entry.globalMatch(text()))
        drivers.append(match.captured(1));
    return drivers;
}

int TraceSince::opened() const {
    // Counts only exits reporting SQL_SUCCESS, so failed connection attempts are not counted as
    // opened.
    static const QRegularExpression exit(
        QStringLiteral(R"(\[SQLDriverConnectW\.c\]\[\d+\]\s*Exit:\[SQL_SUCCESS)"));
    return static_cast<int>(text().count(exit));
}

int TraceSince::closed() const {
    static const QRegularExpression exit(
        QStringLiteral(R"(\[SQLDisconnect\.c\]\[\d+\]\s*Exit:\[SQL_SUCCESS)"));
    return static_cast<int>(text().count(exit));
}

QPair<QString, QString> shim_login(const Standin& standin, const QString& kind) {
    if (kind == u"standin")
        return {standin.user(), standin.password()};
    if (kind == u"shim data")
        return {QLatin1String(SHIM_DATA_USER), QLatin1String(SHIM_DATA_PASSWORD)};
    if (kind == u"wrong password")
        return {standin.user(), QStringLiteral("not;the}password")};
    // Any other kind gives an empty user and password.
    return {};
}

} // namespace support
