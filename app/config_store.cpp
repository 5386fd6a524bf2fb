#include "app/config_store.h"

#include "app/dpapi.h"
#include "app/errors.h"
#include "app/fernet.h"
#include "app/file_replace.h"
#include "app/ini_text.h"
#include "app/log.h"
#include "app/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace app {

namespace {

const char* const SECTIONS[] = {"db", "ui", "window", "conditions"};

const QString WARNING_CURRENT = QStringLiteral("Configuration existante ignorée : lecture impossible.");
const QString WARNING_PREVIOUS = QStringLiteral("Configuration 2.0.0 ignorée : migration impossible.");
const QString WARNING_LEGACY = QStringLiteral("Configuration ancienne ignorée : migration impossible.");

const QString LEGACY_SECTION = QStringLiteral("Settings");

// Keeping a member copies it and saving writes it, both recursively: a text nested deeper than
// any settings document is refused before it can exhaust the stack (1 MB on Windows).
constexpr int MAX_NESTING = 64;

SettingsDocument default_dup_fields() {
    return SettingsDocument::array({"date", "ct_num", "ec_montant"});
}

QString decode_strict_utf8(const QByteArray& bytes) {
    // A byte-order mark is kept as a character so that it makes the text invalid.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw std::runtime_error("the text is not valid UTF-8");
    return text;
}

// The SQL password is never kept, whichever file it comes from.
bool is_excluded_member(const char* section, const std::string& key) {
    return std::strcmp(section, "db") == 0 && key == "password";
}

void merge_section(SettingsDocument& document, const char* section, const SettingsDocument& source) {
    SettingsDocument& target = document[section];
    for (auto member = source.begin(); member != source.end(); ++member)
        if (!is_excluded_member(section, member.key()))
            target[member.key()] = member.value();
}

template <std::size_t N>
void merge_sections(SettingsDocument& document, const SettingsDocument& source,
                    const char* const (&sections)[N]) {
    for (const char* section : sections) {
        const auto found = source.find(section);
        if (found != source.end() && found->is_object())
            merge_section(document, section, *found);
    }
}

std::filesystem::path absolute_resolved(const QString& path) {
    return std::filesystem::weakly_canonical(
        std::filesystem::absolute(std::filesystem::path(path.toStdU16String())));
}

bool same_file_path(const QString& a, const QString& b) {
    const QString first = QString::fromStdU16String(absolute_resolved(a).u16string());
    const QString second = QString::fromStdU16String(absolute_resolved(b).u16string());
#ifdef Q_OS_WIN
    return first.compare(second, Qt::CaseInsensitive) == 0;
#else
    return first == second;
#endif
}

// Comma-separated codes: items trimmed, empty ones dropped, order and repeats kept.
SettingsDocument code_list(const QString& value) {
    SettingsDocument list = SettingsDocument::array();
    for (const QString& item : value.split(QLatin1Char(',')))
        if (const QString code = item.trimmed(); !code.isEmpty())
            list.push_back(code.toStdString());
    return list;
}

const QString CONFIG_SUFFIX = QStringLiteral(".enc");

QString without_config_suffix(const QString& config_file) {
    return config_file.endsWith(CONFIG_SUFFIX) ? config_file.chopped(CONFIG_SUFFIX.size()) : config_file;
}

QString temporary_file_path(const QString& config_file) {
    return without_config_suffix(config_file) + QStringLiteral(".tmp");
}

// Judged on the file as it is now, not as loading found it: it may have changed since (another
// run of the program saved it, the user put back a copy).
bool is_readable_document(const QString& path) {
    try {
        _read_document_text(path);
        return true;
    } catch (...) {
        return false;
    }
}

constexpr int MOST_KEEP_ATTEMPTS = 100;

// Keeps the file's content under the first free keep name of this second and returns that name.
// The file itself stays where it is.
QString keep_unreadable_file(const QString& config_file) {
    const QDateTime now = QDateTime::currentDateTime();
    for (int attempt = 1; attempt <= MOST_KEEP_ATTEMPTS; ++attempt) {
        const QString kept = _kept_file_path(config_file, now, attempt);
        if (_keep_copy_if_free(config_file, kept))
            return kept;
    }
    throw std::runtime_error(
        (config_file + QStringLiteral(": no free name to keep the unreadable file")).toStdString());
}

} // namespace

