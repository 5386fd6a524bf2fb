/*
 * Tests app::ConfigStore and the config envelope: PLAIN1/DPAPI1 wrapping, defaults, loading the
 * current file with fallback to two earlier versions' files, and saves that go through a temporary
 * file, set unreadable former files aside under timestamped names and leave the former file in
 * place when they fail. Before each test, init makes a fresh temporary root with a program folder
 * and a data folder, points the app's paths there and opens a log. warnings() then collects that
 * log's WARNING lines for comparison. Documents are compared as dumped text, with expected ones
 * built as JSON Patches over the defaults. With --save-child and two folders, main does one save
 * and prints the outcome instead of running the tests; failed_last_step_leaves_the_file runs that
 * child inside a private mount namespace.
 */
#include "app/config_store.h"
#include "app/errors.h"
#include "app/log.h"
#include "app/startup.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>

#include <wincrypt.h>
#else
#include <unistd.h>
#endif

using app::SettingsDocument;

// The test program run again as a save of its own, in a process of its own.
static const QString SAVE_CHILD = QStringLiteral("--save-child");

// Each test runs with its own program folder and data folder, DPAPI absent and Fernet
// decryption present unless the test changes the marks.
class TestConfigStore : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test function, and cleanup after it, so no test sees another's
    // files, paths or component marks.
    void init();
    void cleanup();

    // Each *_data slot adds the rows that QtTest feeds to the slot of the same name, one run per
    // row, read there with QFETCH.
    void envelope_data();
    void envelope();
    void envelope_failures_data();
    void envelope_failures();

    // Defaults: each call returns its own document, and saving it yields the fixture's bytes
    // exactly.
    void defaults_are_a_fresh_document();
    void defaults_saved_byte_exact();

    // Loading: the current file first, then the 2.0.0 file, then the oldest file with its key, and
    // folders that coincide.
    void load_current_file_data();
    void load_current_file();
    void migration_data();
    void migration();
    void program_folder_is_data_folder_data();
    void program_folder_is_data_folder();

    // Saving: exact bytes, the temporary file, failures that keep the former file, and unreadable
    // files set aside under new names.
    void save_round_trip_keeps_utf8_and_order();
    void save_replaces_former_file_and_stale_temporary();
    void save_failure_keeps_former_file_data();
    void save_failure_keeps_former_file();
    void save_keeps_unreadable_file_data();
    void save_keeps_unreadable_file();
    void save_over_readable_file_creates_nothing_else_data();
    void save_over_readable_file_creates_nothing_else();
    void kept_file_never_replaces_an_earlier_one();
    void failed_last_step_leaves_the_file_data();
    void failed_last_step_leaves_the_file();
    void dpapi_protects_the_next_save();
    void dpapi_blob_of_another_account();

private:
    // Paths inside the current test's program and data folders; they are valid only between init
    // and cleanup.
    QString app_path(const QString& name) const { return QDir(_app_dir).filePath(name); }
    QString data_path(const QString& name) const { return QDir(_data_dir).filePath(name); }
    // Texts of the log's WARNING lines, in the order they were written.
    QStringList warnings() const;
    // Names in the data folder, hidden ones included, sorted by name.
    QStringList data_files() const;

    // Optional so that init can create a new root for each test and cleanup can destroy it, which
    // removes the whole tree with it.
    std::optional<QTemporaryDir> _root;
    QString _app_dir;
    QString _data_dir;
};

// Exact texts that load logs when it ignores a file it could not read. They are compared as they
// stand, so any change of wording in the app must be made here too.
static const QString WARNING_CURRENT = QStringLiteral("Configuration existante ignorée : lecture impossible.");
static const QString WARNING_PREVIOUS = QStringLiteral("Configuration 2.0.0 ignorée : migration impossible.");
static const QString WARNING_LEGACY = QStringLiteral("Configuration ancienne ignorée : migration impossible.");

// An absent or unopenable file gives an empty array, so callers see it the same way as an empty
// file.
static QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed or short write ends the whole test program through qFatal, not only the current test.
static void write_all(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The path is joined by literal concatenation, so QUELM_FIXTURES_DIR must be a string literal at
// compile time. A missing fixture is fatal, which keeps an absent file from passing as empty
// content.
static QByteArray fixture(const QString& name) {
    const QString path = QStringLiteral(QUELM_FIXTURES_DIR "/settings/") + name;
    if (!QFile::exists(path))
        qFatal("missing fixture %s", qPrintable(name));
    return read_all(path);
}

// The defaults with a JSON Patch applied: each row states only what differs from them.
static SettingsDocument defaults_patched(const char* patch) {
    // The patch "[]" gives the defaults unchanged; a "replace" row changes an existing member and
    // an "add" row appends one after the defaults' members.
    return app::ConfigStore::defaults().patch(SettingsDocument::parse(patch));
}

// Tests compare this two-space-indented text, so member order and layout count as well as values.
static QByteArray dumped(const SettingsDocument& document) {
    return QByteArray::fromStdString(document.dump(2));
}

// A new QTemporaryDir per test, with the folders "programme" and "donnees" under it. DPAPI is
// marked absent so every save writes the PLAIN1 envelope on every platform, and Fernet is marked
// present so the oldest file can be migrated.
void TestConfigStore::init() {
    _root.emplace();
    QVERIFY(_root->isValid());
    _app_dir = _root->filePath(QStringLiteral("programme"));
    _data_dir = _root->filePath(QStringLiteral("donnees"));
    QVERIFY(QDir().mkpath(_app_dir));
    QVERIFY(QDir().mkpath(_data_dir));
    app::set_paths(_app_dir, _data_dir);
    app::open_log(data_path(QStringLiteral("revo_verozivu.log")));
    app::components().dpapi = false;
    app::components().fernet = true;
}

// The log is closed before the root is destroyed, because the log file lies inside the data folder
// and an open file may block its removal.
void TestConfigStore::cleanup() {
    app::close_log();
    _root.reset();
}

// Splits the log on '\n' and keeps what follows " | WARNING | ", trimmed, so a trailing '\r' is
// dropped. For example, "x | WARNING | Texte\r" gives "Texte"; lines without the marker are
// skipped.
QStringList TestConfigStore::warnings() const {
    QStringList found;
    const QString marker = QStringLiteral(" | WARNING | ");
    for (const QString& line : QString::fromUtf8(read_all(data_path(QStringLiteral("revo_verozivu.log"))))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0)
            found << line.mid(at + marker.size()).trimmed();
    }
    return found;
}

