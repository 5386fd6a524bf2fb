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

// The program under test: the build's own, or another copy of it named by the environment
// (the portable Windows folder).
static QString program() {
    const QString other = qEnvironmentVariable("QUELM_PROGRAM_UNDER_TEST");
    return other.isEmpty() ? QStringLiteral(QUELM_EXECUTABLE) : other;
}

// The data folder below the private root, and its first level (which a file can block): under
// %LOCALAPPDATA% on Windows, under the home folder elsewhere.
#ifdef Q_OS_WIN
static const QString DATA_LEVELS = QStringLiteral("QuelmVadozad/QuelmConnect/ControleDoublons");
static const QString FIRST_LEVEL = QStringLiteral("QuelmVadozad");
#else
static const QString DATA_LEVELS = QStringLiteral(".quelm_vadozad/quelm_connect/controle_doublons");
static const QString FIRST_LEVEL = QStringLiteral(".quelm_vadozad");
#endif

static QProcessEnvironment private_environment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root);
    env.remove(QStringLiteral("APPDATA"));
#ifdef Q_OS_WIN
    env.insert(QStringLiteral("LOCALAPPDATA"), QDir::toNativeSeparators(root));
    if (!qEnvironmentVariableIsEmpty("QUELM_PROGRAM_UNDER_TEST")) {
        // A copy that must run on its own: nothing of the build on its search path, only
        // Windows' own folders. The headless platform is not part of it, so it comes from the
        // SDK; every other plugin and DLL from the copy's folder.
        const QString windows = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\windows"));
        env.insert(QStringLiteral("PATH"), windows + QStringLiteral("\\system32;") + windows);
        const QString plugins = env.value(QStringLiteral("QT_PLUGIN_PATH"));
        env.remove(QStringLiteral("QT_PLUGIN_PATH"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"), plugins + QStringLiteral("/platforms"));
    }
#else
    env.remove(QStringLiteral("LOCALAPPDATA"));
#endif
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

void TestExecutable::first_start_creates_data_folder_and_empty_log() {
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(private_environment(home.path()));
    process.start(program(), {QStringLiteral("-style"), QStringLiteral("Windows")});
    QVERIFY(process.waitForStarted());
    const QString data_dir = home.filePath(DATA_LEVELS);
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
        QFile blocker(home.filePath(FIRST_LEVEL));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    }
    QProcessEnvironment env = private_environment(home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program(), QStringList());
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(!process.readAllStandardError().isEmpty());
    // Nothing is logged: the log, when start-up got as far as making it, stays empty.
    const QFileInfo log(home.filePath(DATA_LEVELS + QStringLiteral("/revo_verozivu.log")));
    QCOMPARE(log.exists() ? log.size() : 0, 0);
}

QTEST_GUILESS_MAIN(TestExecutable)
#include "test_executable.moc"
