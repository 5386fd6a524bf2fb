#include "app/file_replace_win.h"

#include "app/platform_win.h"

#include <windows.h>

#include <algorithm>

namespace app {

namespace {

bool is_exists_error(DWORD code) {
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

// Writes and flushes the whole of bytes into an open file; 0 or the error code.
DWORD write_all_flushed(HANDLE file, const std::vector<unsigned char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            return GetLastError();
        done += written;
    }
    if (!FlushFileBuffers(file))
        return GetLastError();
    return 0;
}

// Opens the file with the disposition, writes it whole and closes it; 0 or the error code.
// Whether the file was opened at all is told through opened.
DWORD write_synced(const std::wstring& path, DWORD disposition, const std::vector<unsigned char>& bytes,
                   bool& opened) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    opened = file != INVALID_HANDLE_VALUE;
    if (!opened)
        return GetLastError();
    const DWORD code = write_all_flushed(file, bytes);
    if (!CloseHandle(file) && code == 0)
        return GetLastError();
    return code;
}

} // namespace

std::string write_file_synced_win(const std::wstring& path, const std::vector<unsigned char>& bytes) {
    bool opened = false;
    const DWORD code = write_synced(path, CREATE_ALWAYS, bytes, opened);
    return code == 0 ? std::string() : system_error_text_win(code);
}

std::string write_new_file_synced_win(const std::wstring& path, const std::vector<unsigned char>& bytes,
                                      bool& target_exists) {
    target_exists = false;
    bool opened = false;
    const DWORD code = write_synced(path, CREATE_NEW, bytes, opened);
    if (code == 0)
        return {};
    if (opened)
        DeleteFileW(path.c_str()); // only ever a copy of this call's own making
    else
        target_exists = is_exists_error(code);
    return system_error_text_win(code);
}

std::string replace_file_win(const std::wstring& source, const std::wstring& target) {
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return system_error_text_win(GetLastError());
    return {};
}

std::string link_file_if_free_win(const std::wstring& source, const std::wstring& target,
                                  bool& target_exists) {
    target_exists = false;
    if (CreateHardLinkW(target.c_str(), source.c_str(), nullptr))
        return {};
    const DWORD code = GetLastError();
    target_exists = is_exists_error(code);
    return system_error_text_win(code);
}

} // namespace app
