// The real program at its first start on a computer: the terms of use are declined, the window
// closes by itself and its closing stores the gathered settings.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>

#include <wincrypt.h>
#endif

class TestFirstStart : public QObject {
    Q_OBJECT
private slots:
    void terms_declined_closes_and_stores_settings();
};

// Starts the built program as a child process with its own HOME, no APPDATA and the offscreen
// platform. A generic plugin answers the terms dialog and writes what it answered to a log file.
void TestFirstStart::terms_declined_closes_and_stores_settings() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString answers = home.filePath(QStringLiteral("answers.txt"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // On Windows LOCALAPPDATA points at the temporary home and elsewhere it is removed, so the
    // data folder checked below falls under home on both.
    env.remove(QStringLiteral("APPDATA"));
#ifdef Q_OS_WIN
    env.insert(QStringLiteral("LOCALAPPDATA"), QDir::toNativeSeparators(home.path()));
#else
    env.remove(QStringLiteral("LOCALAPPDATA"));
#endif
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(QUELM_TEST_PLUGIN_DIR));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("quelmtermsanswer"));
    env.insert(QStringLiteral("QUELM_TEST_ANSWER_LOG"), answers);

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUELM_EXECUTABLE), QStringList());
    QVERIFY(process.waitForStarted());
    // The program gets 30 seconds to close by itself. After that it is killed and reaped before
    // the test fails.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        QFAIL("the program did not close by itself");
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    QFile answered(answers);
    QVERIFY(answered.open(QIODevice::ReadOnly));
    // Exactly one logged line: a single dialog of that class and title was answered.
    QCOMPARE(QString::fromUtf8(answered.readAll()),
             QStringLiteral(
                 "widgets::ConditionsAcceptanceDialog|Conditions d’utilisation|Conditions d’utilisation\n"));

#ifdef Q_OS_WIN
    const QDir data(home.filePath(QStringLiteral("QuelmVadozad/QuelmConnect/ControleDoublons")));
#else
    const QDir data(home.filePath(QStringLiteral(".quelm_vadozad/quelm_connect/controle_doublons")));
#endif
    QFile settings(data.filePath(QStringLiteral("config_doublons.enc")));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QByteArray stored = settings.readAll();
#ifdef Q_OS_WIN
    // Stored behind DPAPI for this account: opened here, then read as the plain form would be.
    QVERIFY2(stored.startsWith("DPAPI1"), stored.left(16).constData());
    // The six-byte "DPAPI1" prefix is cut before decryption. The clear bytes then get "PLAIN1", so
    // the same expected text serves every platform. LocalFree releases the buffer
    // CryptUnprotectData allocated.
    QByteArray blob = stored.mid(6);
    DATA_BLOB in{DWORD(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
    DATA_BLOB out{};
    QVERIFY(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    stored = "PLAIN1" + QByteArray(reinterpret_cast<const char*>(out.pbData), qsizetype(out.cbData));
    LocalFree(out.pbData);
#endif
    // No temporary settings file may be left beside the stored one.
    QVERIFY(!data.exists(QStringLiteral("config_doublons.tmp")));

    const QRegularExpression geometry_line(QStringLiteral("\"geometry\": \"([^\"]*)\""));
    const QRegularExpressionMatch match = geometry_line.match(QString::fromUtf8(stored));
    QVERIFY2(match.hasMatch(), stored.constData());
    const QString geometry = match.captured(1);
    // The geometry must be non-empty lowercase hex of even length, one pair of digits per byte. It
    // is then fed back into the expected text.
    QVERIFY(!geometry.isEmpty() && geometry.size() % 2 == 0);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]+$")).match(geometry).hasMatch());

    // The year's last two digits, zero-padded: 2025 gives "25", so the default period is "010125"
    // to "311225".
    const QString year = QStringLiteral("%1").arg(QDate::currentDate().year() % 100, 2, 10, QLatin1Char('0'));
    const QString expected = QStringLiteral(R"(PLAIN1{
  "db": {
    "server": "",
    "database": "",
    "user": ""
  },
  "ui": {
    "date_debut": "0101%1",
    "date_fin": "3112%1",
    "journals": [],
    "dup_fields": [
      "date",
      "ct_num",
      "ec_montant"
    ]
  },
  "window": {
    "geometry": "%2"
  },
  "conditions": {
    "version": "",
    "effective_date": "",
    "accepted_at": "",
    "machine_id": ""
  }
})")
                                 .arg(year, geometry);
    // The comparison is byte for byte, indentation and key order included.
    QCOMPARE(stored, expected.toUtf8());
}

QTEST_GUILESS_MAIN(TestFirstStart)
#include "test_first_start.moc"
