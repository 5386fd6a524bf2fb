/*
 * Tests the DPAPI protect and unprotect wrappers. It checks that protected data round-trips
 * unchanged and does not appear in the blob, that the blob carries the expected description when
 * read directly through CryptUnprotectData, and that damaged blobs are rejected with
 * ERROR_INVALID_DATA and the system's own message. Each case runs inside a wintest Suite.
 */
#include "app/dpapi_win.h"
#include "app/platform_win.h"
#include "check.h"

#include <wincrypt.h>

#include <algorithm>
#include <functional>
#include <string_view>

namespace {

std::vector<unsigned char> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// All 256 values, NUL included, so the data cannot be handled as text.
std::vector<unsigned char> every_byte_value() {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<unsigned char>(i));
    return bytes;
}

// Settings JSON whose accents, guillemets, dash and ellipsis take several bytes each in UTF-8.
const std::string_view SETTINGS_JSON = "{\n"
                                       "  \"db\": {\n"
                                       "    \"server\": \"PC1\\\\SQLEXPRESS\",\n"
                                       "    \"user\": \"Hélène Dupré\"\n"
                                       "  },\n"
                                       "  \"ui\": {\n"
                                       "    \"journals\": [\n"
                                       "      \"ACH — Achats « fournisseurs » N°2…\"\n"
                                       "    ]\n"
                                       "  }\n"
                                       "}";

// True when needle occurs as a contiguous run of bytes in haystack.
bool contains(const std::vector<unsigned char>& haystack, const std::vector<unsigned char>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Throws a Failure when protecting fails, so it may only be called within a case.
std::vector<unsigned char> protected_or_fail(const std::vector<unsigned char>& data) {
    const app::DpapiResult result = app::dpapi_protect_win(data);
    if (!result.ok)
        wintest::fail(__FILE__, __LINE__, "protecting failed: " + result.error);
    return result.data;
}

} // namespace

int main() {
    wintest::Suite suite;

    struct RoundTrip {
        const char* name;
        std::vector<unsigned char> data;
    };
    const RoundTrip round_trips[] = {
        {"every byte value, NUL included", every_byte_value()},
        {"settings JSON with accents, guillemets, em dash, ellipsis", bytes_of(SETTINGS_JSON)},
        {"one byte", {0x7b}},
    };
    for (const RoundTrip& row : round_trips) {
        suite.run(std::string("round trip: ") + row.name, [&] {
            const std::vector<unsigned char> blob = protected_or_fail(row.data);
            // Only longer inputs are searched for, because a short one, such as the single byte,
            // could appear in the blob by chance.
            if (row.data.size() > 8)
                WIN_CHECK(!contains(blob, row.data));
            const app::DpapiResult back = app::dpapi_unprotect_win(blob);
            // The error text and code are compared before ok, so a failed unprotect reports the
            // system's reason.
            WIN_COMPARE(back.error, "");
            WIN_COMPARE(back.error_code, 0ul);
            WIN_CHECK(back.ok);
            WIN_CHECK(back.data == row.data);
        });
    }

    suite.run("the blob carries the description", [] {
        std::vector<unsigned char> blob = protected_or_fail(bytes_of(SETTINGS_JSON));
        DATA_BLOB input{DWORD(blob.size()), blob.data()};
        DATA_BLOB output{};
        LPWSTR description = nullptr;
        // Calls the system directly to read the description stored in the blob.
        WIN_CHECK(CryptUnprotectData(&input, &description, nullptr, nullptr, nullptr, 0, &output));
        const std::wstring text = description ? description : L"";
        // Both system-allocated buffers are freed before the comparison, because a failed
        // comparison throws and would skip the frees.
        LocalFree(description);
        LocalFree(output.pbData);
        WIN_COMPARE(text, L"Quelm Connect Doublons");
    });

    struct Damage {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> apply;
    };
    const Damage damages[] = {
        {"last byte changed", [](std::vector<unsigned char>& blob) { blob.back() ^= 0x01; }},
        {"last byte cut off", [](std::vector<unsigned char>& blob) { blob.pop_back(); }},
        {"cut to its first 16 bytes", [](std::vector<unsigned char>& blob) { blob.resize(16); }},
        {"empty", [](std::vector<unsigned char>& blob) { blob.clear(); }},
    };
    for (const Damage& row : damages) {
        suite.run(std::string("damaged blob is rejected: ") + row.name, [&] {
            std::vector<unsigned char> blob = protected_or_fail(bytes_of(SETTINGS_JSON));
            row.apply(blob);
            const app::DpapiResult result = app::dpapi_unprotect_win(blob);
            WIN_CHECK(!result.ok);
            WIN_CHECK(result.data.empty());
            // Every damage, the empty blob included, must give this one code.
            WIN_COMPARE(result.error_code, static_cast<unsigned long>(ERROR_INVALID_DATA));
            // The system's own text for that code, not the fallback used when the system has none.
            WIN_COMPARE(result.error, app::system_error_text_win(ERROR_INVALID_DATA));
            // The message must not start with "Windows error ", the fallback prefix.
            WIN_CHECK(result.error.rfind("Windows error ", 0) != 0);
        });
    }

    return suite.exit_status();
}