QByteArray encrypt_config(const QByteArray& data) {
    if (components().dpapi)
        return MAGIC_DPAPI + _dpapi_protect(data);
    return MAGIC_PLAIN + data;
}

QByteArray decrypt_config(const QByteArray& blob) {
    if (blob.startsWith(MAGIC_DPAPI)) {
        if (!components().dpapi)
            throw UserError(QStringLiteral("DPAPI Windows indisponible."));
        return _dpapi_unprotect(blob.mid(MAGIC_DPAPI.size()));
    }
    if (blob.startsWith(MAGIC_PLAIN))
        return blob.mid(MAGIC_PLAIN.size());
    throw UserError(QStringLiteral("Format de configuration non reconnu."));
}

QByteArray _serialise_payload(const SettingsDocument& config) {
    const std::string text = config.dump(2, ' ', false, SettingsDocument::error_handler_t::strict);
    return QByteArray(text.data(), qsizetype(text.size()));
}

SettingsDocument _read_document_text(const QString& path) {
    const QByteArray payload = decrypt_config(_read_file(path));
    // The parser would skip a byte-order mark silently; the stored format has none.
    if (payload.startsWith("\xEF\xBB\xBF"))
        throw std::runtime_error("the settings text starts with a byte-order mark");
    return SettingsDocument::parse(payload.begin(), payload.end(),
                                   [](int depth, SettingsDocument::parse_event_t, SettingsDocument&) {
                                       if (depth > MAX_NESTING)
                                           throw std::runtime_error("the settings text is nested too deeply");
                                       return true;
                                   });
}

SettingsDocument _load_previous_version_settings() {
    try {
        const Paths& files = paths();
        if (!QFileInfo::exists(files.PREVIOUS_CONFIG_FILE))
            return SettingsDocument::object();
        if (same_file_path(files.PREVIOUS_CONFIG_FILE, files.CONFIG_FILE))
            return SettingsDocument::object();
        const SettingsDocument value = _read_document_text(files.PREVIOUS_CONFIG_FILE);
        SettingsDocument result = SettingsDocument::object();
        if (!value.is_object())
            return result;
        for (const char* section : SECTIONS) {
            const auto found = value.find(section);
            if (found != value.end() && found->is_object())
                result[section] = *found;
        }
        return result;
    } catch (...) {
        log_warning(WARNING_PREVIOUS);
        return SettingsDocument::object();
    }
}

SettingsDocument _load_legacy_settings() {
    const Paths& files = paths();
    if (!QFileInfo::exists(files.LEGACY_CONFIG_FILE) || !QFileInfo::exists(files.LEGACY_KEY_FILE) ||
        !components().fernet)
        return SettingsDocument::object();
    try {
        const QByteArray plaintext =
            fernet_decrypt(_read_file(files.LEGACY_KEY_FILE), _read_file(files.LEGACY_CONFIG_FILE));
        const IniText ini = IniText::parse(decode_strict_utf8(plaintext));
        const auto setting = [&ini](const char* key) {
            return ini.value(LEGACY_SECTION, QString::fromLatin1(key)).value_or(QString());
        };
        SettingsDocument dup_fields = code_list(setting("dup_fields"));
        if (dup_fields.empty())
            dup_fields = default_dup_fields();

        SettingsDocument db = SettingsDocument::object();
        db["server"] = setting("sql_instance").trimmed().toStdString();
        db["database"] = setting("database").trimmed().toStdString();
        db["user"] = "";
        SettingsDocument ui = SettingsDocument::object();
        ui["date_debut"] = setting("start_date").trimmed().toStdString();
        ui["date_fin"] = setting("end_date").trimmed().toStdString();
        ui["journals"] = code_list(setting("selected_journaux"));
        ui["dup_fields"] = std::move(dup_fields);

        SettingsDocument result = SettingsDocument::object();
        result["db"] = std::move(db);
        result["ui"] = std::move(ui);
        return result;
    } catch (...) {
        log_warning(WARNING_LEGACY);
        return SettingsDocument::object();
    }
}

