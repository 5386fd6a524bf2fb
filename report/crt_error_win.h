#pragma once

// The C runtime's record of why a call failed, read on Windows, kept free of Qt so that it can be
// built and tested on its own. The record is the one of the C runtime that libharu writes through
// (msvcrt.dll, as the program's own), per thread.
#include <string>

namespace report {

// Forgets the failures recorded on this thread so far.
void clear_crt_error_win();

// Why the last call that failed on this thread since the record was cleared failed, in UTF-8:
// the system's text for the Windows error code the C runtime kept when a system call failed
// (_doserrno), else the C runtime's text for its own error number; empty when nothing failed.
std::string crt_error_text_win();

} // namespace report
