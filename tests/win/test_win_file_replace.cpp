/*
 * Tests the Windows file helpers. It covers synced writes that create, truncate or keep exact
 * bytes, a write into a missing folder, replace_file_win moving a source over its target, and two
 * helpers that refuse to overwrite and report a taken name through their target_exists argument.
 * Each case works in its own TemporaryFolder, which is deleted with its files at the end. put
 * prepares files with the synced writer itself, so that writer must pass its own cases first.
 */
#include "app/file_replace_win.h"
#include "check.h"
#include "temporary_folder.h"

#include <optional>

namespace {

std::vector<unsigned char> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// An empty error string means success; anything else fails the case with the helper's text.
void put(const std::wstring& path, const std::string& content) {
    const std::string error = app::write_file_synced_win(path, bytes_of(content));
    if (!error.empty())
        wintest::fail(__FILE__, __LINE__, "cannot write " + wintest::utf8(path) + ": " + error);
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int main() {
    wintest::Suite suite;

    struct Write {
        const char* name;
        std::optional<std::string> before;
        std::string written;
    };
    // The explicit length of 7 keeps the bytes after the embedded NUL.
    const Write writes[] = {
        {"creates a new file", std::nullopt, "{\n  \"ui\": {}\n}"},
        {"truncates a longer file", std::string(10000, 'x'), "{}"},
        {"bytes kept as given, NUL and CR LF included", "old", std::string("a\0b\r\nç", 7)},
    };
    for (const Write& row : writes) {
        suite.run(std::string("synced write: ") + row.name, [&] {
            wintest::TemporaryFolder folder;
            const std::wstring path = folder.file(L"config_doublons.enc.tmp");
            if (row.before)
                put(path, *row.before);
            WIN_COMPARE(app::write_file_synced_win(path, bytes_of(row.written)), "");
            // value_or turns a missing file into a readable mismatch instead of an exception.
            WIN_COMPARE(wintest::content_of(path).value_or("<absent>"), row.written);
        });
    }

    suite.run("synced write into a missing folder fails with the system's text", [] {
        wintest::TemporaryFolder folder;
        const std::wstring path = folder.file(L"missing\\config_doublons.enc.tmp");
        WIN_CHECK(!app::write_file_synced_win(path, bytes_of("{}")).empty());
        // A failed write must not leave a file behind.
        WIN_CHECK(!exists(path));
    });

    struct Replace {
        const char* name;
        std::optional<std::string> target_before;
    };
    const Replace replaces[] = {
        {"an existing target is replaced", std::string("former settings, longer than the new ones")},
        {"a missing target is created", std::nullopt},
    };
    for (const Replace& row : replaces) {
        suite.run(std::string("replace: ") + row.name, [&] {
            wintest::TemporaryFolder folder;
            const std::wstring source = folder.file(L"config_doublons.enc.tmp");
            const std::wstring target = folder.file(L"config_doublons.enc");
            if (row.target_before)
                put(target, *row.target_before);
            put(source, "new settings");
            WIN_COMPARE(app::replace_file_win(source, target), "");
            WIN_COMPARE(wintest::content_of(target).value_or("<absent>"), "new settings");
            // The source is gone afterwards, so it was moved rather than copied.
            WIN_CHECK(!exists(source));
        });
    }

    suite.run("replace: a missing source fails and leaves the target intact", [] {
        wintest::TemporaryFolder folder;
        const std::wstring target = folder.file(L"config_doublons.enc");
        put(target, "former settings");
        WIN_CHECK(!app::replace_file_win(folder.file(L"config_doublons.enc.tmp"), target).empty());
        WIN_COMPARE(wintest::content_of(target).value_or("<absent>"), "former settings");
    });

    suite.run("replace: a target held open by another program fails and both files stay", [] {
        wintest::TemporaryFolder folder;
        const std::wstring source = folder.file(L"config_doublons.enc.tmp");
        const std::wstring target = folder.file(L"config_doublons.enc");
        put(target, "former settings");
        put(source, "new settings");
        // Sharing only reads blocks others from writing or deleting the target, so the replace
        // must fail.
        const HANDLE held =
            CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        WIN_CHECK(held != INVALID_HANDLE_VALUE);
        const std::string error = app::replace_file_win(source, target);
        // The handle is closed before any check, because a failing check throws; a handle left
        // open would also stop the folder's destructor from deleting the target.
        CloseHandle(held);
        WIN_CHECK(!error.empty());
        WIN_COMPARE(wintest::content_of(target).value_or("<absent>"), "former settings");
        WIN_COMPARE(wintest::content_of(source).value_or("<absent>"), "new settings");
    });

    // The unreadable settings keep their own name while a second one is given to their content,
    // by a link or, where links cannot be made, by a copy that never replaces a file.
    struct Keep {
        const char* name;
        std::optional<std::string> target_before;
    };
    const Keep keeps[] = {
        {"a free name is taken", std::nullopt},
        {"an existing target is never replaced", std::string("kept earlier")},
    };
    for (const Keep& row : keeps) {
        suite.run(std::string("link if free: ") + row.name, [&] {
            wintest::TemporaryFolder folder;
            const std::wstring source = folder.file(L"config_doublons.enc");
            const std::wstring target = folder.file(L"config_doublons.illisible-20260703-140509.enc");
            put(source, "unreadable settings");
            if (row.target_before)
                put(target, *row.target_before);
            // target_exists starts at the opposite of the expected value, so the check below
            // proves that the function sets it.
            bool target_exists = !row.target_before;
            const std::string error = app::link_file_if_free_win(source, target, target_exists);
            WIN_COMPARE(target_exists, bool(row.target_before));
            // The error is empty exactly when the name was free.
            WIN_COMPARE(error.empty(), !row.target_before);
            WIN_COMPARE(wintest::content_of(target).value_or("<absent>"),
                        row.target_before.value_or("unreadable settings"));
            WIN_COMPARE(wintest::content_of(source).value_or("<absent>"), "unreadable settings");
            // The settings file then takes the new settings; the second name keeps the former.
            put(folder.file(L"config_doublons.tmp"), "new settings");
            WIN_COMPARE(app::replace_file_win(folder.file(L"config_doublons.tmp"), source), "");
            WIN_COMPARE(wintest::content_of(target).value_or("<absent>"),
                        row.target_before.value_or("unreadable settings"));
        });
        suite.run(std::string("new file: ") + row.name, [&] {
            wintest::TemporaryFolder folder;
            const std::wstring target = folder.file(L"config_doublons.illisible-20260703-140509.enc");
            if (row.target_before)
                put(target, *row.target_before);
            // Starts at the opposite of the expected value, as above.
            bool target_exists = !row.target_before;
            const std::string error =
                app::write_new_file_synced_win(target, bytes_of("unreadable settings"), target_exists);
            WIN_COMPARE(target_exists, bool(row.target_before));
            WIN_COMPARE(error.empty(), !row.target_before);
            WIN_COMPARE(wintest::content_of(target).value_or("<absent>"),
                        row.target_before.value_or("unreadable settings"));
        });
    }

    suite.run("link if free: a missing source fails and gives no name", [] {
        wintest::TemporaryFolder folder;
        const std::wstring target = folder.file(L"config_doublons.illisible-20260703-140509.enc");
        // Starts true, so the function must clear it when it fails.
        bool target_exists = true;
        WIN_CHECK(
            !app::link_file_if_free_win(folder.file(L"config_doublons.enc"), target, target_exists).empty());
        WIN_CHECK(!target_exists);
        WIN_CHECK(!exists(target));
    });

    return suite.exit_status();
}