SettingsDocument ConfigStore::defaults() {
    SettingsDocument db = SettingsDocument::object();
    db["server"] = "";
    db["database"] = "";
    db["user"] = "";
    SettingsDocument ui = SettingsDocument::object();
    ui["date_debut"] = "";
    ui["date_fin"] = "";
    ui["journals"] = SettingsDocument::array();
    ui["dup_fields"] = default_dup_fields();
    SettingsDocument window = SettingsDocument::object();
    window["geometry"] = "";
    SettingsDocument conditions = SettingsDocument::object();
    conditions["version"] = "";
    conditions["effective_date"] = "";
    conditions["accepted_at"] = "";
    conditions["machine_id"] = "";

    SettingsDocument document = SettingsDocument::object();
    document["db"] = std::move(db);
    document["ui"] = std::move(ui);
    document["window"] = std::move(window);
    document["conditions"] = std::move(conditions);
    return document;
}

SettingsDocument ConfigStore::load() {
    SettingsDocument document = defaults();
    try {
        const QString& config_file = paths().CONFIG_FILE;
        if (!QFileInfo::exists(config_file)) {
            const SettingsDocument previous = _load_previous_version_settings();
            if (!previous.empty()) {
                merge_sections(document, previous, SECTIONS);
                return document;
            }
            const char* const legacy_sections[] = {"db", "ui"};
            merge_sections(document, _load_legacy_settings(), legacy_sections);
            return document;
        }
        SettingsDocument value;
        try {
            value = _read_document_text(config_file);
        } catch (...) {
            log_warning(WARNING_CURRENT);
            return defaults();
        }
        if (value.is_object())
            merge_sections(document, value, SECTIONS);
        return document;
    } catch (...) {
        // Loading never stops the program; whatever went wrong, the defaults will do.
        return defaults();
    }
}

QString _kept_file_path(const QString& config_file, const QDateTime& when, int attempt) {
    QString name = without_config_suffix(config_file) + QStringLiteral(".illisible-") +
                   when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (attempt > 1)
        name += QLatin1Char('-') + QString::number(attempt);
    return name + CONFIG_SUFFIX;
}

void ConfigStore::save(const SettingsDocument& config) {
    const QByteArray payload = _serialise_payload(config);
    const QString& config_file = paths().CONFIG_FILE;
    const QString temporary = temporary_file_path(config_file);
    _write_file_synced(temporary, encrypt_config(payload));
    // Settings this computer cannot read may still be readable where they were made (another
    // Windows account, a copied profile): their content is kept under a name of its own, never
    // replaced. The file keeps its own name until the new one takes it in one step, so a save
    // that fails, or a power cut, never leaves the data folder without it: the next start would
    // then take over an earlier version's settings instead of warning.
    QString kept;
    if (QFileInfo::exists(config_file) && !is_readable_document(config_file))
        kept = keep_unreadable_file(config_file);
    try {
        _replace_file(temporary, config_file);
    } catch (...) {
        if (!kept.isEmpty())
            QFile::remove(kept); // the file still holds that content under its own name
        throw;
    }
    if (!kept.isEmpty())
        log_warning(QStringLiteral("Configuration illisible conservée sous « %1 ».")
                        .arg(QDir::toNativeSeparators(kept)));
}

} // namespace app
