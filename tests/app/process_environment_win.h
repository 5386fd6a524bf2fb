#pragma once

// Reading another running process's environment, Qt-free like every Windows-only call.
#include <string>

namespace support {

// The environment block of the running process `process_id` as that process has it now, its
// own changes included: "NAME=value" entries, each ended by a NUL. False, with `error` set (in
// UTF-8), when it cannot be read. 64-bit processes only.
bool read_process_environment_win(unsigned long process_id, std::wstring& environment, std::string& error);

} // namespace support
