// Linked into every test program: each test process starts as the program does, with Qt's regex
// JIT off, before main() runs and so before QtTest or any test compiles its first pattern. The
// switch is the program's own start-up function; a test of the program's start-up checks that
// the program sets it.
#include "app/startup.h"

namespace {

[[maybe_unused]] const bool g_regex_jit_off = [] {
    app::_disable_regex_jit();
    return true;
}();

} // namespace
