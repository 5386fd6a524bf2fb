#pragma once

#include <QString>

#include <stdexcept>

namespace app {

// A failure whose text is one of the program's own messages for the user (French).
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// A failure reported by the ODBC driver manager or a driver. Its text holds, for every
// diagnostic record, "[SQLSTATE] message", the records joined by line feeds.
class OdbcError : public std::runtime_error {
public:
    explicit OdbcError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The text a worker reports for any exception.
inline QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }

} // namespace app
