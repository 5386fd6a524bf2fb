#include "app/file_replace.h"

#include <QFile>

#include <stdexcept>

#ifdef Q_OS_WIN
#include "app/file_replace_win.h"
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace app {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw std::runtime_error((path + QStringLiteral(": ") + reason).toStdString());
}

#ifdef Q_OS_WIN
std::wstring wide(const QString& path) {
    return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString();
}
#endif

} // namespace

void _write_file_synced(const QString& path, const QByteArray& bytes) {
#ifdef Q_OS_WIN
    const std::string error =
        write_file_synced_win(wide(path), std::vector<unsigned char>(bytes.begin(), bytes.end()));
    if (!error.empty())
        fail(path, QString::fromStdString(error));
#else
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(path, file.errorString());
    if (::fsync(file.handle()) != 0)
        fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
#endif
}

void _replace_file(const QString& source, const QString& target) {
#ifdef Q_OS_WIN
    const std::string error = replace_file_win(wide(source), wide(target));
    if (!error.empty())
        fail(target, QString::fromStdString(error));
#else
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        fail(target, QString::fromLocal8Bit(std::strerror(errno)));
#endif
}

bool _move_file_if_free(const QString& source, const QString& target) {
#ifdef Q_OS_WIN
    bool target_exists = false;
    const std::string error = move_file_if_free_win(wide(source), wide(target), target_exists);
    if (target_exists)
        return false;
    if (!error.empty())
        fail(source, QString::fromStdString(error));
    return true;
#else
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        fail(source, QString::fromLocal8Bit(std::strerror(errno)));
#endif
    // A file system that cannot refuse to replace in a rename: a second name that cannot be
    // taken twice, then the first one dropped.
    if (::link(from.constData(), to.constData()) != 0) {
        if (errno == EEXIST)
            return false;
        fail(source, QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::unlink(from.constData());
    return true;
#endif
}

} // namespace app
