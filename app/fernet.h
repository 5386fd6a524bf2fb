#pragma once

#include <QByteArray>

namespace app {

// The plaintext of a Fernet token. The key is the URL-safe Base64 text of 32 bytes (signing
// half first); both texts may end with the line ends of the files they were read from. The
// token's time stamp is not checked. Throws std::runtime_error on any malformed input, a
// wrong key or a damaged token.
QByteArray fernet_decrypt(const QByteArray& key, const QByteArray& token);

} // namespace app
