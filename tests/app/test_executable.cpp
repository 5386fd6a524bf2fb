// The real program started as a process, as the desktop would start it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestExecutable : public QObject {
    Q_OBJECT
private slots:
    void first_start_creates_data_folder_and_empty_log();
    void start_up_failure_exits_1_data();
    void start_up_failure_exits_1();
};

static QProcessEnvironment private_environment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("LOCALAPPDATA"));
    env.remove(QStringLiteral("APPDATA"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

void TestExecutable::first_start_creates_data_folder_and_empty_log() {
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(private_environment(home.path()));
    process.start(QStringLiteral(QUELM_EXECUTABLE), {QStringLiteral("-style"), QStringLiteral("Windows")});
    QVERIFY(process.waitForStarted());
    const QString data_dir = home.filePath(QStringLiteral(".quelm_vadozad/quelm_connect/controle_doublons"));
    const QString log = QDir(data_dir).filePath(QStringLiteral("revo_verozivu.log"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10000);
    process.kill();
    process.waitForFinished();
    QCOMPARE(QFileInfo(log).size(), 0);
}

void TestExecutable::start_up_failure_exits_1_data() {
    QTest::addColumn<bool>("file_in_place_of_data_folder");
    QTest::addColumn<QString>("platform");
    QTest::addRow("a file in place of the data folder") << true << QStringLiteral("offscreen");
    // Qt cannot create the application object: it would abort rather than exit.
    QTest::addRow("no usable platform plugin") << false << QStringLiteral("quelm-no-such-platform");
}

void TestExecutable::start_up_failure_exits_1() {
    QFETCH(bool, file_in_place_of_data_folder);
    QFETCH(QString, platform);
    QTemporaryDir home;
    if (file_in_place_of_data_folder) {
        QFile blocker(home.filePath(QStringLiteral(".quelm_vadozad")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    }
    QProcessEnvironment env = private_environment(home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUELM_EXECUTABLE), QStringList());
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(!process.readAllStandardError().isEmpty());
    // Nothing is logged: the log, when start-up got as far as making it, stays empty.
    const QFileInfo log(
        home.filePath(QStringLiteral(".quelm_vadozad/quelm_connect/controle_doublons/revo_verozivu.log")));
    QCOMPARE(log.exists() ? log.size() : 0, 0);
}

QTEST_GUILESS_MAIN(TestExecutable)
#include "test_executable.moc"
