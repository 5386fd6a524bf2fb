// The real program started as a process, as the desktop would start it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include "tests/app/process_environment_win.h"
#endif

class TestExecutable : public QObject {
    Q_OBJECT
private slots:
    void first_start_creates_data_folder_and_empty_log();
    void start_up_failure_exits_1_data();
    void start_up_failure_exits_1();
    void running_program_has_regex_jit_off();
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

// The log that the program's start-up opens, below the private root.
static QString log_file(const QTemporaryDir& home) {
    return QDir(home.filePath(DATA_LEVELS)).filePath(QStringLiteral("revo_verozivu.log"));
}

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
    const QString log = log_file(home);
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
    const QFileInfo log(log_file(home));
    QCOMPARE(log.exists() ? log.size() : 0, 0);
}

// On Windows a worker thread that matched a pattern with Qt's regex JIT on corrupts memory as it
// ends, so the program turns the JIT off at start-up, whatever its environment asked for. Seen
// from outside, in the environment of the running program: the optimised copy users get
// included.
void TestExecutable::running_program_has_regex_jit_off() {
#ifndef Q_OS_WIN
    QSKIP("from outside, a Linux process shows only the environment it started with "
          "(/proc/PID/environ), never a variable it set itself");
#else
    QTemporaryDir home;
    QProcessEnvironment env = private_environment(home.path());
    env.insert(QStringLiteral("QT_ENABLE_REGEXP_JIT"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program(), QStringList());
    QVERIFY(process.waitForStarted());
    const auto stop = qScopeGuard([&] {
        process.kill();
        process.waitForFinished();
    });
    // The log is opened at the end of the start-up that sets the switch.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log_file(home)), 10000);

    std::wstring block;
    std::string error;
    QVERIFY2(
        support::read_process_environment_win(static_cast<unsigned long>(process.processId()), block, error),
        error.c_str());
    QStringList values;
    const QString prefix = QStringLiteral("QT_ENABLE_REGEXP_JIT=");
    for (const QString& entry : QString::fromStdWString(block).split(QChar(u'\0'), Qt::SkipEmptyParts))
        if (entry.startsWith(prefix, Qt::CaseInsensitive))
            values.append(entry.mid(prefix.size()));
    QCOMPARE(values, QStringList{QStringLiteral("0")});
#endif
}

QTEST_GUILESS_MAIN(TestExecutable)
#include "test_executable.moc"
