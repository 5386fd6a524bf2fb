/*
 * Builds the fake sqlcmd: the constructor puts a temporary folder first on PATH through a
 * ScopedEnv, and install writes the program into that folder. Outside Windows that program is a
 * shell script that checks its arguments, runs before, prints the two byte files, runs after and
 * exits with the code. On Windows the helper program is copied in instead, along with its five
 * data files. write_program puts any text in place as sqlcmd, with or without the executable bit.
 */
#include "tests/database/instances_fake_sqlcmd.h"

#include <QDir>
#include <QFile>

namespace support {

namespace {

// True only when the file opened and every byte was written; an empty array writes 0 of 0 bytes
// and still counts as success.
bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

#ifndef Q_OS_WIN
// Single quotes keep spaces in the temporary path from splitting the cat arguments in the script.
QByteArray quoted(const QString& path) {
    return "'" + QFile::encodeName(path) + "'";
}
#endif

} // namespace

FakeSqlcmd::FakeSqlcmd(const QByteArray& search_path_tail) {
    QByteArray path = QFile::encodeName(QDir::toNativeSeparators(dir_.path()));
    // With an empty tail PATH holds only the fake's folder; otherwise, for example with tail
    // "/usr/bin", it becomes "<folder>:/usr/bin" on Unix.
    if (!search_path_tail.isEmpty())
        path += QDir::listSeparator().toLatin1() + search_path_tail;
    env_.set("PATH", path);
}

bool FakeSqlcmd::write_program(const QString& folder, const QByteArray& text, bool executable) {
#ifdef Q_OS_WIN
    // Windows has no executable bit: a file is a program by its extension.
    const QString path = folder + (executable ? QStringLiteral("/sqlcmd.exe") : QStringLiteral("/sqlcmd"));
    return write_file(path, text);
#else
    const QString path = folder + QStringLiteral("/sqlcmd");
    if (!write_file(path, text))
        return false;
    // Owner read and write only; without the executable bit a file named sqlcmd exists but cannot
    // be run.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    return QFile::setPermissions(path, permissions);
#endif
}

bool FakeSqlcmd::install(const QByteArray& stdout_bytes, const QByteArray& stderr_bytes, int exit_code,
                         const QByteArray& before, const QByteArray& after) {
#ifdef Q_OS_WIN
    // A shell script cannot be sqlcmd here: a small program plays it from files beside it.
    const QString program = dir_.filePath(QStringLiteral("sqlcmd.exe"));
    // QFile::copy fails when the target exists, so a previous install's program is removed first.
    QFile::remove(program);
    // The chain stops at the first copy or write that fails and returns false.
    return QFile::copy(QStringLiteral(QUELM_FAKE_SQLCMD), program) &&
           write_file(dir_.filePath(QStringLiteral("fake.out")), stdout_bytes) &&
           write_file(dir_.filePath(QStringLiteral("fake.err")), stderr_bytes) &&
           write_file(dir_.filePath(QStringLiteral("fake.exit")), QByteArray::number(exit_code)) &&
           write_file(dir_.filePath(QStringLiteral("fake.before")), before) &&
           write_file(dir_.filePath(QStringLiteral("fake.after")), after);
#else
    // The output bytes go to files and are sent with cat, so any bytes, NULs or a missing final
    // newline included, pass unchanged rather than being embedded in the script text.
    const QString out_path = dir_.filePath(QStringLiteral("out.bin"));
    const QString err_path = dir_.filePath(QStringLiteral("err.bin"));
    if (!write_file(out_path, stdout_bytes) || !write_file(err_path, stderr_bytes))
        return false;
    // Any argument list other than the single "-L" exits with 64; before and after are inserted
    // verbatim as shell lines around the two cat commands.
    const QByteArray script = "#!/bin/sh\n"
                              "[ \"$#\" -eq 1 ] && [ \"$1\" = \"-L\" ] || exit 64\n" +
                              before + "\ncat " + quoted(out_path) + "\ncat " + quoted(err_path) + " >&2\n" +
                              after + "\nexit " + QByteArray::number(exit_code) + "\n";
    return write_program(dir_.path(), script, true);
#endif
}

} // namespace support
