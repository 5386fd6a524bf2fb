#pragma once

// The computer's name, kept free of Qt so that it can be built and run on its own.
#include <string>

namespace database {

// The computer's DNS host name. On failure returns false and puts the system's message in error.
bool host_name_win(std::wstring& name, std::wstring& error);

} // namespace database