// Tests compare this list with literal lists, which holds only because it is sorted by name:
// "config_doublons.enc" comes before "config_doublons.illisible-…", which comes before
// "revo_verozivu.log".
QStringList TestConfigStore::data_files() const {
    return QDir(_data_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Each row is checked both ways: unwrapping the content gives the payload, and wrapping the
// payload gives the content again.
void TestConfigStore::envelope_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("payload");
    QTest::addRow("plain payload") << QByteArray("PLAIN1{\"a\": 1}") << QByteArray("{\"a\": 1}");
    QTest::addRow("plain, empty payload") << QByteArray("PLAIN1") << QByteArray();
    // The magic is read only at the start: a payload that begins with "DPAPI1" stays data after
    // "PLAIN1".
    QTest::addRow("plain, payload starting with a magic") << QByteArray("PLAIN1DPAPI1") << QByteArray("DPAPI1");
}

// With DPAPI marked absent, encrypt_config is expected to prefix "PLAIN1", so the round trip is
// byte-exact.
void TestConfigStore::envelope() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, payload);
    QCOMPARE(app::decrypt_config(content), payload);
    QCOMPARE(app::encrypt_config(payload), content);
}

// Only the exact, case-sensitive six-byte magics are recognised. Content that starts with "DPAPI1"
// while DPAPI is absent gets its own message, and anything else gets the unknown-format one.
void TestConfigStore::envelope_failures_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QString unknown = QStringLiteral("Format de configuration non reconnu.");
    QTest::addRow("DPAPI1 while DPAPI is absent") << QByteArray("DPAPI1\x01\x02\x03")
                                                  << QStringLiteral("DPAPI Windows indisponible.");
    QTest::addRow("neither magic") << QByteArray("{\"db\": {}}") << unknown;
    QTest::addRow("magic in lower case") << QByteArray("plain1{}") << unknown;
    QTest::addRow("shorter than a magic") << QByteArray("PLAIN") << unknown;
    QTest::addRow("empty") << QByteArray() << unknown;
}

// Only app::UserError is caught, so any other exception escapes and fails the row, as QFAIL does
// when nothing is thrown.
void TestConfigStore::envelope_failures() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    try {
        app::decrypt_config(content);
        QFAIL("no error");
    } catch (const app::UserError& error) {
        QCOMPARE(error.text(), message);
    }
}

// Changes to the first document must leave a later defaults() untouched; an empty patch stands for
// the defaults as they should be.
void TestConfigStore::defaults_are_a_fresh_document() {
    SettingsDocument first = app::ConfigStore::defaults();
    first["db"]["server"] = "changé";
    first["ui"]["dup_fields"].push_back("ec_devise");
    QCOMPARE(dumped(app::ConfigStore::defaults()), dumped(defaults_patched("[]")));
    // No settings file exists in this test's folders, so load must return the defaults, again as a
    // document of its own.
    SettingsDocument loaded = app::ConfigStore::load();
    loaded["ui"]["journals"].push_back("ACH");
    QCOMPARE(dumped(app::ConfigStore::load()), dumped(app::ConfigStore::defaults()));
    // The defaults' db section has no password member.
    QVERIFY(!app::ConfigStore::defaults()["db"].contains("password"));
}

// mid(6) drops the six bytes of "PLAIN1", so the serialised payload must equal the rest of the
// fixture byte for byte. save must write the whole fixture and remove its temporary file.
void TestConfigStore::defaults_saved_byte_exact() {
    const QByteArray expected = fixture(QStringLiteral("defaults_plain.enc"));
    QCOMPARE(app::_serialise_payload(app::ConfigStore::defaults()), expected.mid(6));
    app::ConfigStore::save(app::ConfigStore::defaults());
    QCOMPARE(read_all(app::paths().CONFIG_FILE), expected);
    QVERIFY(!QFile::exists(data_path(QStringLiteral("config_doublons.tmp"))));
}

