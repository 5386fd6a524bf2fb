#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The Linux side's own tools (poppler's pdftotext and pdffonts) read back what the program
// wrote, also when the program under test is the Windows build running under Wine.
namespace support {

// Runs a tool of /usr/bin (found on PATH outside Wine) and gives its standard output, or
// nothing (with a warning) when it cannot start, fails or outlasts the time-out. Arguments that
// name existing files are handed over as the tool sees them (linux_path).
QByteArray run_linux_tool(const QString& program, const QStringList& arguments, int timeout_ms = 30000);

// Runs a program (usually the test program itself, as a child) with a limit on the size of any
// file it writes, in bytes, as `ulimit -f` sets it, and with SIGXFSZ ignored: a write past the
// limit then fails as it does on a full disk instead of ending the child. Under Wine the limit is
// set on the Wine process that runs the Windows program. Gives the child's exit status, or -1
// (with a warning) when it cannot start, crashes or outlasts the time-out.
int run_with_file_size_limit(const QString& program, const QStringList& arguments, qint64 bytes,
                             int timeout_ms);
// Whether it can: on Linux and under Wine, not on Windows itself.
bool file_size_limit_available();

// The path as the Linux side names it: under Wine the Unix file behind a Windows path,
// elsewhere the path itself.
QString linux_path(const QString& path);

// The other way: under Wine the Windows name of a file of the Linux side (a path the
// environment gives, a path the build fixed), elsewhere the path itself.
QString windows_path(const QString& linux_path);

// A folder for files that the Linux side writes and that need short names (the driver
// manager's trace): under Wine the Windows name of /tmp, elsewhere the temporary folder.
QString linux_temp_path();

} // namespace support
