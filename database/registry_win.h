#pragma once

// Registry reads, kept free of Qt so that they can be built and run on their own.
#include <string>
#include <vector>

namespace database {

// Value names of one key under HKEY_LOCAL_MACHINE, in index order, read until the registry
// reports no more values or any error. The values' data is not read. A key that cannot be
// opened gives an empty list. wow64_32_view opens the 32-bit view; otherwise the process's own.
std::vector<std::wstring> local_machine_value_names_win(const std::wstring& sub_key, bool wow64_32_view);

// Value names of the two keys where SQL Server records its installed instances: the process's
// own view first, then the 32-bit view.
std::vector<std::wstring> sql_instance_value_names_win();

} // namespace database
