/*
 * Exercises AppendFileWin, the log writer: open returns an empty string on success and a message
 * otherwise, append reports success as a bool, and close ends the handle. The cases check that
 * opening creates or keeps a file, that two handles on one file interleave their records at the
 * shared end, and that a path in a missing folder neither opens nor accepts a record. Contents are
 * read back with content_of, where "<absent>" marks a file that does not exist.
 */
#include "app/log_file_win.h"
#include "check.h"
#include "temporary_folder.h"

#include <string>

namespace {

bool append(app::AppendFileWin& file, const std::string& text) {
    // Only size() bytes are passed, so the terminating null never reaches the file.
    return file.append(text.data(), text.size());
}

} // namespace

int main() {
    wintest::Suite suite;

    suite.run("a missing file is created empty, an existing one kept and appended to", [] {
        wintest::TemporaryFolder folder;
        const std::wstring log = folder.file(L"revo_verozivu.log");
        app::AppendFileWin file;
        WIN_COMPARE(file.open(log), "");
        // Opening alone creates the file: it exists and is empty before any append.
        WIN_COMPARE(wintest::content_of(log).value_or("<absent>"), "");
        WIN_CHECK(append(file, "first run\r\n"));
        file.close();
        // Reopening the same path must keep "first run" rather than truncate it.
        WIN_COMPARE(file.open(log), "");
        WIN_CHECK(append(file, "second run\r\n"));
        file.close();
        WIN_COMPARE(wintest::content_of(log).value_or("<absent>"), "first run\r\nsecond run\r\n");
    });

    // Two handles on one file, as two copies of the program hold: each write lands at the end of
    // what both wrote so far, never at the handle's own position.
    suite.run("two handles appending in turns keep every record", [] {
        wintest::TemporaryFolder folder;
        const std::wstring log = folder.file(L"revo_verozivu.log");
        app::AppendFileWin first;
        app::AppendFileWin second;
        WIN_COMPARE(first.open(log), "");
        WIN_CHECK(append(first, "A1\r\n"));
        // The second handle opens after A1 is on disk, yet its B1 must land after A2, not over A1.
        WIN_COMPARE(second.open(log), "");
        WIN_CHECK(append(first, "A2\r\n"));
        WIN_CHECK(append(second, "B1, longer\r\n"));
        WIN_CHECK(append(first, "A3\r\n"));
        first.close();
        second.close();
        WIN_COMPARE(wintest::content_of(log).value_or("<absent>"), "A1\r\nA2\r\nB1, longer\r\nA3\r\n");
    });

    suite.run("a file in a missing folder is not opened and takes no record", [] {
        wintest::TemporaryFolder folder;
        app::AppendFileWin file;
        // The folder "manquant" is never created, so open has to return a message.
        WIN_CHECK(!file.open(folder.file(L"manquant\\revo_verozivu.log")).empty());
        // After a failed open, append must return false rather than write anywhere.
        WIN_CHECK(!append(file, "lost\r\n"));
    });

    return suite.exit_status();
}
