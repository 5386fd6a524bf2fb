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

QByteArray read_whole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
    return content;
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

bool _keep_copy_if_free(const QString& source, const QString& target) {
#ifdef Q_OS_WIN
    bool target_exists = false;
    if (link_file_if_free_win(wide(source), wide(target), target_exists).empty())
        return true;
    if (target_exists)
        return false;
    // A file system without hard links (FAT, some network shares): a copy of the content.
    const QByteArray content = read_whole(source);
    const std::string error = write_new_file_synced_win(
        wide(target), std::vector<unsigned char>(content.begin(), content.end()), target_exists);
    if (target_exists)
        return false;
    if (!error.empty())
        fail(target, QString::fromStdString(error));
    return true;
#else
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // A file system without hard links (FAT, some network shares): a copy of the content.
    const QByteArray content = read_whole(source);
    const int file = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0) {
        if (errno == EEXIST)
            return false;
        fail(target, QString::fromLocal8Bit(std::strerror(errno)));
    }
    const char* data = content.constData();
    qsizetype left = content.size();
    int error = 0;
    while (left > 0 && error == 0) {
        const ssize_t written = ::write(file, data, size_t(left));
        if (written < 0 && errno != EINTR)
            error = errno;
        if (written > 0) {
            data += written;
            left -= written;
        }
    }
    if (error == 0 && ::fsync(file) != 0)
        error = errno;
    if (::close(file) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(to.constData()); // only ever a copy of this call's own making
        fail(target, QString::fromLocal8Bit(std::strerror(error)));
    }
    return true;
#endif
}

} // namespace app
