#include "tests/support/linux_tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>
#else
#include <csignal>
#include <sys/resource.h>
#endif

namespace support {

namespace {

#ifdef Q_OS_WIN
// Wine's own call that names the Unix file behind a Windows path; absent on Windows itself.
using UnixFileName = char*(__cdecl*)(const wchar_t*);

UnixFileName wine_unix_file_name() {
    return reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
}

using DosFileName = wchar_t*(__cdecl*)(const char*);

DosFileName wine_dos_file_name() {
    return reinterpret_cast<DosFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name")));
}

// Wine starts a Unix program like any other, but gives neither a handle to wait on nor the
// pipes it was handed: a shell runs the program (after `launcher`, a shell text that may start
// it) with its output going to a file, then writes its exit status to another, which is
// awaited. Gives the status, or -1 when the program does not start or end in time.
struct WineRun {
    int status = -1;
    QByteArray output;
};

WineRun run_under_wine(const QString& program, const QStringList& arguments, int timeout_ms,
                       const QString& launcher = {}) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString unix_folder = linux_path(folder.path());
    QString command =
        QStringLiteral(R"("Z:\usr\bin\sh" -c "%1\"$0\" \"$@\" > '%2/output'; echo $? > '%2/status'" "%3")")
            .arg(launcher, unix_folder, program);
    for (const QString& argument : arguments)
        command += QStringLiteral(" \"") + argument + QLatin1Char('"');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    std::wstring line = command.toStdWString();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        qWarning("%s could not be started: error %lu", qPrintable(program), GetLastError());
        return {};
    }
    if (started.hThread)
        CloseHandle(started.hThread);
    if (started.hProcess)
        CloseHandle(started.hProcess);
    QElapsedTimer timer;
    timer.start();
    QByteArray status;
    while (timer.elapsed() < timeout_ms) {
        QFile file(folder.filePath(QStringLiteral("status")));
        if (file.open(QIODevice::ReadOnly) && (status = file.readAll()).endsWith('\n'))
            break;
        QThread::msleep(20);
    }
    WineRun run;
    QFile output(folder.filePath(QStringLiteral("output")));
    if (output.open(QIODevice::ReadOnly))
        run.output = output.readAll();
    bool number = false;
    run.status = status.trimmed().toInt(&number);
    if (!number) {
        qWarning("%s did not end in time", qPrintable(program));
        run.status = -1;
    }
    return run;
}
#endif

} // namespace

QString linux_path(const QString& path) {
#ifdef Q_OS_WIN
    if (const UnixFileName to_unix = wine_unix_file_name()) {
        char* name = to_unix(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
        if (!name)
            return path;
        const QString result = QString::fromUtf8(name);
        HeapFree(GetProcessHeap(), 0, name);
        return result;
    }
#endif
    return path;
}

QString windows_path(const QString& path) {
#ifdef Q_OS_WIN
    if (const DosFileName to_dos = wine_dos_file_name()) {
        wchar_t* name = to_dos(path.toUtf8().constData());
        if (!name)
            return path;
        const QString result = QDir::fromNativeSeparators(QString::fromWCharArray(name));
        HeapFree(GetProcessHeap(), 0, name);
        return result;
    }
#endif
    return path;
}

QString linux_temp_path() {
#ifdef Q_OS_WIN
    if (wine_dos_file_name())
        return windows_path(QStringLiteral("/tmp"));
#endif
    return QDir::tempPath();
}

QByteArray run_linux_tool(const QString& program, const QStringList& arguments, int timeout_ms) {
#ifdef Q_OS_WIN
    if (wine_unix_file_name()) {
        QStringList unix_arguments;
        for (const QString& argument : arguments)
            unix_arguments.append(QFileInfo::exists(argument) ? linux_path(argument) : argument);
        const WineRun run = run_under_wine(QStringLiteral("/usr/bin/") + program, unix_arguments, timeout_ms);
        if (run.status != 0) {
            qWarning("%s failed: exit status %d", qPrintable(program), run.status);
            return {};
        }
        return run.output;
    }
#endif
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeout_ms) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s %s", qPrintable(program), qPrintable(process.errorString()),
                 process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

bool file_size_limit_available() {
#ifdef Q_OS_WIN
    return wine_unix_file_name() != nullptr;
#else
    return true;
#endif
}

int run_with_file_size_limit(const QString& program, const QStringList& arguments, qint64 bytes,
                             int timeout_ms) {
#ifdef Q_OS_WIN
    // Windows has no such limit, but under Wine the Windows program's writes are the Unix
    // process's, and a Unix limit stops them. The Wine server, already running for this
    // process, keeps writing the prefix's files without one.
    if (wine_unix_file_name()) {
        const WineRun run = run_under_wine(
            QStringLiteral("/usr/bin/wine"), QStringList{linux_path(program)} + arguments, timeout_ms,
            QStringLiteral("trap '' XFSZ; /usr/bin/prlimit --fsize=%1:%1 ").arg(bytes));
        if (run.status != 0)
            qWarning("%s ended with status %d: %s", qPrintable(program), run.status, run.output.constData());
        return run.status;
    }
    qWarning("no file-size limit on Windows itself");
    return -1;
#else
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setChildProcessModifier([bytes] {
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
    });
    process.start(program, arguments);
    if (!process.waitForFinished(timeout_ms) || process.exitStatus() != QProcess::NormalExit) {
        qWarning("%s failed: %s", qPrintable(program), qPrintable(process.errorString()));
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitCode();
#endif
}

} // namespace support
