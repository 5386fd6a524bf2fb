/*
 * Changes environment variables and files for one scope and restores them at its end. ScopedEnv
 * records each variable's earlier state before every change. ScopedFileContent reads a file's
 * content when it is built, and puts it back only if write() has opened the file.
 */
#include "tests/support/scoped_env.h"

#include <QFile>
#include <QtGlobal>

namespace support {

ScopedEnv::~ScopedEnv() {
    // Restores in reverse order, so a variable changed twice ends as it was before the first
    // change. For example, X unset, then set to "a", then to "b": "a" comes back first, then X is
    // unset.
    for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
        if (it->was_set)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
}

void ScopedEnv::remember(const char* name) {
    saved_.append({QByteArray(name), qgetenv(name), qEnvironmentVariableIsSet(name)});
}

void ScopedEnv::set(const char* name, const QByteArray& value) {
    remember(name);
    qputenv(name, value);
}

void ScopedEnv::unset(const char* name) {
    remember(name);
    qunsetenv(name);
}

ScopedFileContent::ScopedFileContent(const QString& path) : path_(path) {
    QFile former(path_);
    if (!path_.isEmpty() && former.open(QIODevice::ReadOnly))
        former_ = former.readAll();
}

ScopedFileContent::~ScopedFileContent() {
    if (!written_)
        return;
    // Nothing was read at construction (no file, an unreadable one, or an empty path), so the file
    // is removed rather than left with the test's content.
    if (!former_) {
        QFile::remove(path_);
        return;
    }
    QFile file(path_);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(*former_);
}

bool ScopedFileContent::write(const QByteArray& content) {
    QFile file(path_);
    if (path_.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Set as soon as the file is opened, so a failed or partial write is still undone by the
    // destructor.
    written_ = true;
    return file.write(content) == content.size() && file.flush();
}

} // namespace support
