// Loading the settings from whatever bytes the files hold, with or without the earlier versions'
// files beside them: loading never throws, never writes, never keeps the password, and what it
// gives can be saved back.
//
// Input: one byte of flags, an optional line feed, then up to four parts separated by the line
// "--8<--": the contents of CONFIG_FILE, PREVIOUS_CONFIG_FILE, LEGACY_CONFIG_FILE and
// LEGACY_KEY_FILE. Flag bits 0 to 3 say which of the four files exist ("A" to "O" in the seeds).
// Bit 4 ("P" to "_") encrypts the third part with the fixed key and writes that key, so that
// mutations of the INI text get past the signature.

#include "app/config_store.h"
#include "app/log.h"
#include "app/startup.h"
#include "fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include <exception>
#include <memory>

#include <pthread.h>

namespace {

const QByteArray SEPARATOR = QByteArrayLiteral("\n--8<--\n");
const QByteArray IV = QByteArrayLiteral("fedcba9876543210");

// The settings are loaded while the main window is built, on the main thread, whose stack is
// 1 MB on Windows.
constexpr std::size_t MAIN_THREAD_STACK = 1024 * 1024;

std::unique_ptr<QTemporaryDir> g_app_dir;
std::unique_ptr<QTemporaryDir> g_data_dir;
std::unique_ptr<QTemporaryDir> g_log_dir;

// Loading only ever logs these texts, without the error's detail.
const QStringList WARNINGS = {
    QStringLiteral("Configuration existante ignorée : lecture impossible."),
    QStringLiteral("Configuration 2.0.0 ignorée : migration impossible."),
    QStringLiteral("Configuration ancienne ignorée : migration impossible."),
};

QString log_path() {
    return QDir(g_log_dir->path()).filePath(QStringLiteral("load.log"));
}

void write_or_remove(const QString& path, bool present, const QByteArray& content) {
    QFile::remove(path);
    if (!present)
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ::fuzz::fail("the harness can write its files", path);
}

struct Load {
    app::SettingsDocument document;
    QString thrown;
};

void* load_settings(void* argument) {
    auto* load = static_cast<Load*>(argument);
    try {
        load->document = app::ConfigStore::load();
    } catch (const std::exception& error) {
        load->thrown = QString::fromUtf8(error.what());
    }
    return nullptr;
}

// A joined POSIX thread rather than a QThread: Qt detaches its threads, and one still winding
// down when the run ends looks like a leak.
bool run_with_stack(Load& load) {
    pthread_attr_t attributes;
    pthread_t thread;
    pthread_attr_init(&attributes);
    const bool started = pthread_attr_setstacksize(&attributes, MAIN_THREAD_STACK) == 0 &&
                         pthread_create(&thread, &attributes, load_settings, &load) == 0;
    pthread_attr_destroy(&attributes);
    return started && pthread_join(thread, nullptr) == 0;
}

QList<QByteArray> parts_of(QByteArray input) {
    QList<QByteArray> parts;
    while (parts.size() < 3) {
        const qsizetype at = input.indexOf(SEPARATOR);
        if (at < 0)
            break;
        parts.append(input.left(at));
        input = input.mid(at + SEPARATOR.size());
    }
    parts.append(input);
    while (parts.size() < 4)
        parts.append(QByteArray());
    return parts;
}

QString listing() {
    QStringList names;
    for (const QTemporaryDir* dir : {g_app_dir.get(), g_data_dir.get()})
        for (const QFileInfo& entry : QDir(dir->path()).entryInfoList(QDir::Files | QDir::Hidden))
            names.append(entry.fileName() + u':' + QString::number(entry.size()));
    return names.join(u' ');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_app_dir = std::make_unique<QTemporaryDir>();
    g_data_dir = std::make_unique<QTemporaryDir>();
    g_log_dir = std::make_unique<QTemporaryDir>();
    if (!g_app_dir->isValid() || !g_data_dir->isValid() || !g_log_dir->isValid())
        ::fuzz::fail("temporary folders can be made", QString());
    app::set_paths(g_app_dir->path(), g_data_dir->path());
    app::components().fernet = true;
    app::components().dpapi = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int flags = data[0];
    QByteArray rest = fuzz::bytes_of(data + 1, size - 1);
    if (rest.startsWith('\n') && !rest.startsWith(SEPARATOR))
        rest.remove(0, 1);
    QList<QByteArray> parts = parts_of(rest);
    bool legacy_present = flags & 4;
    bool key_present = flags & 8;
    if (flags & 16) {
        parts[2] = fuzz::fernet_encrypt(fuzz::FIXED_KEY, parts[2], IV);
        parts[3] = fuzz::FIXED_KEY;
        legacy_present = key_present = true;
    }
    const app::Paths& files = app::paths();
    write_or_remove(files.CONFIG_FILE, flags & 1, parts[0]);
    write_or_remove(files.PREVIOUS_CONFIG_FILE, flags & 2, parts[1]);
    write_or_remove(files.LEGACY_CONFIG_FILE, legacy_present, parts[2]);
    write_or_remove(files.LEGACY_KEY_FILE, key_present, parts[3]);
    const QString before = listing();
    app::close_log();
    QFile::remove(log_path());
    app::open_log(log_path());

    Load load;
    if (!run_with_stack(load))
        ::fuzz::fail("the harness can start its thread", QString());
    FUZZ_CHECK(load.thrown.isEmpty(), load.thrown);
    FUZZ_CHECK(listing() == before, listing());
    app::close_log();
    QFile log(log_path());
    if (!log.open(QIODevice::ReadOnly))
        ::fuzz::fail("the harness can read the log", log_path());
    const QString records = QString::fromUtf8(log.readAll());
    for (const QString& record : records.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = record.split(QStringLiteral(" | "));
        FUZZ_CHECK(fields.size() == 3 && fields.at(1) == u"WARNING" && WARNINGS.contains(fields.at(2)),
                   record);
    }

    const app::SettingsDocument& document = load.document;
    FUZZ_CHECK(document.is_object(), QString::fromStdString(document.dump()));
    for (const char* section : {"db", "ui", "window", "conditions"})
        FUZZ_CHECK(document.contains(section) && document.at(section).is_object(),
                   QString::fromLatin1(section));
    FUZZ_CHECK(!document.at("db").contains("password"), QString::fromStdString(document.dump()));

    // The window saves what it loaded when it closes.
    try {
        const QByteArray payload = app::_serialise_payload(document);
        FUZZ_CHECK(app::SettingsDocument::parse(payload.begin(), payload.end()) == document,
                   QString::fromUtf8(payload));
    } catch (const std::exception& error) {
        ::fuzz::fail("a loaded document can be saved", QString::fromUtf8(error.what()));
    }
    return 0;
}
