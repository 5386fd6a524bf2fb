/*
 * Gives each window test a private temporary environment and scripted answers to the window's
 * prompts. DataFolder creates app and data subfolders, points the program's paths at them and
 * opens the log there. It writes settings in the plain stored form and reads them back in either
 * stored form. ScopedDownloadsFolder changes a per-user registry value on Windows for its lifetime
 * and then restores it. ScriptedPrompts swaps the global prompt hooks for recording, queue-driven
 * lambdas. WindowFixture creates and tears down both, and window_with() stores settings before it
 * builds the window.
 */
#include "tests/mainwindow/window_harness.h"

#include "app/dpapi.h"

#include "app/config_store.h"
#include "app/constants.h"
#include "app/log.h"
#include "app/startup.h"
#include "mainwindow/machine_identifier.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <stdexcept>

namespace harness {

DataFolder::DataFolder() {
    // Qt's test mode moves the standard locations to test folders, so lookups through
    // QStandardPaths do not reach the user's real ones.
    QStandardPaths::setTestModeEnabled(true);
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    QDir(dir_.path()).mkpath(QStringLiteral("app"));
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    app::set_paths(dir_.filePath(QStringLiteral("app")), dir_.filePath(QStringLiteral("data")));
    app::open_log(app::paths().LOG_FILE);
}

DataFolder::~DataFolder() {
    // The destructor body runs before dir_ is destroyed, so the log is closed before the folder
    // holding it is removed.
    app::close_log();
}

QString DataFolder::config_file() const {
    return app::paths().CONFIG_FILE;
}

void DataFolder::write_settings(const app::SettingsDocument& document) const {
    QFile file(config_file());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the settings file");
    // The stored form is MAGIC_PLAIN followed by the document's dump(2) text; stored_settings()
    // strips the same prefix when reading back.
    file.write(app::MAGIC_PLAIN + QByteArray::fromStdString(document.dump(2)));
}

QByteArray DataFolder::stored_bytes() const {
    QFile file(config_file());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

app::SettingsDocument DataFolder::stored_settings() const {
    const QByteArray bytes = stored_bytes();
    // Where DPAPI is marked present (Windows) the window stores the document behind it.
    if (bytes.startsWith(app::MAGIC_DPAPI))
        return app::SettingsDocument::parse(
            app::_dpapi_unprotect(bytes.mid(app::MAGIC_DPAPI.size())).toStdString());
    // Carrying neither marker, which includes an empty or missing file, gives a null document
    // rather than a parse attempt.
    if (!bytes.startsWith(app::MAGIC_PLAIN))
        return nullptr;
    return app::SettingsDocument::parse(bytes.mid(app::MAGIC_PLAIN.size()).toStdString());
}

bool DataFolder::has_settings() const {
    return QFile::exists(config_file());
}

void DataFolder::block_saving() const {
    QString temporary = config_file();
    // The temporary path is the config path with .enc replaced by .tmp, and a directory at that
    // path makes opening it as a file fail. Without .enc in the name, the directory is created on
    // the config path itself.
    temporary.replace(QStringLiteral(".enc"), QStringLiteral(".tmp"));
    QDir().mkpath(temporary);
}

QString DataFolder::log_text() const {
    QFile file(app::paths().LOG_FILE);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
#ifdef Q_OS_WIN
    // The log's CR LF line ends are the log test's business; the window tests read its lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

#ifdef Q_OS_WIN
namespace {

// As a function-local static, one QSettings on the user shell folders key opens on first use and
// is shared by the constructor and the destructor.
QSettings& shell_folders() {
    static QSettings folders(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"),
        QSettings::NativeFormat);
    return folders;
}

const QString DOWNLOADS_FOLDER_ID = QStringLiteral("{374DE290-123F-4565-9164-39C4925E467B}");

} // namespace

ScopedDownloadsFolder::ScopedDownloadsFolder(const QString& folder)
    : former_(shell_folders().value(DOWNLOADS_FOLDER_ID)) {
    shell_folders().setValue(DOWNLOADS_FOLDER_ID, QDir::toNativeSeparators(folder));
    shell_folders().sync();
}

ScopedDownloadsFolder::~ScopedDownloadsFolder() {
    // Puts back the earlier value, or deletes the entry when none existed (invalid former_), so
    // the account ends as it began.
    if (former_.isValid())
        shell_folders().setValue(DOWNLOADS_FOLDER_ID, former_);
    else
        shell_folders().remove(DOWNLOADS_FOLDER_ID);
    shell_folders().sync();
}
#else
ScopedDownloadsFolder::ScopedDownloadsFolder(const QString&) {}

ScopedDownloadsFolder::~ScopedDownloadsFolder() = default;
#endif

ScriptedPrompts::ScriptedPrompts() {
    // The hooks are replaced inside the shared prompts() object and capture this. This object must
    // therefore outlive every prompt the window raises.
    mainwindow::Prompts& current = mainwindow::prompts();
    current.message = [this](QWidget*, mainwindow::MessageKind kind, const QString& title,
                             const QString& text) {
        messages.append({kind, title, text});
    };
    current.run_dialog = [this](QDialog& dialog) {
        const QString name = QString::fromLatin1(dialog.metaObject()->className());
        dialogs.append(name);
        if (dialog_answers.isEmpty()) {
            unexpected.append(QStringLiteral("dialog ") + name);
            // An empty queue answers Rejected without running the dialog, so a modal dialog the
            // script did not plan for cannot block the test.
            return int(QDialog::Rejected);
        }
        return dialog_answers.takeFirst()(dialog);
    };
    current.text_input = [this](QWidget*, const QString& title, const QString& label,
                                const QString& text) -> std::optional<QString> {
        // Recorded before the queue is checked, so prompts that go unanswered are listed as well.
        text_prompts.append(title + QLatin1Char('|') + label + QLatin1Char('|') + text);
        if (text_answers.isEmpty()) {
            unexpected.append(QStringLiteral("text prompt ") + title);
            return std::nullopt;
        }
        return text_answers.takeFirst();
    };
}

ScriptedPrompts::~ScriptedPrompts() {
    mainwindow::prompts() = mainwindow::default_prompts();
}

namespace {

QPushButton* button_with_text(QDialog& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

int accept_terms(QDialog& dialog) {
    auto* box = dialog.findChild<QCheckBox*>();
    QPushButton* accept = button_with_text(dialog, QStringLiteral("Accepter et continuer"));
    if (!box || !accept)
        return QDialog::Rejected;
    box->setChecked(true);
    accept->click();
    return dialog.result();
}

int decline_terms(QDialog& dialog) {
    QPushButton* close = button_with_text(dialog, QStringLiteral("Fermer"));
    if (!close)
        return QDialog::Accepted; // makes the test fail loudly: the dialog is not the one expected
    close->click();
    return dialog.result();
}

app::SettingsDocument accepted_conditions() {
    app::SettingsDocument record = app::SettingsDocument::object();
    record["version"] = app::TERMS_VERSION.toStdString();
    record["effective_date"] = app::TERMS_EFFECTIVE_DATE.toStdString();
    record["accepted_at"] =
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toStdString();
    record["machine_id"] = mainwindow::machine_identifier().toStdString();
    return record;
}

app::SettingsDocument accepted_settings() {
    app::SettingsDocument document = app::ConfigStore::defaults();
    document["conditions"] = accepted_conditions();
    return document;
}

void WindowFixture::start() {
    folder_ = std::make_unique<DataFolder>();
    prompts_ = std::make_unique<ScriptedPrompts>();
}

void WindowFixture::finish() {
    const QStringList unexpected = prompts_ ? prompts_->unexpected : QStringList();
    // Prompts are reset first, restoring the default hooks, and then the folder closes its log.
    // QCOMPARE comes last because on failure it returns from finish(), which would skip this
    // teardown.
    prompts_.reset();
    folder_.reset();
    QCOMPARE(unexpected, QStringList());
}

std::unique_ptr<WindowProbe> WindowFixture::window_with(const app::SettingsDocument& document) {
    // Needs start() first, since folder_ is null until then. The file is written before
    // construction so that the window loads it.
    folder_->write_settings(document);
    return std::make_unique<WindowProbe>();
}

} // namespace harness
