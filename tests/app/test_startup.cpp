/*
 * Tests the start-up helpers: how the local data folder is chosen from LOCALAPPDATA, APPDATA or
 * the home folder and then created, that a second call keeps an existing folder and its contents,
 * that a plain file in the way makes resolution throw, how the fixed file paths are built from the
 * two folders given to set_paths, that the executable folder is absolute, and that
 * initialise_process forces the regex JIT switch to "0". Each case changes variables only through
 * a ScopedEnv, so the process environment is given back when the case ends.
 */
#include "app/log.h"
#include "app/startup.h"
#include "tests/support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs data_dir_resolution once for each row added here, each row being one combination
    // of the two variables.
    void data_dir_resolution_data();
    void data_dir_resolution();
    void existing_data_dir_untouched();
    void file_in_place_of_data_dir();
    void paths_derived_from_folders();
    void executable_dir_is_absolute();
    void start_up_turns_regex_jit_off();
};

void TestStartup::data_dir_resolution_data() {
    QTest::addColumn<QByteArray>("localappdata"); // "<unset>" leaves the variable unset
    QTest::addColumn<QByteArray>("appdata");
    QTest::addColumn<QString>("expected"); // relative to the temporary root
    // The three folder levels appended to whichever of LOCALAPPDATA or APPDATA wins; rows spell
    // them out so a change in any level shows up.
    const QString windows_levels = QStringLiteral("QuelmVadozad/QuelmConnect/ControleDoublons");
    QTest::addRow("LOCALAPPDATA wins") << QByteArray("local") << QByteArray("roaming")
                                       << QStringLiteral("local/") + windows_levels;
    // An empty variable counts as absent: LOCALAPPDATA "" with APPDATA "roaming" must resolve
    // under <root>/roaming.
    QTest::addRow("empty LOCALAPPDATA falls back to APPDATA")
        << QByteArray("") << QByteArray("roaming") << QStringLiteral("roaming/") + windows_levels;
    QTest::addRow("neither set: home folder") << QByteArray("<unset>") << QByteArray("<unset>")
                                              << QStringLiteral("home/.quelm_vadozad/quelm_connect/controle_doublons");
    QTest::addRow("both empty: home folder") << QByteArray("") << QByteArray("")
                                             << QStringLiteral("home/.quelm_vadozad/quelm_connect/controle_doublons");
}

void TestStartup::data_dir_resolution() {
    QFETCH(QByteArray, localappdata);
    QFETCH(QByteArray, appdata);
    QFETCH(QString, expected);

    // A fresh root for each row, removed with everything under it when the case ends, so rows
    // cannot see each other's folders.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // HOME will point at root/home, so that folder has to exist before resolution.
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("home")));
    // Relative values are taken as they are, against the working directory.
    const QString previous_cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root.path()));

    support::ScopedEnv env;
    env.set("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
    // A variable is either removed or set to the row's value, empty included, so the empty rows
    // test the empty-as-absent rule and not an unset variable.
    for (const auto& [name, value] : {std::pair{"LOCALAPPDATA", localappdata}, std::pair{"APPDATA", appdata}}) {
        if (value == "<unset>")
            env.unset(name);
        else
            env.set(name, value);
    }

    // For example the row "LOCALAPPDATA wins" expects <root>/local/ followed by the three levels.
    QString expected_path = root.filePath(expected);
#ifdef Q_OS_WIN
    // Windows takes the home folder from the user's profile, not from HOME: the fallback lands
    // in the profile (of the test run's private Wine prefix), and is removed again.
    const QString home_prefix = QStringLiteral("home/");
    const bool in_profile = expected.startsWith(home_prefix);
    if (in_profile)
        expected_path = QDir(QDir::homePath()).filePath(expected.mid(home_prefix.size()));
    // The guard runs when the case returns, so the profile is cleaned even when a check below
    // fails and returns early.
    const auto remove_from_profile = qScopeGuard([&] {
        if (in_profile)
            QDir(QDir(QDir::homePath()).filePath(QStringLiteral(".quelm_vadozad"))).removeRecursively();
    });
#endif
    // The answer may be relative: "local" resolves against the working directory, which is the
    // root at this point.
    const QString folder = app::_local_data_dir();
    // The old working directory is restored before any check, because a failing QVERIFY returns at
    // once and would leave the process inside a folder that is about to be deleted.
    QDir::setCurrent(previous_cwd);
    QVERIFY(QDir(expected_path).exists());
    // Both sides are canonicalised so relative forms and symbolic links compare equal; the answer
    // is joined to the root because it was resolved while the root was the working directory.
    QCOMPARE(QFileInfo(expected_path).canonicalFilePath(),
             QFileInfo(QDir(root.path()).absoluteFilePath(folder)).canonicalFilePath());
}