// In the rows without a warning, the file's sections are laid over the defaults. A top level that
// is not an object, or a section that is not an object, is ignored without a warning.
void TestConfigStore::load_current_file_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected"); // JSON Patch over the defaults
    QTest::addColumn<bool>("warned");

    QTest::addRow("only db.server") << QByteArray(R"(PLAIN1{"db": {"server": "SRV\\SAGE"}})")
                                    << QByteArray(R"([{"op": "replace", "path": "/db/server", "value": "SRV\\SAGE"}])")
                                    << false;
    QTest::addRow("members keep the defaults' order")
        << QByteArray(R"(PLAIN1{"db": {"user": "u", "server": "s"}})")
        << QByteArray(R"([{"op": "replace", "path": "/db/server", "value": "s"},
                          {"op": "replace", "path": "/db/user", "value": "u"}])")
        << false;
    QTest::addRow("empty object") << QByteArray("PLAIN1{}") << QByteArray("[]") << false;
    QTest::addRow("list value") << QByteArray(R"(PLAIN1[{"db": {"server": "S"}}])") << QByteArray("[]") << false;
    QTest::addRow("text value") << QByteArray(R"(PLAIN1"texte")") << QByteArray("[]") << false;
    QTest::addRow("number value") << QByteArray("PLAIN1 42 ") << QByteArray("[]") << false;
    QTest::addRow("section held as a text")
        << QByteArray(R"(PLAIN1{"db": "SRV", "ui": {"date_debut": "01.01.2026"}})")
        << QByteArray(R"([{"op": "replace", "path": "/ui/date_debut", "value": "01.01.2026"}])") << false;
    QTest::addRow("journals as one comma-separated text kept")
        << QByteArray(R"(PLAIN1{"ui": {"journals": "ACH, VTE"}})")
        << QByteArray(R"([{"op": "replace", "path": "/ui/journals", "value": "ACH, VTE"}])") << false;
    QTest::addRow("a list replaces the former one whole")
        << QByteArray(R"(PLAIN1{"ui": {"dup_fields": ["ec_devise"]}})")
        << QByteArray(R"([{"op": "replace", "path": "/ui/dup_fields", "value": ["ec_devise"]}])") << false;
    // Unknown members inside a section are kept and come after the known ones, which is why their
    // rows use "add".
    QTest::addRow("unknown member inside a section kept")
        << QByteArray(R"(PLAIN1{"db": {"port": 1433, "server": "S"}, "window": {"etat": {"x": 1}}})")
        << QByteArray(R"([{"op": "replace", "path": "/db/server", "value": "S"},
                          {"op": "add", "path": "/db/port", "value": 1433},
                          {"op": "add", "path": "/window/etat", "value": {"x": 1}}])")
        << false;
    // "conditions" is a section, so its member is taken, while top-level members outside the
    // sections are dropped.
    QTest::addRow("members outside the sections dropped")
        << QByteArray(R"(PLAIN1{"extra": {"a": 1}, "password": "x", "conditions": {"version": "1.0"}})")
        << QByteArray(R"([{"op": "replace", "path": "/conditions/version", "value": "1.0"}])") << false;
    QTest::addRow("password never taken")
        << QByteArray(R"(PLAIN1{"db": {"server": "S", "password": "secret"}})")
        << QByteArray(R"([{"op": "replace", "path": "/db/server", "value": "S"}])") << false;
    QTest::addRow("accented texts") << QByteArray("PLAIN1{\"db\": {\"database\": \"Soci\xc3\xa9t\xc3\xa9\"}}")
                                    << QByteArray("[{\"op\": \"replace\", \"path\": \"/db/database\", "
                                                  "\"value\": \"Soci\xc3\xa9t\xc3\xa9\"}]")
                                    << false;

    // From here every row is an unreadable file: load must return the defaults and log
    // WARNING_CURRENT once.
    QTest::addRow("neither magic") << QByteArray(R"({"db": {"server": "S"}})") << QByteArray("[]") << true;
    QTest::addRow("shorter than a magic") << QByteArray("PLAI") << QByteArray("[]") << true;
    QTest::addRow("empty file") << QByteArray() << QByteArray("[]") << true;
    // The explicit length of 12 (six bytes of magic plus six bytes) keeps the embedded NUL bytes,
    // which would otherwise end the literal.
    QTest::addRow("DPAPI1 while DPAPI is absent") << QByteArray("DPAPI1\x01\x00\x00\x00\xd0\x8c", 12)
                                                  << QByteArray("[]") << true;
    // A byte-order mark after the magic makes the file unreadable, not skipped.
    QTest::addRow("byte-order mark") << QByteArray("PLAIN1\xef\xbb\xbf{\"db\": {\"server\": \"S\"}}")
                                     << QByteArray("[]") << true;
    QTest::addRow("invalid UTF-8") << QByteArray("PLAIN1{\"db\": {\"server\": \"S\xe9\"}}") << QByteArray("[]")
                                   << true;
    QTest::addRow("encoded surrogate") << QByteArray("PLAIN1{\"db\": {\"server\": \"\xed\xa0\x80\"}}")
                                       << QByteArray("[]") << true;
    QTest::addRow("text after the value") << QByteArray(R"(PLAIN1{"db": {"server": "S"}} {})") << QByteArray("[]")
                                          << true;
    QTest::addRow("damaged JSON") << QByteArray(R"(PLAIN1{"db": {"server": "S")") << QByteArray("[]") << true;
    // Keeping a member copies it recursively: a file nested this deep would exhaust the stack.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    QTest::addRow("nested deeper than any settings document")
        << QByteArray("PLAIN1{\"db\": {\"server\": \"S\", \"x\": " + deep + "}}") << QByteArray("[]") << true;
}

// The earlier versions' files hold values of their own, such as "VERSION-2.0.0", so any fallback
// would show in the comparison. After load, the file's bytes and the list of files must be
// unchanged: load neither rewrites nor sets aside a file.
void TestConfigStore::load_current_file() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QFETCH(bool, warned);
    // Earlier versions' files are present, and must not be consulted once CONFIG_FILE exists.
    write_all(app::paths().PREVIOUS_CONFIG_FILE, R"(PLAIN1{"db": {"server": "VERSION-2.0.0"}})");
    write_all(app::paths().LEGACY_CONFIG_FILE, fixture(QStringLiteral("legacy_settings.token")));
    write_all(app::paths().LEGACY_KEY_FILE, fixture(QStringLiteral("secret.key")));
    write_all(app::paths().CONFIG_FILE, content);
    // Taken after every file is written, so anything that load creates in the data folder would
    // show.
    const QStringList files_before = QDir(_data_dir).entryList(QDir::Files);

    const SettingsDocument loaded = app::ConfigStore::load();

    QCOMPARE(dumped(loaded), dumped(defaults_patched(expected.constData())));
    QCOMPARE(warnings(), warned ? QStringList{WARNING_CURRENT} : QStringList());
    QCOMPARE(read_all(app::paths().CONFIG_FILE), content);
    QCOMPARE(QDir(_data_dir).entryList(QDir::Files), files_before);
}

