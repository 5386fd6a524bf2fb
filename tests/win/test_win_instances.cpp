#include "check.h"
#include "database/host_name_win.h"
#include "database/registry_win.h"

namespace {

// Where SQL Server records its instances, the same path in both registry views. The test owns
// these keys: they live in the lane's private Wine prefix.
const wchar_t* const INSTANCE_KEY = L"SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL";

using Names = std::vector<std::wstring>;

void remove_key(REGSAM view) {
    const LONG status = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, INSTANCE_KEY, view, 0);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        wintest::fail(__FILE__, __LINE__, "cannot delete the instance key: " + std::to_string(status));
}

// Values are created in the order given, each with the data SQL Server would store.
void write_key(REGSAM view, const Names& names) {
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, INSTANCE_KEY, 0, nullptr, 0, KEY_WRITE | view,
                                        nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        wintest::fail(__FILE__, __LINE__, "cannot create the instance key: " + std::to_string(status));
    for (const std::wstring& name : names) {
        const std::wstring data = L"MSSQL16." + name;
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       DWORD((data.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
}

// Leaves exactly the given values in each view; an absent list leaves no key at all.
void set_registry(const Names* view_64, const Names* view_32) {
    remove_key(KEY_WOW64_64KEY);
    remove_key(KEY_WOW64_32KEY);
    if (view_64)
        write_key(KEY_WOW64_64KEY, *view_64);
    if (view_32)
        write_key(KEY_WOW64_32KEY, *view_32);
}

} // namespace

int main() {
    wintest::Suite suite;

    const Names none;
    const Names default_and_express = {L"MSSQLSERVER", L"SQLEXPRESS"};
    const Names express_upper = {L"SQLEXPRESS"};
    const Names express_lower = {L"sqlexpress"};
    const Names old_32 = {L"SQL2014"};
    // Alphabetical within a view, so that the registry's index order is the creation order on
    // Windows and in Wine alike; across the views the 64-bit one still comes first.
    const Names later_64 = {L"SQLEXPRESS", L"ZULU"};
    const Names earlier_32 = {L"ALPHA", L"MSSQLSERVER"};
    const std::wstring long_name = L"A" + std::wstring(299, L'x');
    const Names long_then_short = {long_name, L"B"};

    struct Row {
        const char* name;
        const Names* view_64;
        const Names* view_32;
        Names expected;
    };
    const Row rows[] = {
        {"no key in either view gives the empty list", nullptr, nullptr, {}},
        {"empty keys give the empty list", &none, &none, {}},
        {"own view only, the default instance's name as stored",
         &default_and_express,
         nullptr,
         {L"MSSQLSERVER", L"SQLEXPRESS"}},
        {"32-bit view only: a missing first key is skipped", nullptr, &old_32, {L"SQL2014"}},
        {"own view first, then the 32-bit view",
         &later_64,
         &earlier_32,
         {L"SQLEXPRESS", L"ZULU", L"ALPHA", L"MSSQLSERVER"}},
        {"the views are read separately, each spelling kept",
         &express_upper,
         &express_lower,
         {L"SQLEXPRESS", L"sqlexpress"}},
        {"a 300-character name is read whole and reading goes on",
         nullptr,
         &long_then_short,
         {long_name, L"B"}},
    };
    for (const Row& row : rows) {
        suite.run(std::string("registry: ") + row.name, [&] {
            set_registry(row.view_64, row.view_32);
            WIN_COMPARE(database::sql_instance_value_names_win(), row.expected);
        });
    }
    set_registry(nullptr, nullptr);

    suite.run("host name is read", [] {
        std::wstring name;
        std::wstring error;
        WIN_CHECK(database::host_name_win(name, error));
        WIN_COMPARE(error, L"");
        WIN_CHECK(!name.empty());
        WIN_COMPARE(name.find(L'\0'), std::wstring::npos);
    });

    return suite.exit_status();
}
