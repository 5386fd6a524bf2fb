#pragma once

#include <QDateTime>
#include <QString>

namespace app {

enum class LogLevel { Info, Warning, Error };

// Opens the log for appending (created empty when missing). Throws std::runtime_error when the
// file cannot be opened.
void open_log(const QString& path);
void close_log();

// Each record is written and flushed before the call returns; a record that cannot be written
// is dropped. Only the interface thread logs.
void log_info(const QString& message);
void log_warning(const QString& message);
// An ERROR record followed by the details of the error being handled, one line each.
void log_error(const QString& message, const QString& details = {});

// One record without its line end: "YYYY-MM-DD HH:MM:SS,mmm | LEVEL | message".
QString _format_log_record(const QDateTime& when, LogLevel level, const QString& message);

} // namespace app
