#include "app/file_replace_win.h"

#include "app/platform_win.h"

#include <windows.h>

#include <algorithm>

namespace app {

std::string write_file_synced_win(const std::wstring& path, const std::vector<unsigned char>& bytes) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return system_error_text_win(GetLastError());
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
            const DWORD code = GetLastError();
            CloseHandle(file);
            return system_error_text_win(code);
        }
        done += written;
    }
    if (!FlushFileBuffers(file)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        return system_error_text_win(code);
    }
    if (!CloseHandle(file))
        return system_error_text_win(GetLastError());
    return {};
}

std::string replace_file_win(const std::wstring& source, const std::wstring& target) {
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return system_error_text_win(GetLastError());
    return {};
}

std::string move_file_if_free_win(const std::wstring& source, const std::wstring& target,
                                  bool& target_exists) {
    target_exists = false;
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return {};
    const DWORD code = GetLastError();
    target_exists = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
    return system_error_text_win(code);
}

} // namespace app
