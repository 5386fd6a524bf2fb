/*
 * Wraps two Win32 services: the running executable's full path, and an error code's system text
 * converted to UTF-8.
 */
#include "app/platform_win.h"

#include <windows.h>

#include <vector>

namespace app {

std::wstring executable_path_win() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return {};
        // When the path is cut short, GetModuleFileNameW returns the buffer size. A length equal
        // to the size therefore means truncation, and the buffer doubles (260, 520, ...) until the
        // path fits. A length of 0 means failure and gives an empty path.
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::string system_error_text_win(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (buffer && length > 0) {
        // The length excludes the terminator, so the converted text carries no trailing NUL.
        const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, int(length), nullptr, 0, nullptr, nullptr);
        if (size > 0) {
            text.assign(size_t(size), '\0');
            WideCharToMultiByte(CP_UTF8, 0, buffer, int(length), text.data(), size, nullptr, nullptr);
        }
    }
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        text = "Windows error " + std::to_string(code);
    return text;
}

} // namespace app
