/*
 * Checks app::fernet_decrypt against fixture keys and tokens in the Fernet format. Each .ini
 * fixture with a matching .token must decrypt to exactly that file's bytes, and each damaged or
 * malformed key or token must throw std::runtime_error. fixture reads files from the settings
 * fixture folder and stops the run with qFatal when one is missing. decoded, encoded and damaged
 * work on the URL-safe Base64 form so that single bytes of a token or key can be altered.
 */
#include "app/fernet.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <stdexcept>

// The key and tokens were made by python3-cryptography (see the fixtures' README), so these
// tests hold our decryption to an independent implementation.
class TestFernet : public QObject {
    Q_OBJECT
private slots:
    void decrypts_reference_tokens_data();
    void decrypts_reference_tokens();
    void rejects_data();
    void rejects();
};

static QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(QUELM_FIXTURES_DIR "/settings/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

static QByteArray decoded(const QByteArray& text) {
    return QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding);
}

static QByteArray encoded(const QByteArray& bytes) { return bytes.toBase64(QByteArray::Base64UrlEncoding); }

// The token with one byte of its decoded form changed; offsets below 0 count from the end.
static QByteArray damaged(const QByteArray& token, qsizetype offset) {
    QByteArray bytes = decoded(token);
    // XOR with 0x01 flips the lowest bit, so the byte always changes; with offset -1 and a decoded
    // length of 89, the index is 88, the last byte of the signature.
    bytes[offset < 0 ? bytes.size() + offset : offset] ^= 0x01;
    return encoded(bytes);
}

void TestFernet::decrypts_reference_tokens_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray key = fixture(QStringLiteral("secret.key"));
    // Fixture pairs are found by name: each *.ini, taken in name order, gives a row named after
    // its stem (chopped(4) drops .ini) and needs a .token with the same stem.
    const QStringList texts = QDir(QStringLiteral(QUELM_FIXTURES_DIR "/settings"))
                                  .entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    // Fails on an empty folder, which would otherwise leave only the fixed rows below.
    QVERIFY(!texts.isEmpty());
    for (const QString& name : texts) {
        const QString base = name.chopped(4);
        QTest::addRow("%s", qPrintable(base)) << key << fixture(base + QStringLiteral(".token")) << fixture(name);
    }
    const QByteArray token = fixture(QStringLiteral("legacy_no_settings.token"));
    const QByteArray plaintext = fixture(QStringLiteral("legacy_no_settings.ini"));
    // A single trailing LF or CR LF on the key or token file is accepted, while the rejects table
    // refuses a blank after the token or a line end inside it.
    QTest::addRow("key file ending with LF") << key + "\n" << token << plaintext;
    QTest::addRow("key file ending with CR LF") << key + "\r\n" << token << plaintext;
    QTest::addRow("token file ending with CR LF") << key << token + "\r\n" << plaintext;
    // Decryption must succeed even though the time stamp lies ahead, so no clock check may apply.
    QTest::addRow("time stamp in the future") << key << fixture(QStringLiteral("future.token"))
                                              << QByteArray("future");
}

void TestFernet::decrypts_reference_tokens() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, expected);
    QCOMPARE(app::fernet_decrypt(key, token), expected);
}

void TestFernet::rejects_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("token");
    const QByteArray key = fixture(QStringLiteral("secret.key"));
    const QByteArray token = fixture(QStringLiteral("legacy_settings.token"));
    // The token must contain a URL-safe character; otherwise the standard-alphabet row below would
    // equal the valid token and not test anything.
    QVERIFY(token.contains('-') || token.contains('_'));

    QTest::addRow("another key") << fixture(QStringLiteral("other.key")) << token;
    // The offsets follow the Fernet layout: byte 0 is the version, bytes 1 to 8 the time stamp,
    // bytes 9 to 24 the IV, then the ciphertext, and the last 32 bytes the HMAC. Each change must
    // make decryption fail.
    QTest::addRow("version byte changed") << key << damaged(token, 0);
    QTest::addRow("time stamp changed") << key << damaged(token, 5);
    QTest::addRow("IV changed") << key << damaged(token, 12);
    QTest::addRow("ciphertext changed") << key << damaged(token, 40);
    QTest::addRow("signature changed") << key << damaged(token, -1);
    QTest::addRow("signed, but version 0x81") << key << fixture(QStringLiteral("signed_version_81.token"));
    QTest::addRow("signed, but bad padding") << key << fixture(QStringLiteral("signed_bad_padding.token"));
    QTest::addRow("signed, but a partial block") << key << fixture(QStringLiteral("signed_partial_block.token"));
    QTest::addRow("signed, but no ciphertext") << key << fixture(QStringLiteral("signed_no_ciphertext.token"));
    // 56 bytes is one less than the 57 that version, time stamp, IV and HMAC take together, so
    // even an empty ciphertext cannot fit.
    QTest::addRow("token cut short") << key << encoded(decoded(token).left(56));
    QTest::addRow("token without its padding") << key << QByteArray(token).replace('=', "");
    QTest::addRow("token in the standard alphabet") << key
                                                    << QByteArray(token).replace('-', '+').replace('_', '/');
    QTest::addRow("token with a line end inside") << key << QByteArray(token).insert(20, '\n');
    QTest::addRow("token followed by a blank") << key << token + " ";
    QTest::addRow("token not Base64") << key << QByteArray("pas un jeton");
    QTest::addRow("empty token") << key << QByteArray();
    // The decoded key must be exactly 32 bytes; one byte short or one byte extra is refused.
    QTest::addRow("key of 31 bytes") << encoded(decoded(key).left(31)) << token;
    QTest::addRow("key of 33 bytes") << encoded(decoded(key) + 'x') << token;
    // Padding is required on the key, as it is on the token above.
    QTest::addRow("key without its padding") << QByteArray(key).replace('=', "") << token;
    QTest::addRow("key with a blank inside") << QByteArray(key).insert(10, ' ') << token;
    QTest::addRow("empty key") << QByteArray() << token;
}

void TestFernet::rejects() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, token);
    // Only the exception type is checked, not its message.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, app::fernet_decrypt(key, token));
}

// These tests run with no application object at all.
QTEST_APPLESS_MAIN(TestFernet)
#include "test_fernet.moc"