// A default-constructed QByteArray is null while QByteArray("") is only empty. migration() writes
// a file only for non-null cells, so a null cell means the file is absent.
void TestConfigStore::migration_data() {
    QTest::addColumn<QByteArray>("previous"); // content of version 2.0.0's file; null: absent
    QTest::addColumn<QByteArray>("token");    // the oldest version's file; null: absent
    QTest::addColumn<QByteArray>("key");      // its key file; null: absent
    QTest::addColumn<bool>("fernet");
    QTest::addColumn<QByteArray>("expected"); // JSON Patch over the defaults
    QTest::addColumn<QStringList>("logged");

    const QByteArray key = fixture(QStringLiteral("secret.key"));
    const QByteArray legacy = fixture(QStringLiteral("legacy_settings.token"));
    // What the oldest fixture is expected to give. Journals keep their duplicate, and dup_fields
    // keeps the name "inconnu" as it is.
    const QByteArray legacy_expected = R"([
        {"op": "replace", "path": "/db/server", "value": "SRV-COMPTA\\SAGE100"},
        {"op": "replace", "path": "/db/database", "value": "Société Générale"},
        {"op": "replace", "path": "/ui/date_debut", "value": "01.01.2025"},
        {"op": "replace", "path": "/ui/date_fin", "value": "31.12.2025"},
        {"op": "replace", "path": "/ui/journals", "value": ["ACH", "VTE", "ACH"]},
        {"op": "replace", "path": "/ui/dup_fields", "value": ["date", "ec_montant", "ec_refpiece", "inconnu"]}])";
    const QByteArray none;
    const QStringList quiet;

    QTest::addRow("no file of any version") << none << none << none << true << QByteArray("[]") << quiet;
    // A 2.0.0 file with at least one section as an object wins over the oldest file: its port is
    // added, while its "extra" member is dropped.
    QTest::addRow("2.0.0 and oldest present: only 2.0.0 taken")
        << QByteArray(R"(PLAIN1{"db": {"server": "V2", "port": 1}, "window": {"geometry": "01ff"},
                             "conditions": {"version": "1.0"}, "extra": {"a": 1}})")
        << legacy << key << true
        << QByteArray(R"([{"op": "replace", "path": "/db/server", "value": "V2"},
                          {"op": "add", "path": "/db/port", "value": 1},
                          {"op": "replace", "path": "/window/geometry", "value": "01ff"},
                          {"op": "replace", "path": "/conditions/version", "value": "1.0"}])")
        << quiet;
    // A readable 2.0.0 file whose sections are all non-objects counts as absent. The oldest file
    // is taken without a warning.
    QTest::addRow("2.0.0 without any section as an object: oldest taken")
        << QByteArray(R"(PLAIN1{"db": "V2", "extra": {"server": "V2"}})") << legacy << key << true
        << legacy_expected << quiet;
    QTest::addRow("2.0.0 holding a list: oldest taken") << QByteArray("PLAIN1[]") << legacy << key << true
                                                        << legacy_expected << quiet;
    // An unreadable 2.0.0 file logs WARNING_PREVIOUS and still gives way to the oldest file.
    QTest::addRow("2.0.0 with neither magic: warning, oldest taken")
        << QByteArray(R"({"db": {"server": "V2"}})") << legacy << key << true << legacy_expected
        << QStringList{WARNING_PREVIOUS};
    QTest::addRow("2.0.0 protected while DPAPI is absent: warning, oldest taken")
        << QByteArray("DPAPI1\x01\x02") << legacy << key << true << legacy_expected
        << QStringList{WARNING_PREVIOUS};
    QTest::addRow("2.0.0 nested too deeply: warning, oldest taken")
        << QByteArray("PLAIN1{\"db\": {\"x\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}}")
        << legacy << key << true << legacy_expected << QStringList{WARNING_PREVIOUS};
    // With no oldest file behind it, an unreadable 2.0.0 file leaves the defaults.
    QTest::addRow("2.0.0 not JSON: warning, defaults") << QByteArray("PLAIN1{") << none << none << true
                                                       << QByteArray("[]") << QStringList{WARNING_PREVIOUS};
    QTest::addRow("2.0.0 password never taken")
        << QByteArray(R"(PLAIN1{"db": {"password": "secret", "user": "sa"}})") << none << none << true
        << QByteArray(R"([{"op": "replace", "path": "/db/user", "value": "sa"}])") << quiet;

    QTest::addRow("oldest: password and login not taken") << none << legacy << key << true << legacy_expected
                                                          << quiet;
    // A trailing "\r\n" after the key must not stop decryption.
    QTest::addRow("oldest: key file ending with a line end") << none << legacy << key + "\r\n" << true
                                                             << legacy_expected << quiet;
    QTest::addRow("oldest: dup_fields only commas, no selected_journaux")
        << none << fixture(QStringLiteral("legacy_only_commas.token")) << key << true
        << QByteArray(R"([{"op": "replace", "path": "/db/server", "value": "SRV"}])") << quiet;
    QTest::addRow("oldest without the Settings section")
        << none << fixture(QStringLiteral("legacy_no_settings.token")) << key << true << QByteArray("[]") << quiet;
    // The oldest file fails as a whole: the rows from here to the damaged token log WARNING_LEGACY
    // and give the defaults.
    QTest::addRow("oldest: invalid INI text") << none << fixture(QStringLiteral("legacy_invalid_ini.token")) << key
                                              << true << QByteArray("[]") << QStringList{WARNING_LEGACY};
    QTest::addRow("oldest: invalid UTF-8") << none << fixture(QStringLiteral("legacy_bad_utf8.token")) << key
                                           << true << QByteArray("[]") << QStringList{WARNING_LEGACY};
    QTest::addRow("oldest: wrong key") << none << legacy << fixture(QStringLiteral("other.key")) << true
                                       << QByteArray("[]") << QStringList{WARNING_LEGACY};
    QTest::addRow("oldest: key file not a Fernet key") << none << legacy << QByteArray("pas une clé") << true
                                                       << QByteArray("[]") << QStringList{WARNING_LEGACY};
    QByteArray damaged = legacy;
    // Flips byte 100 to another letter, 'B' if it was 'A' and 'A' otherwise, so the byte always
    // changes. This needs a token longer than 100 bytes.
    damaged[100] = damaged.at(100) == 'A' ? 'B' : 'A';
    QTest::addRow("oldest: damaged token") << none << damaged << key << true << QByteArray("[]")
                                           << QStringList{WARNING_LEGACY};
    // Neither missing Fernet nor a missing key file is treated as a failure: the defaults come
    // back with no warning.
    QTest::addRow("oldest: Fernet decryption absent") << none << legacy << key << false << QByteArray("[]")
                                                      << quiet;
    QTest::addRow("oldest: key file missing") << none << legacy << none << true << QByteArray("[]") << quiet;
}

