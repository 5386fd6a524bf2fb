/*
 * Reads the value names of a key under HKEY_LOCAL_MACHINE and gathers those of the two keys where
 * SQL Server records its instances. Each read opens the key, enumerates names by index into one
 * reused buffer, and closes it.
 */
#include "database/registry_win.h"

#include <windows.h>

namespace database {

namespace {

// The longest value name the registry allows, plus its terminating null.
constexpr DWORD VALUE_NAME_CAPACITY = 16384;

} // namespace

std::vector<std::wstring> local_machine_value_names_win(const std::wstring& sub_key, bool wow64_32_view) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    const REGSAM access = KEY_READ | (wow64_32_view ? KEY_WOW64_32KEY : 0);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub_key.c_str(), 0, access, &key) != ERROR_SUCCESS)
        return names;
    std::wstring buffer(VALUE_NAME_CAPACITY, L'\0');
    for (DWORD index = 0;; ++index) {
        // RegEnumValueW overwrites the length with the name's size, so it must be reset before
        // every call.
        DWORD length = VALUE_NAME_CAPACITY;
        if (RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // The returned length excludes the terminating null, so only the name's characters are
        // copied.
        names.emplace_back(buffer.data(), length);
    }
    RegCloseKey(key);
    return names;
}

std::vector<std::wstring> sql_instance_value_names_win() {
    std::vector<std::wstring> names = local_machine_value_names_win(
        L"SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL", false);
    const std::vector<std::wstring> view_32 = local_machine_value_names_win(
        L"SOFTWARE\\WOW6432Node\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL", true);
    // A name found in both views appears twice, since duplicates are not removed.
    names.insert(names.end(), view_32.begin(), view_32.end());
    return names;
}

} // namespace database
