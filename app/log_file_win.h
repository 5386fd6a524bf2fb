#pragma once

// The log file on Windows, kept free of Qt so that it can be built and tested on its own.
//
// Two copies of the program may run at once (a double launch) and append to one log. A handle
// opened for appending only (FILE_APPEND_DATA without FILE_WRITE_DATA) has the system put every
// write at the end of the file as it is at that moment; a plain writable handle would write at
// its own position and cover what the other copy appended since.
#include <string>

namespace app {

class AppendFileWin {
public:
    AppendFileWin() = default;
    ~AppendFileWin();
    AppendFileWin(const AppendFileWin&) = delete;
    AppendFileWin& operator=(const AppendFileWin&) = delete;

    // Opens the file for appending, creating it empty when missing; other processes may read and
    // append to it meanwhile. Returns an empty text on success, otherwise the system's error text
    // (UTF-8).
    std::string open(const std::wstring& path);

    // Appends the bytes in one write, at the end of the file. False when they could not all be
    // written.
    bool append(const char* data, size_t size);

    void close();

private:
    void* _handle = nullptr;
};

} // namespace app
