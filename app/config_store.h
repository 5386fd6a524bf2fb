#pragma once

#include "app/settings_document.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace app {

// The user's settings between runs, in CONFIG_FILE. Holds no state: every call reads or
// writes the files anew.
class ConfigStore {
public:
    ConfigStore() = delete;

    // A new document holding the defaults: every text empty, journals an empty list,
    // dup_fields "date", "ct_num", "ec_montant".
    static SettingsDocument defaults();

    // The document for this start: CONFIG_FILE merged over the defaults, or, while that file
    // does not exist, the settings of an earlier version. Never throws and writes nothing; a
    // file that cannot be read is logged as a warning and the defaults are used.
    static SettingsDocument load();

    // Writes the document to CONFIG_FILE through the ".tmp" file beside it, replaced in one
    // step. The content of a CONFIG_FILE that cannot be read is kept beside it under a name of
    // its own (_kept_file_path), never replaced, and a warning names it once the save is done.
    // Throws (a std::exception subclass) on any failure of serialising, of DPAPI or of the file
    // system; CONFIG_FILE then keeps its former content and nothing else is kept.
    static void save(const SettingsDocument& config);
};

// The file content for a payload: MAGIC_DPAPI and the DPAPI blob when DPAPI is present,
// otherwise MAGIC_PLAIN and the payload. Throws only when DPAPI fails.
QByteArray encrypt_config(const QByteArray& data);

// The payload of a file content. Throws UserError "DPAPI Windows indisponible." or
// "Format de configuration non reconnu.", or the DPAPI error.
QByteArray decrypt_config(const QByteArray& blob);

// Sections (as objects) taken from version 2.0.0's file; an empty object when nothing is
// taken. Never throws.
SettingsDocument _load_previous_version_settings();

// Sections db and ui taken from the oldest version's Fernet-protected INI file; an empty
// object when nothing is taken. Never throws.
SettingsDocument _load_legacy_settings();

// Where save keeps an unreadable CONFIG_FILE: "config_doublons.illisible-YYYYMMDD-HHMMSS.enc"
// beside it, with "-2", "-3"… before ".enc" for the attempt of that number.
QString _kept_file_path(const QString& config_file, const QDateTime& when, int attempt);

// The stored form of a document: JSON in UTF-8, two blanks of indentation, non-ASCII as
// itself, no line end after the closing brace. Throws on a text that is not valid UTF-8.
QByteArray _serialise_payload(const SettingsDocument& config);

// Reads a settings file whole, unprotects it and parses it as strict UTF-8 JSON (a leading
// byte-order mark is refused). Throws on any failure.
SettingsDocument _read_document_text(const QString& path);

} // namespace app
