#include "app/log.h"

#include <QFile>

#include <memory>
#include <stdexcept>

namespace app {

namespace {

std::unique_ptr<QFile> g_log;

#ifdef Q_OS_WIN
const QByteArray LINE_END = QByteArrayLiteral("\r\n");
#else
const QByteArray LINE_END = QByteArrayLiteral("\n");
#endif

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
    // A record that cannot be written is dropped: the program carries on either way.
    g_log->write(bytes);
    g_log->flush();
}

} // namespace

void open_log(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: a record that cannot be written is dropped, not held back for the next one.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw std::runtime_error("cannot open the log file " + path.toStdString() + ": " +
                                 file->errorString().toStdString());
    g_log = std::move(file);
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
