/*
 * Reads the computer's DNS host name through Win32, using the usual two calls: the first learns
 * the needed size and the second fills a buffer of that size. A failure is turned into text of the
 * form "[WinError n] message", using the system's own wording from FormatMessageW.
 */
#include "database/host_name_win.h"

#include <windows.h>

namespace database {

namespace {

std::wstring system_message(DWORD code) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer in
    // text, hence the cast of its address. The buffer is released with LocalFree below.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message;
    if (length != 0 && text != nullptr)
        message.assign(text, length);
    LocalFree(text);
    // System messages end with a line break, which is removed so that the text can be placed
    // inside a longer message.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    const std::wstring code_text = L"[WinError " + std::to_wstring(code) + L"]";
    return message.empty() ? code_text : code_text + L" " + message;
}

} // namespace

bool host_name_win(std::wstring& name, std::wstring& error) {
    DWORD size = 0;
    // Without a buffer the call is expected to fail with ERROR_MORE_DATA and report the needed
    // size. Any other error is a real failure.
    if (!GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size) && GetLastError() != ERROR_MORE_DATA) {
        error = system_message(GetLastError());
        return false;
    }
    // One extra unit gives room for the terminator. The second call then sets length to the
    // characters written, without the terminator.
    std::wstring buffer(size + 1, L'\0');
    DWORD length = DWORD(buffer.size());
    if (!GetComputerNameExW(ComputerNameDnsHostname, buffer.data(), &length)) {
        error = system_message(GetLastError());
        return false;
    }
    name.assign(buffer.data(), length);
    return true;
}

} // namespace database
