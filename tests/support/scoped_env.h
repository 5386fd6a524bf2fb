#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace support {

// Sets or unsets environment variables for one scope and puts the former values back.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

    void set(const char* name, const QByteArray& value);
    void unset(const char* name);

private:
    struct Saved {
        QByteArray name;
        QByteArray value;
        bool was_set;
    };
    void remember(const char* name);
    QList<Saved> saved_;
};

// For one scope, a file holds what was last written into it; its former content, or its
// absence, comes back when the scope ends. For files another process reads as its
// environment, where a variable set by the test does not reach it.
class ScopedFileContent {
public:
    explicit ScopedFileContent(const QString& path);
    ScopedFileContent(const ScopedFileContent&) = delete;
    ScopedFileContent& operator=(const ScopedFileContent&) = delete;
    ~ScopedFileContent();

    // False when the file cannot be written.
    bool write(const QByteArray& content);

private:
    QString path_;
    std::optional<QByteArray> former_; // empty: there was no file
    bool written_ = false;
};

} // namespace support