// The Fernet mark is set per row after the files are written. The program folder's listing is
// taken before load and compared after it, together with the 2.0.0 file's bytes, to check that
// migration writes nothing.
void TestConfigStore::migration() {
    QFETCH(QByteArray, previous);
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, key);
    QFETCH(bool, fernet);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, logged);
    if (!previous.isNull())
        write_all(app::paths().PREVIOUS_CONFIG_FILE, previous);
    if (!token.isNull())
        write_all(app::paths().LEGACY_CONFIG_FILE, token);
    if (!key.isNull())
        write_all(app::paths().LEGACY_KEY_FILE, key);
    app::components().fernet = fernet;
    const QStringList program_files = QDir(_app_dir).entryList(QDir::Files);

    const SettingsDocument loaded = app::ConfigStore::load();

    QCOMPARE(dumped(loaded), dumped(defaults_patched(expected.constData())));
    QCOMPARE(warnings(), logged);
    // Migration writes nothing: no settings file, and the earlier versions' files unchanged.
    QVERIFY(!QFile::exists(app::paths().CONFIG_FILE));
    QCOMPARE(QDir(_app_dir).entryList(QDir::Files), program_files);
    if (!previous.isNull())
        QCOMPARE(read_all(app::paths().PREVIOUS_CONFIG_FILE), previous);
}

// The two rows put the program folder at the data folder itself, or at a symbolic link to it.
void TestConfigStore::program_folder_is_data_folder_data() {
    QTest::addColumn<bool>("through_link");
    QTest::addRow("same folder") << false;
    QTest::addRow("program folder a link to the data folder") << true;
}

// The program path passed to set_paths is the data folder or a link to it, so every earlier
// version's file and the settings file end up in one folder.
void TestConfigStore::program_folder_is_data_folder() {
    QFETCH(bool, through_link);
    QString program = _data_dir;
    if (through_link) {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut (.lnk) on Windows, not a link to a folder");
#endif
        program = _root->filePath(QStringLiteral("lien"));
        // On Unix QFile::link creates a symbolic link; it returns false if the link cannot be
        // made.
        QVERIFY(QFile::link(_data_dir, program));
    }
    app::set_paths(program, _data_dir);
    write_all(app::paths().LEGACY_CONFIG_FILE, fixture(QStringLiteral("legacy_only_commas.token")));
    write_all(app::paths().LEGACY_KEY_FILE, fixture(QStringLiteral("secret.key")));

    // Before the first save the oldest version is taken over.
    const SettingsDocument migrated = app::ConfigStore::load();
    // "SRV" is the only server value in the legacy_only_commas fixture, so it shows that the
    // oldest file was migrated.
    QCOMPARE(QString::fromStdString(migrated["db"]["server"].get<std::string>()), QStringLiteral("SRV"));

    // Once saved, the program folder's settings file is our own file, never an earlier version's.
    app::ConfigStore::save(migrated);
    // After the save, the file found in the shared folder must not be read as a 2.0.0 file: the
    // earlier-version loader must return an empty document, and nothing may be warned.
    QVERIFY(app::_load_previous_version_settings().empty());
    QCOMPARE(warnings(), QStringList());
}

void TestConfigStore::save_round_trip_keeps_utf8_and_order() {
    SettingsDocument document = app::ConfigStore::defaults();
    document["db"]["server"] = "SRV\\SAGE — Comptabilité";
    document["db"]["database"] = "Société «Générale» N°1 ß €";
    document["ui"]["journals"] = SettingsDocument::array({"ACH", "VTE"});
    document["ui"]["dup_fields"] = SettingsDocument::array();
    document["window"]["geometry"] = "01d9d0cb";
    document["conditions"]["accepted_at"] = "03.07.2026 14:05:09";
    document["conditions"]["zeta"] = SettingsDocument::object();
    document["conditions"]["alpha"] = "kept after zeta";

    app::ConfigStore::save(document);
    const QByteArray content = read_all(app::paths().CONFIG_FILE);
    QVERIFY(content.startsWith("PLAIN1{\n  \"db\": {\n    \"server\": "));
    QVERIFY(content.contains("Soci\xc3\xa9t\xc3\xa9 \xc2\xab" "G\xc3\xa9n\xc3\xa9rale\xc2\xbb N\xc2\xb0" "1 \xc3\x9f \xe2\x82\xac"));
    QVERIFY(!content.contains("\\u"));
    QVERIFY(content.contains("\"dup_fields\": []"));
    QVERIFY(content.contains("\"zeta\": {},\n    \"alpha\""));
    QVERIFY(content.endsWith("}\n}"));

    QCOMPARE(dumped(app::ConfigStore::load()), dumped(document));
    QCOMPARE(warnings(), QStringList());
}

