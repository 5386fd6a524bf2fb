#include "app/log_file_win.h"

#include "app/platform_win.h"

#include <windows.h>

namespace app {

AppendFileWin::~AppendFileWin() {
    close();
}

std::string AppendFileWin::open(const std::wstring& path) {
    close();
    // Sharing as Qt's own files do, so that a second copy of the program, and a reader, can open
    // the log while this one holds it.
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return system_error_text_win(GetLastError());
    _handle = file;
    return {};
}

bool AppendFileWin::append(const char* data, size_t size) {
    if (!_handle)
        return false;
    // One record is one write: split in two, another copy's record could land between them.
    if (size > MAXDWORD)
        return false;
    DWORD written = 0;
    return WriteFile(static_cast<HANDLE>(_handle), data, DWORD(size), &written, nullptr) && written == size;
}

void AppendFileWin::close() {
    if (_handle)
        CloseHandle(static_cast<HANDLE>(_handle));
    _handle = nullptr;
}

} // namespace app
