#pragma once

#include "tests/support/scoped_env.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace support {

// A temporary folder put first on PATH, into which a test writes its own "sqlcmd": a shell
// script that, called with the single argument "-L", prints given bytes on its two streams.
// On Windows it is sqlcmd.exe, a small program that plays the same part and understands the
// two commands the tests give as before/after ("cat > /dev/null", "exec sleep N").
class FakeSqlcmd {
public:
    // search_path_tail follows the folder on PATH; by default the PATH in force.
    explicit FakeSqlcmd(const QByteArray& search_path_tail = qgetenv("PATH"));

    bool is_valid() const { return dir_.isValid(); }
    QString folder() const { return dir_.path(); }

    // Writes the program: before runs first, then stdout_bytes go to standard output and
    // stderr_bytes to standard error, then after runs, then it exits with exit_code. With any
    // other arguments it prints nothing and fails.
    bool install(const QByteArray& stdout_bytes, const QByteArray& stderr_bytes = {}, int exit_code = 0,
                 const QByteArray& before = {}, const QByteArray& after = {});

    // Writes text as the file "sqlcmd" in folder, with the given executable bit (on Windows,
    // as "sqlcmd.exe" when executable).
    static bool write_program(const QString& folder, const QByteArray& text, bool executable);

private:
    QTemporaryDir dir_;
    ScopedEnv env_;
};

} // namespace support