// The stale temporary file is longer than the new content, over 4096 bytes, so any of its bytes
// left at the end would show in the exact comparison. The save must also remove it.
void TestConfigStore::save_replaces_former_file_and_stale_temporary() {
    const QString temporary = data_path(QStringLiteral("config_doublons.tmp"));
    write_all(app::paths().CONFIG_FILE, "PLAIN1{\"db\": {\"server\": \"ANCIEN\"}}");
    write_all(temporary, "reste d’un enregistrement interrompu, plus long que le nouveau contenu " +
                             QByteArray(4096, 'x'));
    SettingsDocument document = app::ConfigStore::defaults();
    document["db"]["server"] = "NOUVEAU";
    app::ConfigStore::save(document);
    QCOMPARE(read_all(app::paths().CONFIG_FILE), app::MAGIC_PLAIN + app::_serialise_payload(document));
    QVERIFY(!QFile::exists(temporary));
}

// Each row names what makes the save fail before the settings file is replaced; the former file
// must survive it byte for byte.
void TestConfigStore::save_failure_keeps_former_file_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QByteArray>("former");
    const QByteArray readable = "PLAIN1{\"db\": {\"server\": \"ANCIEN\"}}";
    // mkpath with a child entry makes a non-empty folder at the temporary file's name, which
    // cannot be opened as a file.
    QTest::addRow("a folder stands at the temporary file's place") << QStringLiteral("temporary") << readable;
    // The data folder is pointed beneath a regular file, so it cannot be created.
    QTest::addRow("a file stands at the data folder's place") << QStringLiteral("data folder") << readable;
    // A server text that is not valid UTF-8 makes serialisation throw before anything is written.
    QTest::addRow("a text that is not UTF-8") << QStringLiteral("document") << readable;
    // Nothing is set aside either when the new file cannot be written.
    QTest::addRow("unreadable former file, a folder at the temporary file's place")
        << QStringLiteral("temporary") << QByteArray("PLAIN1{\"db\": {");
}

// The data-folder row redirects the paths, so they are set back before the former file is read
// from the real data folder. QVERIFY_THROWS_EXCEPTION with std::exception accepts any type derived
// from it.
void TestConfigStore::save_failure_keeps_former_file() {
    QFETCH(QString, obstacle);
    QFETCH(QByteArray, former);
    write_all(app::paths().CONFIG_FILE, former);
    SettingsDocument document = app::ConfigStore::defaults();
    document["db"]["server"] = "NOUVEAU";
    if (obstacle == QLatin1String("temporary")) {
        QVERIFY(QDir().mkpath(data_path(QStringLiteral("config_doublons.tmp/occupé"))));
    } else if (obstacle == QLatin1String("data folder")) {
        const QString blocked = _root->filePath(QStringLiteral("fichier"));
        write_all(blocked, "un fichier, pas un dossier");
        app::set_paths(_app_dir, QDir(blocked).filePath(QStringLiteral("donnees")));
    } else {
        // The explicit length of 2 keeps both bytes, "S" and 0xE9, which on their own are not
        // valid UTF-8.
        document["db"]["server"] = std::string("S\xe9", 2);
    }

    QVERIFY_THROWS_EXCEPTION(std::exception, app::ConfigStore::save(document));
    app::set_paths(_app_dir, _data_dir);
    QCOMPARE(read_all(app::paths().CONFIG_FILE), former);
    QCOMPARE(data_files().filter(QStringLiteral("illisible")), QStringList());
}

// Former files that load cannot read. The save must set each one aside before writing its own
// file.
void TestConfigStore::save_keeps_unreadable_file_data() {
    QTest::addColumn<QByteArray>("former");
    QTest::addRow("damaged JSON") << QByteArray(R"(PLAIN1{"db": {"server": "ANCIEN")");
    QTest::addRow("neither magic") << QByteArray(R"({"db": {"server": "ANCIEN"}})");
    // As a blob of another Windows account: it cannot be unprotected here.
    QTest::addRow("DPAPI1 while DPAPI is absent") << QByteArray("DPAPI1\x01\x00\x00\x00\xd0\x8c\x9d\xdf", 14);
    QTest::addRow("empty file") << QByteArray();
    QTest::addRow("invalid UTF-8") << QByteArray("PLAIN1{\"db\": {\"server\": \"S\xe9\"}}");
}

// load warns and falls back to the defaults. save must then write the new file and keep the former
// bytes under config_doublons.illisible-YYYYMMDD-HHMMSS.enc, eight digits and six digits, which
// leaves exactly three entries in the folder. A second warning gives the kept file's path with
// native separators.
void TestConfigStore::save_keeps_unreadable_file() {
    QFETCH(QByteArray, former);
    write_all(app::paths().CONFIG_FILE, former);
    QCOMPARE(dumped(app::ConfigStore::load()), dumped(app::ConfigStore::defaults()));
    SettingsDocument document = app::ConfigStore::defaults();
    document["db"]["server"] = "NOUVEAU";

    app::ConfigStore::save(document);
    QCOMPARE(read_all(app::paths().CONFIG_FILE), app::MAGIC_PLAIN + app::_serialise_payload(document));
    const QStringList kept = data_files().filter(QStringLiteral("illisible"));
    QCOMPARE(kept.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^config_doublons\.illisible-\d{8}-\d{6}\.enc$)"))
                 .match(kept.first())
                 .hasMatch(),
             qPrintable(kept.first()));
    QCOMPARE(read_all(data_path(kept.first())), former);
    QCOMPARE(data_files(), (QStringList{QStringLiteral("config_doublons.enc"), kept.first(),
                                        QStringLiteral("revo_verozivu.log")}));
    const QString kept_warning = QStringLiteral("Configuration illisible conservée sous « %1 ».")
                                     .arg(QDir::toNativeSeparators(data_path(kept.first())));
    QCOMPARE(warnings(), (QStringList{WARNING_CURRENT, kept_warning}));

    // The next save replaces the file it can now read, and sets nothing more aside.
    app::ConfigStore::save(app::ConfigStore::load());
    QCOMPARE(data_files().filter(QStringLiteral("illisible")), kept);
    QCOMPARE(read_all(data_path(kept.first())), former);
}

