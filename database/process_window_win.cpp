/*
 * Sets a Windows start-up record and its creation flags so the launched child shows no window.
 */
#include "database/process_window_win.h"

#include <windows.h>

namespace database {

void hide_child_window_win(_STARTUPINFOW* startup_info, unsigned long* creation_flags) {
    startup_info->dwFlags |= STARTF_USESHOWWINDOW;
    startup_info->wShowWindow = SW_HIDE;
    *creation_flags |= CREATE_NO_WINDOW;
}

} // namespace database
