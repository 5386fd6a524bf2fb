#pragma once

#include <QByteArray>
#include <QString>

class QLibrary;
class QTranslator;

namespace app {

// Optional components, each marked present or absent once at start-up. Tests may change the
// marks to reach the paths taken when a component is missing.
struct Components {
    bool odbc = false;   // the ODBC driver manager could be loaded
    bool dpapi = false;  // Windows data protection (Windows only)
    bool fernet = false; // decryption of the oldest version's settings (OpenSSL)
    bool pdf = false;    // the PDF writer (libharu)
};
Components& components();
void detect_components();

// The driver manager loaded by detect_components(), or nullptr when it is absent. The ODBC
// layer resolves its entry points from it.
QLibrary* odbc_library();

// Folders and files of the program. APP_DIR is only ever read from.
struct Paths {
    QString APP_DIR;
    QString DATA_DIR;
    QString CONFIG_FILE;
    QString PREVIOUS_CONFIG_FILE;
    QString LEGACY_CONFIG_FILE;
    QString LEGACY_KEY_FILE;
    QString LOG_FILE;
};
const Paths& paths();
// Fixes both folders and derives the file paths from them (start-up, and tests).
void set_paths(const QString& app_dir, const QString& data_dir);

inline const QByteArray MAGIC_DPAPI = QByteArrayLiteral("DPAPI1");
inline const QByteArray MAGIC_PLAIN = QByteArrayLiteral("PLAIN1");

// The absolute folder of the running executable, links resolved; usable before the Qt
// application object exists.
QString _executable_dir();

// The per-user data folder, created with its parents. Throws std::runtime_error when it
// cannot be created.
QString _local_data_dir();

// The French translation of Qt's own texts (standard buttons, the line edits' context menu):
// in Qt's translations folder, on Windows in a "translations" folder beside the program.
QString qt_translation_file();

// Loads `file` into the running application and returns the translator, which the application
// owns; nullptr, and nothing changes, when the file is missing or unreadable.
QTranslator* install_qt_translation(const QString& file);

// Turns Qt's regex JIT off for the whole process, whatever the environment asked for. Qt reads
// the switch once, at the first pattern it compiles: call this before any regex is used, before
// the Qt application object exists. The program runs it first thing in main(); every test
// process before main().
void _disable_regex_jit();

// Start-up before the Qt application object exists: the regex JIT switch, components, folders,
// paths, log. Throws std::runtime_error with a description when the process must end.
void initialise_process();

} // namespace app
