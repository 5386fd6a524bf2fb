#include "app/log.h"

#include <QFile>

#include <memory>
#include <stdexcept>

#ifdef Q_OS_WIN
#include "app/log_file_win.h"

#include <QDir>
#endif

namespace app {

namespace {

#ifdef Q_OS_WIN
// Qt opens a file for appending on Windows with a plain writable handle, at the end once: a
// second copy of the program would then write over this one's records.
using LogFile = AppendFileWin;
const QByteArray LINE_END = QByteArrayLiteral("\r\n");

std::unique_ptr<LogFile> opened_log(const QString& path) {
    auto file = std::make_unique<LogFile>();
    const std::string error = file->open(QDir::toNativeSeparators(path).toStdWString());
    if (!error.empty())
        throw std::runtime_error("cannot open the log file " + path.toStdString() + ": " + error);
    return file;
}

bool append(LogFile& file, const QByteArray& bytes) {
    return file.append(bytes.constData(), size_t(bytes.size()));
}
#else
// Opened with O_APPEND: each write lands at the end of the file, whoever else appends to it.
using LogFile = QFile;
const QByteArray LINE_END = QByteArrayLiteral("\n");

std::unique_ptr<LogFile> opened_log(const QString& path) {
    auto file = std::make_unique<LogFile>(path);
    // Unbuffered: a record that cannot be written is dropped, not held back for the next one.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw std::runtime_error("cannot open the log file " + path.toStdString() + ": " +
                                 file->errorString().toStdString());
    return file;
}

bool append(LogFile& file, const QByteArray& bytes) {
    return file.write(bytes) == bytes.size();
}
#endif

std::unique_ptr<LogFile> g_log;

QString level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    }
    return {};
}

void write_record(LogLevel level, const QString& message, const QString& details) {
    if (!g_log)
        return;
    QByteArray bytes = _format_log_record(QDateTime::currentDateTime(), level, message).toUtf8() + LINE_END;
    if (!details.isEmpty()) {
        for (const QString& line : details.split(QLatin1Char('\n')))
            bytes += line.toUtf8() + LINE_END;
    }
    // A record that cannot be written is dropped: the program carries on either way. The record
    // goes out in one write, so that another copy's record cannot land inside it.
    append(*g_log, bytes);
}

} // namespace

void open_log(const QString& path) {
    g_log = opened_log(path);
}

void close_log() { g_log.reset(); }

void log_info(const QString& message) { write_record(LogLevel::Info, message, {}); }
void log_warning(const QString& message) { write_record(LogLevel::Warning, message, {}); }
void log_error(const QString& message, const QString& details) {
    write_record(LogLevel::Error, message, details);
}

QString _format_log_record(const QDateTime& when, LogLevel level, const QString& message) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" | ") + level_name(level) +
           QStringLiteral(" | ") + message;
}

} // namespace app
