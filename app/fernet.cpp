/*
 * Decrypts a Fernet token with OpenSSL. The key and token are first decoded as strict URL-safe
 * Base64, then the token's length and version byte are checked. Next, HMAC-SHA256 with the key's
 * first half is verified over everything before the trailing MAC. Only then is the ciphertext
 * decrypted with AES-128-CBC, using the key's second half and the token's IV. The token is laid
 * out as version (1 byte), time stamp (8), IV (16), ciphertext, then MAC (32). KeyWiper clears the
 * decoded key on every exit, including a throw.
 */
#include "app/fernet.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>
#include <memory>
#include <stdexcept>

namespace app {

namespace {

constexpr int KEY_SIZE = 32;
constexpr int HALF_KEY_SIZE = 16;
constexpr int VERSION_SIZE = 1;
constexpr int TIMESTAMP_SIZE = 8;
constexpr int IV_SIZE = 16;
constexpr int MAC_SIZE = 32;
constexpr int BLOCK_SIZE = 16;
// 1 + 8 + 16 = 25 bytes come before the ciphertext.
constexpr int HEADER_SIZE = VERSION_SIZE + TIMESTAMP_SIZE + IV_SIZE;
constexpr unsigned char VERSION = 0x80;

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("Fernet: ") + what);
}

bool is_url_safe_base64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Strict URL-safe Base64 with padding; only line ends after the text are tolerated, since a
// key or token file written by an editor may end with one.
QByteArray decode_base64(QByteArray text, const char* what) {
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    if (text.isEmpty() || text.size() % 4 != 0)
        fail(what);
    // Counts at most two trailing '=' characters. The length check above guarantees at least four
    // characters, so the index stays in range.
    qsizetype padding = 0;
    while (padding < 2 && text.at(text.size() - 1 - padding) == '=')
        ++padding;
    // Only characters before the padding are checked, so a '=' in the middle, or the standard
    // alphabet's '+' and '/', is refused.
    for (qsizetype i = 0; i < text.size() - padding; ++i)
        if (!is_url_safe_base64_char(text.at(i)))
            fail(what);
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding |
                                                            QByteArray::AbortOnBase64DecodingErrors);
    // The decoding result is false when Qt reports a decoding error.
    if (!decoded)
        fail(what);
    return *decoded;
}

const unsigned char* bytes(const QByteArray& data, qsizetype offset = 0) {
    return reinterpret_cast<const unsigned char*>(data.constData()) + offset;
}

struct KeyWiper {
    QByteArray& key;
    ~KeyWiper() { OPENSSL_cleanse(key.data(), size_t(key.size())); }
};

} // namespace

QByteArray fernet_decrypt(const QByteArray& key_text, const QByteArray& token_text) {
    QByteArray key = decode_base64(key_text, "the key is not URL-safe Base64");
    // Declared straight after the key is decoded, so a key of the wrong size is wiped too when the
    // next check throws.
    const KeyWiper wipe_key{key};
    if (key.size() != KEY_SIZE)
        fail("the key does not hold 32 bytes");
    const QByteArray token = decode_base64(token_text, "the token is not URL-safe Base64");
    const qsizetype cipher_size = token.size() - HEADER_SIZE - MAC_SIZE;
    // For example, a token of 25 + 16 + 32 = 73 bytes gives 16, the smallest accepted size, and a
    // 60-byte token gives 3, which is refused. The upper bound keeps cipher_size + BLOCK_SIZE and
    // the int casts below within int. The check also ensures at(0) exists.
    if (cipher_size < BLOCK_SIZE || cipher_size % BLOCK_SIZE != 0 || cipher_size > INT_MAX - BLOCK_SIZE)
        fail("the token has the wrong length");
    if (static_cast<unsigned char>(token.at(0)) != VERSION)
        fail("unknown token version");

    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_size = 0;
    // The signed part runs from the version byte through the end of the ciphertext.
    const qsizetype signed_size = token.size() - MAC_SIZE;
    if (!HMAC(EVP_sha256(), bytes(key), HALF_KEY_SIZE, bytes(token), size_t(signed_size), mac, &mac_size) ||
        mac_size != MAC_SIZE)
        fail("cannot compute the signature");
    // Nothing is decrypted before the signature is known to be right, and the comparison takes
    // the same time whichever byte differs.
    if (CRYPTO_memcmp(mac, bytes(token, signed_size), MAC_SIZE) != 0)
        fail("wrong key or damaged token");

    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    // The key's second 16 bytes are the AES key. The IV starts at offset 9, after the version and
    // time stamp.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytes(key, HALF_KEY_SIZE),
                                       bytes(token, VERSION_SIZE + TIMESTAMP_SIZE)) != 1)
        fail("cannot start decryption");
    // Decryption with padding may write up to one block more than it is given.
    QByteArray plaintext(cipher_size + BLOCK_SIZE, Qt::Uninitialized);
    int written = 0;
    int final_written = 0;
    auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
    // With padding on, the update step holds back the last block and the final step checks and
    // strips the padding.
    if (EVP_DecryptUpdate(context.get(), out, &written, bytes(token, HEADER_SIZE), int(cipher_size)) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + written, &final_written) != 1)
        fail("bad padding");
    // For example, 32 bytes of ciphertext holding 20 bytes of plaintext give 16 from the update
    // step and 4 from the final step, so 20 bytes are kept.
    plaintext.truncate(written + final_written);
    return plaintext;
}

} // namespace app