// A second resolution must return the same path and must not empty or recreate the folder the
// first call made.
void TestStartup::existing_data_dir_untouched() {
    QTemporaryDir root;
    support::ScopedEnv env;
    env.set("LOCALAPPDATA", QFile::encodeName(root.path()));
    const QString folder = app::_local_data_dir();
    QFile marker(QDir(folder).filePath(QStringLiteral("marker.txt")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("kept");
    marker.close();
    QCOMPARE(app::_local_data_dir(), folder);
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QCOMPARE(marker.readAll(), QByteArray("kept"));
}

// A plain file with the name of the first folder level blocks creating the folder, and resolution
// must throw std::runtime_error instead of returning a path.
void TestStartup::file_in_place_of_data_dir() {
    QTemporaryDir root;
    QFile blocker(root.filePath(QStringLiteral("QuelmVadozad")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    support::ScopedEnv env;
    env.set("LOCALAPPDATA", QFile::encodeName(root.path()));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, app::_local_data_dir());
}

// set_paths changes process-wide state read back through paths(): the current configuration and
// the log go under the second folder, the previous and legacy files under the first.
void TestStartup::paths_derived_from_folders() {
    app::set_paths(QStringLiteral("/opt/quelm"), QStringLiteral("/data"));
    const app::Paths& p = app::paths();
    QCOMPARE(p.CONFIG_FILE, QStringLiteral("/data/config_doublons.enc"));
    QCOMPARE(p.PREVIOUS_CONFIG_FILE, QStringLiteral("/opt/quelm/config_doublons.enc"));
    QCOMPARE(p.LEGACY_CONFIG_FILE, QStringLiteral("/opt/quelm/config_rare_vudodezu_Vove100.ini"));
    QCOMPARE(p.LEGACY_KEY_FILE, QStringLiteral("/opt/quelm/secret.key"));
    QCOMPARE(p.LOG_FILE, QStringLiteral("/data/revo_verozivu.log"));
    QCOMPARE(app::MAGIC_DPAPI, QByteArray("DPAPI1"));
    QCOMPARE(app::MAGIC_PLAIN, QByteArray("PLAIN1"));
}

void TestStartup::executable_dir_is_absolute() {
    const QString folder = app::_executable_dir();
    QVERIFY(QDir::isAbsolutePath(folder));
    QCOMPARE(QFileInfo(folder).canonicalFilePath(), QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
}

// The program's start-up, which main() runs first, turns Qt's regex JIT off even where the
// environment asks for it: on Windows a worker thread that matched a pattern with the JIT on
// corrupts memory as it ends. Every test process has it off already, so the switch is set to
// "on" here first.
void TestStartup::start_up_turns_regex_jit_off() {
    // LOCALAPPDATA points at a temporary root so that whatever folder start-up resolves is created
    // there, not in the user's folder.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    support::ScopedEnv env;
    env.set("LOCALAPPDATA", QFile::encodeName(root.path()));
    env.set("QT_ENABLE_REGEXP_JIT", "1");
    app::initialise_process();
    // Declared after root, so the log is closed before the temporary root is removed.
    const auto close = qScopeGuard([] { app::close_log(); });
    QCOMPARE(qgetenv("QT_ENABLE_REGEXP_JIT"), QByteArray("0"));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
