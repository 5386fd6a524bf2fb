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
// pipes it was handed: a shell writes the tool's output and then its exit status to files,
// and the status is awaited.
QByteArray run_under_wine(const QString& program, const QStringList& arguments, int timeout_ms) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString unix_folder = linux_path(folder.path());
    QString command =
        QStringLiteral(
            R"("Z:\usr\bin\sh" -c "\"$0\" \"$@\" > '%1/output'; echo $? > '%1/status'" "/usr/bin/%2")")
            .arg(unix_folder, program);
    for (const QString& argument : arguments)
        command += QStringLiteral(" \"") + (QFileInfo::exists(argument) ? linux_path(argument) : argument) +
                   QLatin1Char('"');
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
    if (status.trimmed() != "0") {
        qWarning("%s failed: exit status \"%s\"", qPrintable(program), status.trimmed().constData());
        return {};
    }
    QFile output(folder.filePath(QStringLiteral("output")));
    return output.open(QIODevice::ReadOnly) ? output.readAll() : QByteArray();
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
    if (wine_unix_file_name())
        return run_under_wine(program, arguments, timeout_ms);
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

} // namespace support
