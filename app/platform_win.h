#pragma once

// Windows-only calls, kept free of Qt so that they can be built and tested on their own.
#include <string>

namespace app {

// Full path of the running executable.
std::wstring executable_path_win();

} // namespace app
