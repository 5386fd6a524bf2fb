#include "app/dpapi_win.h"

#include <windows.h>

#include <wincrypt.h>

namespace app {

namespace {

std::string utf8_from_wide(const wchar_t* text, int length) {
    if (length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string result(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

std::string system_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = utf8_from_wide(buffer, int(length));
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        text = "Windows error " + std::to_string(code);
    return text;
}

DATA_BLOB input_blob(const std::vector<unsigned char>& bytes) {
    DATA_BLOB blob;
    blob.cbData = DWORD(bytes.size());
    blob.pbData = const_cast<BYTE*>(bytes.data());
    return blob;
}

DpapiResult take_output(DATA_BLOB& output) {
    DpapiResult result;
    result.ok = true;
    result.data.assign(output.pbData, output.pbData + output.cbData);
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return result;
}

DpapiResult failure() {
    DpapiResult result;
    result.error = system_error_text(GetLastError());
    return result;
}

} // namespace

DpapiResult dpapi_protect_win(const std::vector<unsigned char>& data) {
    DATA_BLOB input = input_blob(data);
    DATA_BLOB output{};
    if (!CryptProtectData(&input, L"Quelm Connect Doublons", nullptr, nullptr, nullptr, 0, &output))
        return failure();
    return take_output(output);
}

DpapiResult dpapi_unprotect_win(const std::vector<unsigned char>& blob) {
    DATA_BLOB input = input_blob(blob);
    DATA_BLOB output{};
    LPWSTR description = nullptr;
    if (!CryptUnprotectData(&input, &description, nullptr, nullptr, nullptr, 0, &output))
        return failure();
    if (description)
        LocalFree(description);
    return take_output(output);
}

} // namespace app
