/*
 * Wraps CryptProtectData and CryptUnprotectData for the current user. The input blob points into
 * the caller's vector without copying it. Output is copied into the result, zeroed and released
 * with LocalFree, and a failure records GetLastError and its system text.
 */
#include "app/dpapi_win.h"

#include "app/platform_win.h"

#include <windows.h>

#include <wincrypt.h>

namespace app {

namespace {

DATA_BLOB input_blob(const std::vector<unsigned char>& bytes) {
    DATA_BLOB blob;
    blob.cbData = DWORD(bytes.size());
    // The API takes a non-const pointer. The bytes stay owned by the vector, which must outlive
    // the call.
    blob.pbData = const_cast<BYTE*>(bytes.data());
    return blob;
}

DpapiResult take_output(DATA_BLOB& output) {
    DpapiResult result;
    result.ok = true;
    result.data.assign(output.pbData, output.pbData + output.cbData);
    // The buffer comes from the system and is zeroed before it is freed, so the plaintext does not
    // stay behind in released memory.
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return result;
}

DpapiResult failure() {
    DpapiResult result;
    // Must run straight after the failed call, before any other call can change the thread's last
    // error.
    result.error_code = GetLastError();
    result.error = system_error_text_win(result.error_code);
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
    // The system allocates the stored description, so it is freed even though it is not used.
    if (description)
        LocalFree(description);
    return take_output(output);
}

} // namespace app
