#pragma once

// Hiding a child program's window, kept free of Qt so that it can be built on its own. The
// arguments are those QProcess hands to its create-process modifier.
struct _STARTUPINFOW;

namespace database {

// Starts the child without a console window and with its window hidden.
void hide_child_window_win(_STARTUPINFOW* startup_info, unsigned long* creation_flags);

} // namespace database
