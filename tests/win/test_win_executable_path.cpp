/*
 * Checks that executable_path_win names this very test executable by an absolute path to a file
 * that exists.
 */
#include "app/platform_win.h"
#include "check.h"

#include <cwctype>

namespace {

bool is_absolute(const std::wstring& path) {
    // Accepts a drive form such as "C:\dir", or any path that starts with two backslashes.
    const bool drive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    const bool unc = path.rfind(L"\\\\", 0) == 0;
    return drive || unc;
}

// Lowercasing lets the file name match whatever case the system reports.
std::wstring lower(std::wstring text) {
    for (wchar_t& c : text)
        c = wchar_t(std::towlower(c));
    return text;
}

} // namespace

int main() {
    wintest::Suite suite;
    suite.run("names this executable by an absolute path", [] {
        const std::wstring path = app::executable_path_win();
        WIN_CHECK(is_absolute(path));
        const std::wstring name = L"\\test_win_executable_path.exe";
        // The path must be longer than the name, so the substr below stays in range.
        WIN_CHECK(path.size() > name.size());
        WIN_COMPARE(lower(path.substr(path.size() - name.size())), name);
        WIN_CHECK(GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES);
    });
    return suite.exit_status();
}
