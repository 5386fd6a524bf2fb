// Fernet decoding and decryption with a fixed key. The input is tried as a token, as a key, as
// a token body that gets a valid signature (so that mutations reach the decryption itself),
// and as a plaintext that must come back unchanged.

#include "app/fernet.h"
#include "fuzz/fuzz_support.h"

#include <optional>
#include <stdexcept>

namespace {

const QByteArray PLAINTEXT = QByteArrayLiteral("[Settings]\nsql_instance = SRV\n");
const QByteArray IV = QByteArrayLiteral("0123456789abcdef");

std::optional<QByteArray> decrypt(const QByteArray& key, const QByteArray& token) {
    try {
        return app::fernet_decrypt(key, token);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

QByteArray raw_key(QByteArray text) {
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding |
                                                    QByteArray::AbortOnBase64DecodingErrors)
        .decoded;
}

QString shown(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes_of(data, size);

    decrypt(fuzz::FIXED_KEY, input);

    // The signature only vouches for the signing half of the key: with the other half wrong, the
    // decryption gives noise, refused unless its padding happens to look valid. The full key
    // gives the plaintext back.
    static const QByteArray token = fuzz::fernet_encrypt(fuzz::FIXED_KEY, PLAINTEXT, IV);
    if (const std::optional<QByteArray> plaintext = decrypt(input, token)) {
        const QByteArray key = raw_key(input);
        FUZZ_CHECK(key.left(16) == raw_key(fuzz::FIXED_KEY).left(16), shown(input));
        if (key == raw_key(fuzz::FIXED_KEY))
            FUZZ_CHECK(*plaintext == PLAINTEXT, shown(input));
    }

    // A token text (the seeds are real ones) loses its signature; anything else is a body as is.
    const auto decoded = QByteArray::fromBase64Encoding(
        input.trimmed(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray body = decoded && decoded.decoded.size() >= 32 ? decoded.decoded.chopped(32) : input;
    if (const std::optional<QByteArray> plaintext =
            decrypt(fuzz::FIXED_KEY, fuzz::fernet_sign(fuzz::FIXED_KEY, body))) {
        // Accepted: version 0x80, whole blocks, valid padding; encrypting the plaintext again
        // with the body's IV gives the body's ciphertext.
        FUZZ_CHECK(body.size() >= 41 && quint8(body.at(0)) == 0x80 && (body.size() - 25) % 16 == 0,
                   shown(body));
        const QByteArray again =
            QByteArray::fromBase64Encoding(fuzz::fernet_encrypt(fuzz::FIXED_KEY, *plaintext, body.mid(9, 16)),
                                           QByteArray::Base64UrlEncoding)
                .decoded;
        FUZZ_CHECK(again.mid(25, again.size() - 25 - 32) == body.mid(25), shown(body));
    }

    // Key and token files written by an editor may end with a line end.
    const std::optional<QByteArray> round_trip = decrypt(
        fuzz::FIXED_KEY + "\r\n", fuzz::fernet_encrypt(fuzz::FIXED_KEY, input, IV, 1700000000) + "\n");
    FUZZ_CHECK(round_trip && *round_trip == input, shown(input));
    return 0;
}
