/*
 * Supplies the fuzz targets with their inputs, their failure report and Fernet tokens made apart
 * from the application's code. Raw fuzzer bytes become a QByteArray, or text that is UTF-8 when
 * valid and raw UTF-16 otherwise. fernet_encrypt encrypts with AES-128-CBC under the second half
 * of the decoded key, puts the version byte, the time stamp and the IV in front, and hands that
 * body to fernet_sign. fernet_sign appends an HMAC-SHA256 made with the first half and
 * Base64url-encodes the whole. Both helpers go through decoded_key and report their own errors as
 * std::logic_error, not std::runtime_error.
 */
#include "fuzz/fuzz_support.h"

#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace fuzz {

namespace {

QByteArray decoded_key(const QByteArray& key) {
    // Surrounding whitespace is trimmed, so a key that ends with a line end still decodes.
    // AbortOnBase64DecodingErrors makes a stray character fail the decoding instead of being
    // skipped.
    auto decoded = QByteArray::fromBase64Encoding(key.trimmed(), QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    // The 32 bytes split into the signing key (bytes 0 to 15) and the encryption key (bytes 16 to
    // 31).
    if (!decoded || decoded.decoded.size() != 32)
        throw std::logic_error("the harness's Fernet key is not 32 bytes of URL-safe Base64");
    return decoded.decoded;
}

// Points into the array's own storage, so it is valid only while that array lives unchanged. The
// offset is not checked against the size.
const unsigned char* bytes(const QByteArray& data, qsizetype offset = 0) {
    return reinterpret_cast<const unsigned char*>(data.constData()) + offset;
}

} // namespace

const QByteArray FIXED_KEY = QByteArrayLiteral("SURCuuej_7lhQcmPv3cLynzHs_0ziKZ4dhYTCGErkTc=");

QString text_of(const std::uint8_t* data, std::size_t size) {
    const QByteArray raw = bytes_of(data, size);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(raw);
    if (!utf8.hasError())
        return text;
    // The invalid bytes are read two at a time in the host's byte order, and an odd last byte is
    // dropped: 5 bytes give 2 code units.
    return QString(reinterpret_cast<const QChar*>(raw.constData()), raw.size() / 2);
}

QByteArray bytes_of(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

void fail(const char* property, const QString& detail) {
    std::fprintf(stderr, "\nproperty broken: %s\n  %s\n", property, detail.toUtf8().constData());
    std::fflush(stderr);
    // The flush makes sure the message is written before abort, which does not flush streams.
    std::abort();
}

QByteArray fernet_sign(const QByteArray& key, const QByteArray& body) {
    const QByteArray raw_key = decoded_key(key);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_size = 0;
    // The MAC covers the whole body and is keyed with the first 16 bytes only. For SHA-256,
    // mac_size comes back as 32.
    if (!HMAC(EVP_sha256(), bytes(raw_key), 16, bytes(body), size_t(body.size()), mac, &mac_size))
        throw std::logic_error("HMAC failed");
    const QByteArray token = body + QByteArray(reinterpret_cast<const char*>(mac), int(mac_size));
    return token.toBase64(QByteArray::Base64UrlEncoding);
}

QByteArray fernet_encrypt(const QByteArray& key, const QByteArray& plaintext, const QByteArray& iv,
                          quint64 timestamp) {
    if (iv.size() != 16)
        throw std::logic_error("a Fernet IV has 16 bytes");
    const QByteArray raw_key = decoded_key(key);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    // PKCS#7 padding, which EVP applies by default, adds 1 to 16 bytes. So 30 bytes of plaintext
    // become 32, and 32 bytes become 48.
    QByteArray cipher(plaintext.size() + 16, Qt::Uninitialized);
    int written = 0;
    int final_written = 0;
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytes(raw_key, 16), bytes(iv)) != 1 ||
        EVP_EncryptUpdate(context.get(), out, &written, bytes(plaintext), int(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + written, &final_written) != 1)
        throw std::logic_error("AES encryption failed");
    // The length is cut to what was actually written, which is always a multiple of 16.
    cipher.truncate(written + final_written);

    QByteArray body(1, char(0x80));
    // The time stamp goes in big-endian, most significant byte first: 1700000000 (0x6553F100)
    // gives 00 00 00 00 65 53 F1 00.
    for (int shift = 56; shift >= 0; shift -= 8)
        body.append(char((timestamp >> shift) & 0xFF));
    // The body's layout is version at offset 0, time stamp at 1, IV at 9 and ciphertext from 25.
    // The fernet target reads these same offsets.
    return fernet_sign(key, body + iv + cipher);
}

} // namespace fuzz
