// The SQL password typed in the window reaches the server and nothing else: after a whole
// session (connection test, duplicate check, save, close) it is in no file of the data folder,
// not in the report, the log, an activity line, a status text or a message box text.
#include "app/startup.h"
#include "tests/mainwindow/test_end_to_end_session.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

class TestSecrets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { app::detect_components(); }
    void password_stays_out_of_every_trace();
};

namespace {

// The password in the encodings a file may hold it in.
QList<QByteArray> encodings(const QString& secret) {
    QByteArray utf16_le;
    QByteArray utf16_be;
    for (const char16_t unit : secret.toStdU16String()) {
        utf16_le.append(char(unit & 0xFF)).append(char(unit >> 8));
        utf16_be.append(char(unit >> 8)).append(char(unit & 0xFF));
    }
    return {secret.toUtf8(), utf16_le, utf16_be, secret.toUtf8().toHex()};
}

QStringList files_under(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

} // namespace

void TestSecrets::password_stays_out_of_every_trace() {
    session::Session s;
    if (QTest::currentTestFailed())
        return;
    s.open_window();
    s.test_connection();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(s.prompts->messages.last().title, QStringLiteral("Connexion SQL"));
    s.choose_journals({QStringLiteral("ACH")});
    s.type_period(QStringLiteral("01.02.2024"), QStringLiteral("29.02.2024"));
    s.run_check();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(s.prompts->messages.last().title, QStringLiteral("Rapport généré"));
    s.save_and_apply();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(s.prompts->messages.last().title, QStringLiteral("Paramètres enregistrés"));
    const QString activity = s.window->activity_log->toPlainText();
    const std::string in_memory = s.window->config.dump();
    QVERIFY(s.window->close());

    const QString secret = session::PASSWORD;
    // What is searched holds what the session stored, so an empty search cannot pass.
    QVERIFY(s.folder->stored_settings()["db"]["user"] == session::USER.toStdString());
    QVERIFY(s.folder->log_text().contains(QStringLiteral("Rapport créé")));
    QCOMPARE(s.reports().size(), 1);

    QStringList searched =
        files_under(app::paths().DATA_DIR) + files_under(app::paths().APP_DIR) + s.reports();
    QVERIFY(searched.contains(app::paths().CONFIG_FILE));
    QVERIFY(searched.contains(app::paths().LOG_FILE));
    for (const QString& path : searched) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray bytes = file.readAll();
        for (const QByteArray& form : encodings(secret))
            QVERIFY2(!bytes.contains(form), qPrintable(path));
    }

    QVERIFY(!QString::fromStdString(in_memory).contains(secret));
    QVERIFY(!activity.isEmpty());
    QVERIFY(!activity.contains(secret));
    QVERIFY(s.status_texts.size() >= 5);
    for (const QString& status : s.status_texts)
        QVERIFY2(!status.contains(secret), qPrintable(status));
    QVERIFY(s.prompts->messages.size() >= 3);
    for (const harness::Message& message : s.prompts->messages) {
        QVERIFY2(!message.title.contains(secret), qPrintable(message.title));
        QVERIFY2(!message.text.contains(secret), qPrintable(message.text));
    }
    QCOMPARE(s.prompts->unexpected, QStringList());
}

QTEST_MAIN(TestSecrets)
#include "test_secrets.moc"
