#pragma once

// Durable writing and one-step replacement of a file on Windows, kept free of Qt so that it
// can be built and tested on its own.
#include <string>
#include <vector>

namespace app {

// Creates or truncates the file, writes the bytes whole and flushes them to disk. Returns an
// empty text on success, otherwise the system's error text (UTF-8).
std::string write_file_synced_win(const std::wstring& path, const std::vector<unsigned char>& bytes);

// Moves source onto target in one step, replacing an existing target (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING). Returns an empty text on success, otherwise the system's error
// text (UTF-8).
std::string replace_file_win(const std::wstring& source, const std::wstring& target);

// Moves source to target in one step, never replacing an existing target (MoveFileExW without
// MOVEFILE_REPLACE_EXISTING). Returns an empty text on success, otherwise the system's error
// text (UTF-8); target_exists then tells whether target was in the way.
std::string move_file_if_free_win(const std::wstring& source, const std::wstring& target,
                                  bool& target_exists);

} // namespace app
