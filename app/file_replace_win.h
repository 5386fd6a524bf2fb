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

// Creates the file only when no file has its name, writes the bytes whole and flushes them to
// disk; a file it created but could not fill is removed again. Returns an empty text on success,
// otherwise the system's error text (UTF-8); target_exists then tells whether a file of that
// name was in the way.
std::string write_new_file_synced_win(const std::wstring& path, const std::vector<unsigned char>& bytes,
                                      bool& target_exists);

// Gives the existing file source a second name, target, unless a file has that name
// (CreateHardLinkW). Returns an empty text on success, otherwise the system's error text
// (UTF-8); target_exists then tells whether target was in the way.
std::string link_file_if_free_win(const std::wstring& source, const std::wstring& target,
                                  bool& target_exists);

} // namespace app
