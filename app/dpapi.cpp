/*
 * Qt-facing wrappers over the Windows data protection calls. On Windows they copy the bytes into a
 * vector, call the Qt-free functions and turn a failed result into std::runtime_error. On any
 * other system both throw UserError.
 */
#include "app/dpapi.h"

#include "app/errors.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "app/dpapi_win.h"

#include <stdexcept>
#endif

namespace app {

namespace {

#ifdef Q_OS_WIN
std::vector<unsigned char> to_vector(const QByteArray& bytes) {
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The result's error text is UTF-8, so error_text reads it back unchanged.
QByteArray checked(const DpapiResult& result) {
    if (!result.ok)
        throw std::runtime_error(result.error);
    return QByteArray(reinterpret_cast<const char*>(result.data.data()), qsizetype(result.data.size()));
}
#else
// Marked noreturn so that the non-Windows bodies compile even though they have no return
// statement.
[[noreturn]] void unavailable() {
    throw UserError(QStringLiteral("DPAPI Windows indisponible."));
}
#endif

} // namespace

QByteArray _dpapi_protect(const QByteArray& data) {
#ifdef Q_OS_WIN
    return checked(dpapi_protect_win(to_vector(data)));
#else
    Q_UNUSED(data);
    unavailable();
#endif
}

QByteArray _dpapi_unprotect(const QByteArray& blob) {
#ifdef Q_OS_WIN
    return checked(dpapi_unprotect_win(to_vector(blob)));
#else
    Q_UNUSED(blob);
    unavailable();
#endif
}

} // namespace app
