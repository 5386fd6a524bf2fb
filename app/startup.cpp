#include "app/startup.h"

#include "app/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QTranslator>

#include <filesystem>
#include <stdexcept>

#ifdef Q_OS_WIN
#include "app/platform_win.h"
#endif

namespace app {

namespace {

Paths g_paths;

QLibrary* load_odbc_library() {
#ifdef Q_OS_WIN
    static QLibrary library(QStringLiteral("odbc32"));
#else
    static QLibrary library(QStringLiteral("odbc"), 2);
#endif
    if (!library.isLoaded() && !library.load())
        return nullptr;
    if (!library.resolve("SQLAllocHandle"))
        return nullptr;
    return &library;
}

QLibrary* g_odbc = nullptr;

QString join(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

} // namespace

Components& components() {
    static Components marks;
    return marks;
}

QLibrary* odbc_library() { return components().odbc ? g_odbc : nullptr; }

void detect_components() {
    Components& marks = components();
    g_odbc = load_odbc_library();
    marks.odbc = g_odbc != nullptr;
#ifdef Q_OS_WIN
    marks.dpapi = true;
#else
    marks.dpapi = false;
#endif
#ifdef QUELM_HAVE_OPENSSL
    marks.fernet = true;
#endif
#ifdef QUELM_HAVE_HPDF
    marks.pdf = true;
#endif
}

const Paths& paths() { return g_paths; }

void set_paths(const QString& app_dir, const QString& data_dir) {
    g_paths.APP_DIR = app_dir;
    g_paths.DATA_DIR = data_dir;
    g_paths.CONFIG_FILE = join(data_dir, QStringLiteral("config_doublons.enc"));
    g_paths.PREVIOUS_CONFIG_FILE = join(app_dir, QStringLiteral("config_doublons.enc"));
    g_paths.LEGACY_CONFIG_FILE = join(app_dir, QStringLiteral("config_rare_vudodezu_Vove100.ini"));
    g_paths.LEGACY_KEY_FILE = join(app_dir, QStringLiteral("secret.key"));
    g_paths.LOG_FILE = join(data_dir, QStringLiteral("revo_verozivu.log"));
}

QString _executable_dir() {
    std::error_code error;
#ifdef Q_OS_WIN
    const std::filesystem::path executable = std::filesystem::canonical(executable_path_win(), error);
#else
    const std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe", error);
#endif
    if (error)
        throw std::runtime_error("cannot determine the program folder: " + error.message());
    return QDir::cleanPath(QString::fromStdU16String(executable.parent_path().u16string()));
}

QString _local_data_dir() {
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = qEnvironmentVariable("APPDATA");
    QString folder;
    if (!base.isEmpty()) {
        folder = QDir(base).filePath(QStringLiteral("QuelmVadozad/QuelmConnect/ControleDoublons"));
    } else {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            throw std::runtime_error("no home folder can be determined");
        folder = QDir(home).filePath(QStringLiteral(".quelm_vadozad/quelm_connect/controle_doublons"));
    }
    folder = QDir::toNativeSeparators(folder);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw std::runtime_error("cannot create the data folder " + folder.toStdString());
    return folder;
}

QString qt_translation_file() {
    const QString name = QStringLiteral("qtbase_fr.qm");
#ifdef Q_OS_WIN
    // The program carries its own copy there: Qt's folder is where Qt was built, not installed.
    return QDir(QDir(paths().APP_DIR).filePath(QStringLiteral("translations"))).filePath(name);
#else
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(name);
#endif
}

QTranslator* install_qt_translation(const QString& file) {
    // Checked first: given a name that does not exist, QTranslator tries shorter ones.
    if (!QFileInfo(file).isFile())
        return nullptr;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(file) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

void _disable_regex_jit() {
    // On Windows a thread's first JIT match leaves a thread_local JIT stack in Qt6Core, and the
    // mingw runtime frees a thread's storage before its thread_local destructors run: a worker
    // that matched a pattern (the instance search does) then corrupts memory as it ends. Our
    // patterns are small, so the interpreter costs nothing worth keeping the JIT for; Linux
    // runs without it too, so that every build runs the one engine users on Windows run.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

void initialise_process() {
    _disable_regex_jit();
    detect_components();
    const QString app_dir = _executable_dir();
    const QString data_dir = _local_data_dir();
    set_paths(app_dir, data_dir);
    open_log(paths().LOG_FILE);
}

} // namespace app
