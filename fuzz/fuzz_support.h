#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The input as text: UTF-8 when it is valid UTF-8 (every seed is), otherwise its bytes read as
// UTF-16 so that the mutations also reach unpaired surrogates and every other code unit.
QString text_of(const std::uint8_t* data, std::size_t size);

QByteArray bytes_of(const std::uint8_t* data, std::size_t size);

// Reports a broken property with the input's text and stops the run, which libFuzzer records as
// a crash with the input that caused it.
[[noreturn]] void fail(const char* property, const QString& detail);

// The Fernet key that the targets use, as the key file holds it.
extern const QByteArray FIXED_KEY;

// A token of the published Fernet format over the plaintext, with the given 16-byte IV and
// time stamp.
QByteArray fernet_encrypt(const QByteArray& key, const QByteArray& plaintext, const QByteArray& iv,
                          quint64 timestamp = 0);

// The token text for a token body (version, time stamp, IV, ciphertext) signed with the key:
// lets mutated bodies get past the signature into the decryption.
QByteArray fernet_sign(const QByteArray& key, const QByteArray& body);

} // namespace fuzz

#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::fuzz::fail(#condition, (detail));                                                              \
    } while (false)
