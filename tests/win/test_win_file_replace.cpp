#include "app/file_replace_win.h"
#include "check.h"

#include <optional>

namespace {

// A fresh folder under the user's temporary folder, removed with its files at the end. Its
// name is accented, as a user's folder often is.
class TemporaryFolder {
public:
    TemporaryFolder() {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        if (length == 0 || length > MAX_PATH)
            wintest::fail(__FILE__, __LINE__, "no temporary folder");
        path_ = std::wstring(temp, length) + L"quelm-réglages-" + std::to_wstring(GetCurrentProcessId()) +
                L"-" + std::to_wstring(GetTickCount64());
        if (!CreateDirectoryW(path_.c_str(), nullptr))
            wintest::fail(__FILE__, __LINE__, "cannot create " + wintest::utf8(path_));
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        WIN32_FIND_DATAW entry;
        const HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name != L"." && name != L"..")
                    DeleteFileW(file(name).c_str());
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryW(path_.c_str());
    }

    std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

std::vector<unsigned char> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// The file's whole content, or nothing when it cannot be opened.
std::optional<std::string> content_of(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        content.append(buffer, read);
    CloseHandle(file);
    return content;
}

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
    const Write writes[] = {
        {"creates a new file", std::nullopt, "{\n  \"ui\": {}\n}"},
        {"truncates a longer file", std::string(10000, 'x'), "{}"},
        {"bytes kept as given, NUL and CR LF included", "old", std::string("a\0b\r\nç", 7)},
    };
    for (const Write& row : writes) {
        suite.run(std::string("synced write: ") + row.name, [&] {
            TemporaryFolder folder;
            const std::wstring path = folder.file(L"config_doublons.enc.tmp");
            if (row.before)
                put(path, *row.before);
            WIN_COMPARE(app::write_file_synced_win(path, bytes_of(row.written)), "");
            WIN_COMPARE(content_of(path).value_or("<absent>"), row.written);
        });
    }

    suite.run("synced write into a missing folder fails with the system's text", [] {
        TemporaryFolder folder;
        const std::wstring path = folder.file(L"missing\\config_doublons.enc.tmp");
        WIN_CHECK(!app::write_file_synced_win(path, bytes_of("{}")).empty());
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
            TemporaryFolder folder;
            const std::wstring source = folder.file(L"config_doublons.enc.tmp");
            const std::wstring target = folder.file(L"config_doublons.enc");
            if (row.target_before)
                put(target, *row.target_before);
            put(source, "new settings");
            WIN_COMPARE(app::replace_file_win(source, target), "");
            WIN_COMPARE(content_of(target).value_or("<absent>"), "new settings");
            WIN_CHECK(!exists(source));
        });
    }

    suite.run("replace: a missing source fails and leaves the target intact", [] {
        TemporaryFolder folder;
        const std::wstring target = folder.file(L"config_doublons.enc");
        put(target, "former settings");
        WIN_CHECK(!app::replace_file_win(folder.file(L"config_doublons.enc.tmp"), target).empty());
        WIN_COMPARE(content_of(target).value_or("<absent>"), "former settings");
    });

    suite.run("replace: a target held open by another program fails and both files stay", [] {
        TemporaryFolder folder;
        const std::wstring source = folder.file(L"config_doublons.enc.tmp");
        const std::wstring target = folder.file(L"config_doublons.enc");
        put(target, "former settings");
        put(source, "new settings");
        const HANDLE held =
            CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        WIN_CHECK(held != INVALID_HANDLE_VALUE);
        const std::string error = app::replace_file_win(source, target);
        CloseHandle(held);
        WIN_CHECK(!error.empty());
        WIN_COMPARE(content_of(target).value_or("<absent>"), "former settings");
        WIN_COMPARE(content_of(source).value_or("<absent>"), "new settings");
    });

    struct KeepMove {
        const char* name;
        std::optional<std::string> target_before;
    };
    const KeepMove keep_moves[] = {
        {"a free name is taken", std::nullopt},
        {"an existing target is never replaced", std::string("kept earlier")},
    };
    for (const KeepMove& row : keep_moves) {
        suite.run(std::string("move if free: ") + row.name, [&] {
            TemporaryFolder folder;
            const std::wstring source = folder.file(L"config_doublons.enc");
            const std::wstring target = folder.file(L"config_doublons.illisible-20260703-140509.enc");
            put(source, "unreadable settings");
            if (row.target_before)
                put(target, *row.target_before);
            bool target_exists = !row.target_before;
            const std::string error = app::move_file_if_free_win(source, target, target_exists);
            WIN_COMPARE(target_exists, bool(row.target_before));
            WIN_COMPARE(error.empty(), !row.target_before);
            WIN_COMPARE(content_of(target).value_or("<absent>"),
                        row.target_before.value_or("unreadable settings"));
            WIN_COMPARE(content_of(source).value_or("<absent>"),
                        row.target_before ? std::string("unreadable settings") : std::string("<absent>"));
        });
    }

    return suite.exit_status();
}
