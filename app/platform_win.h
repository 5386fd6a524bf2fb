#pragma once

// Windows-only calls, kept free of Qt so that they can be built and tested on their own.
#include <string>

namespace app {

// Full path of the running executable.
std::wstring executable_path_win();

// The system's text for a Windows error code, in UTF-8 without its closing line end; "Windows
// error N" when the system has none.
std::string system_error_text_win(unsigned long code);

} // namespace app
