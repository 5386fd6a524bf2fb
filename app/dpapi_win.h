#pragma once

// Windows data protection for the current user, kept free of Qt so that it can be built and
// tested on its own.
#include <string>
#include <vector>

namespace app {

struct DpapiResult {
    bool ok = false;
    std::vector<unsigned char> data;
    // When ok is false: the Windows error code (GetLastError) and the system's text for it, UTF-8.
    unsigned long error_code = 0;
    std::string error;
};

// CryptProtectData with the description "Quelm Connect Doublons", no entropy, flags 0.
DpapiResult dpapi_protect_win(const std::vector<unsigned char>& data);
// CryptUnprotectData with no entropy, flags 0; the stored description is ignored.
DpapiResult dpapi_unprotect_win(const std::vector<unsigned char>& blob);

} // namespace app