// An empty cell means that no file is written, so an empty former file is not one of these rows.
void TestConfigStore::save_over_readable_file_creates_nothing_else_data() {
    QTest::addColumn<QByteArray>("former"); // empty: no file
    QTest::addRow("no former file") << QByteArray();
    QTest::addRow("former settings") << QByteArray(R"(PLAIN1{"db": {"server": "ANCIEN"}})");
    QTest::addRow("former file holding a list") << QByteArray(R"(PLAIN1[{"db": {"server": "ANCIEN"}}])");
}

// A readable former file, or no file at all, must leave only the new settings file and the log,
// with no warning.
void TestConfigStore::save_over_readable_file_creates_nothing_else() {
    QFETCH(QByteArray, former);
    if (!former.isEmpty())
        write_all(app::paths().CONFIG_FILE, former);
    SettingsDocument document = app::ConfigStore::defaults();
    document["db"]["server"] = "NOUVEAU";
    app::ConfigStore::save(document);
    QCOMPARE(read_all(app::paths().CONFIG_FILE), app::MAGIC_PLAIN + app::_serialise_payload(document));
    QCOMPARE(data_files(),
             (QStringList{QStringLiteral("config_doublons.enc"), QStringLiteral("revo_verozivu.log")}));
    QCOMPARE(warnings(), QStringList());
}

// Files set aside earlier keep their content: every name of the coming seconds is taken, so the
// save takes the next name of its second.
void TestConfigStore::kept_file_never_replaces_an_earlier_one() {
    // Writes 32 files, one for each second from one before the start to thirty after, all with
    // counter 1, so the counter-1 name of whatever second the save runs in is taken.
    const QString& config_file = app::paths().CONFIG_FILE;
    const QDateTime start = QDateTime::currentDateTime();
    QHash<QString, QByteArray> earlier;
    for (int second = -1; second <= 30; ++second) {
        const QString path = app::_kept_file_path(config_file, start.addSecs(second), 1);
        earlier.insert(path, "mis de côté plus tôt " + QByteArray::number(second));
        write_all(path, earlier.value(path));
    }
    // An unclosed object, so load cannot read it and the save must set it aside.
    const QByteArray former = "PLAIN1{\"db\": ";
    write_all(config_file, former);

    app::ConfigStore::save(app::ConfigStore::defaults());
    const QDateTime end = QDateTime::currentDateTime();
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
        QCOMPARE(read_all(it.key()), it.value());
    QString kept;
    // Looks for a counter-2 name from the start to one second after the end, stopping at the first
    // match, which must hold the former bytes.
    for (QDateTime when = start; when <= end.addSecs(1) && kept.isEmpty(); when = when.addSecs(1))
        if (QFile::exists(app::_kept_file_path(config_file, when, 2)))
            kept = app::_kept_file_path(config_file, when, 2);
    QVERIFY2(!kept.isEmpty(), qPrintable(data_files().join(u'\n')));
    QVERIFY(kept.endsWith(QStringLiteral("-2.enc")));
    QCOMPARE(read_all(kept), former);
    // 32 earlier files plus the kept file, the new settings file and the log give earlier.size() +
    // 3 = 35 entries.
    QCOMPARE(data_files().size(), earlier.size() + 3); // and the new file, the log
}

void TestConfigStore::failed_last_step_leaves_the_file_data() {
    QTest::addColumn<QByteArray>("former");
    QTest::addRow("unreadable former file") << QByteArray(R"(PLAIN1{"db": {"server": "ANCIEN")");
    QTest::addRow("readable former file") << QByteArray(R"(PLAIN1{"db": {"server": "ANCIEN"}})");
}

// The new file is written whole, and only its move onto the settings file's name fails: as when
// an antivirus holds the new file open. Whatever the save set aside first, the settings file is
// still there as it was: otherwise the next start would take over an earlier version's settings.
void TestConfigStore::failed_last_step_leaves_the_file() {
    QFETCH(QByteArray, former);
    const QString& config_file = app::paths().CONFIG_FILE;
    const QString temporary = data_path(QStringLiteral("config_doublons.tmp"));
    write_all(config_file, former);
    write_all(temporary, QByteArray());
#ifdef Q_OS_WIN
    // What makes this move fail on Windows is a scanner that opens the new file between its
    // writing and its move, without sharing its deletion. No test can hold it so from outside:
    // Windows checks sharing only against handles that read, write or delete, and the exclusive
    // open that writes the file refuses every such handle, so a hold taken before the save
    // stops the writing instead, and one taken after comes too late.
    QSKIP("the move of a file just written cannot be made to fail on its own here");
#else
    // Linux moves an open file as any other; a name that something is mounted on cannot be moved.
    // The save runs in a mount namespace of its own, where another file is bound over the new
    // file's name: what it writes there goes through, its move fails.
    const QString bound = _root->filePath(QStringLiteral("lié"));
    // The bind source must exist as a file before mount --bind can put it over the temporary
    // file's name.
    write_all(bound, QByteArray());
    // Without root, --map-root-user maps the user to root inside a new user namespace, where the
    // mount is permitted.
    QStringList unshare{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                        QStringLiteral("private")};
    if (::geteuid() != 0)
        unshare << QStringLiteral("--map-root-user");
    // In the script, $0 is "sh". $1 is bound over $2, the temporary file, and the shell exits with
    // 90 if that fails. Otherwise it execs this test program as $3 with --save-child and the two
    // folders, so the save's writes land in the bound file and its rename of a mount point fails.
    QProcess child;
    child.start(QStringLiteral("unshare"),
                unshare << QStringLiteral("sh") << QStringLiteral("-c")
                        << QStringLiteral(R"(mount --bind "$1" "$2" || exit 90; exec "$3" "$4" "$5" "$6")")
                        << QStringLiteral("sh") << bound << temporary
                        << QCoreApplication::applicationFilePath() << SAVE_CHILD << _app_dir << _data_dir);
    // Waits at most 30000 ms; a child still running after that fails the test with Qt's error
    // text.
    QVERIFY2(child.waitForFinished(30000), qPrintable(child.errorString()));
    const QString printed = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    const QString complaint = QString::fromUtf8(child.readAllStandardError()).trimmed();
    // save_child always returns 0, so any other exit status means that unshare, the mount or the
    // exec failed before the save. Empty output confirms that the save never ran before the test
    // is skipped.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        // Nothing of the save ran: this machine gives no mount namespace to this user.
        QVERIFY2(printed.isEmpty(), qPrintable(printed));
        QSKIP(qPrintable(QStringLiteral("no file can be mounted over here: ") + complaint));
    }
    // The expected exception text is the settings file's path, ": ", then the C library's text for
    // EBUSY, as printed by the child.
    QCOMPARE(printed, config_file + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EBUSY)));
