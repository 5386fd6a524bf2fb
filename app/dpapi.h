#pragma once

#include <QByteArray>

namespace app {

// DPAPI for the current Windows user. Throws std::runtime_error with the system's text when
// the call fails, and UserError "DPAPI Windows indisponible." where Windows is not.
QByteArray _dpapi_protect(const QByteArray& data);
QByteArray _dpapi_unprotect(const QByteArray& blob);

} // namespace app
