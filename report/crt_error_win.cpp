#include "report/crt_error_win.h"

#include "app/platform_win.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace report {

void clear_crt_error_win() {
    errno = 0;
    _doserrno = 0;
}

std::string crt_error_text_win() {
    // The C runtime keeps the Windows code only where a system call failed; it is the more
    // precise (a full disk is ERROR_DISK_FULL, where errno only says ENOSPC), and the system
    // words it in the user's language.
    if (const unsigned long code = _doserrno; code != 0)
        return app::system_error_text_win(code);
    const int number = errno;
    if (number == 0)
        return {};
    // msvcrt's own texts are in the ANSI code page.
    const char* text = std::strerror(number);
    const int wide_size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (wide_size <= 1)
        return "C runtime error " + std::to_string(number);
    std::wstring wide(static_cast<size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), wide_size);
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(std::strlen(utf8.c_str()));
    return utf8;
}

} // namespace report