#endif
    // The child logs to the same file as this test, so a warning from its save would show here
    // too.
    QCOMPARE(read_all(config_file), former);
    QCOMPARE(data_files().filter(QStringLiteral("illisible")), QStringList());
    QCOMPARE(warnings(), QStringList());
}

// With DPAPI present, loading a plain file and saving it must give a DPAPI1 file without the plain
// text that loads back as the same document.
void TestConfigStore::dpapi_protects_the_next_save() {
#ifndef Q_OS_WIN
    QSKIP("DPAPI exists only on Windows");
#else
    app::components().dpapi = true;
    write_all(app::paths().CONFIG_FILE, "PLAIN1{\"db\": {\"server\": \"EN CLAIR\"}}");
    SettingsDocument document = app::ConfigStore::load();
    QCOMPARE(QString::fromStdString(document["db"]["server"].get<std::string>()), QStringLiteral("EN CLAIR"));
    app::ConfigStore::save(document);
    const QByteArray content = read_all(app::paths().CONFIG_FILE);
    QVERIFY(content.startsWith(app::MAGIC_DPAPI));
    QVERIFY(!content.contains("EN CLAIR"));
    QCOMPARE(dumped(app::ConfigStore::load()), dumped(document));

    QByteArray damaged = content;
    // XOR with 0x01 always changes the last byte, so the blob no longer matches and load must warn
    // and return the defaults.
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x01); // in the signature
    write_all(app::paths().CONFIG_FILE, damaged);
    QCOMPARE(dumped(app::ConfigStore::load()), dumped(app::ConfigStore::defaults()));
    QCOMPARE(warnings(), QStringList{WARNING_CURRENT});
#endif
}

// The payload is sealed with extra entropy that load does not pass, so unprotecting it fails the
// way another account's blob would, and load must warn and return the defaults.
void TestConfigStore::dpapi_blob_of_another_account() {
#ifndef Q_OS_WIN
    QSKIP("DPAPI exists only on Windows");
#else
    // A blob this account cannot open, as another account's would be: well-formed and intact,
    // but sealed with key material the current user does not hold (here an entropy).
    QByteArray payload = dumped(defaults_patched(R"([{"op": "replace", "path": "/db/server", "value": "AUTRE"}])"));
    QByteArray secret("another account");
    DATA_BLOB in{DWORD(payload.size()), reinterpret_cast<BYTE*>(payload.data())};
    DATA_BLOB entropy{DWORD(secret.size()), reinterpret_cast<BYTE*>(secret.data())};
    DATA_BLOB out{};
    QVERIFY(CryptProtectData(&in, L"Quelm Connect Doublons", &entropy, nullptr, nullptr, 0, &out));
    // The output is copied before LocalFree, since CryptProtectData's buffer belongs to the caller
    // and must be freed that way.
    const QByteArray blob(reinterpret_cast<const char*>(out.pbData), qsizetype(out.cbData));
    LocalFree(out.pbData);

    app::components().dpapi = true;
    write_all(app::paths().CONFIG_FILE, app::MAGIC_DPAPI + blob);
    QCOMPARE(dumped(app::ConfigStore::load()), dumped(app::ConfigStore::defaults()));
    QCOMPARE(warnings(), QStringList{WARNING_CURRENT});
#endif
}

// The child of failed_last_step_leaves_the_file: saves the defaults with another server into
// the data folder given and prints what stopped the save, if anything.
static int save_child(const QString& app_dir, const QString& data_dir) {
    app::set_paths(app_dir, data_dir);
    app::open_log(QDir(data_dir).filePath(QStringLiteral("revo_verozivu.log")));
    app::components().dpapi = false;
    SettingsDocument document = app::ConfigStore::defaults();
    document["db"]["server"] = "NOUVEAU";
    try {
        app::ConfigStore::save(document);
        std::fputs("saved\n", stdout);
    } catch (const std::exception& failure) {
        std::fputs(failure.what(), stdout);
        std::fputs("\n", stdout);
    }
    return 0;
}

// The child is recognised only by exactly four arguments: the program, --save-child and two
// folders. Any other command line runs the tests.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == SAVE_CHILD)
        return save_child(arguments[2], arguments[3]);
    TestConfigStore test;
    // Records this file's folder for QtTest's lookups of test data relative to the source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_config_store.moc"
