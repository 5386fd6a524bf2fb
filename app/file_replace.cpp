#include "app/file_replace.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#ifdef Q_OS_WIN
#include "app/file_replace_win.h"
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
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

#ifndef Q_OS_WIN
// Writes the bytes whole into the file opened with mode, then flushes and syncs it to disk.
// Returns false, having written nothing, when the file cannot be opened.
bool write_synced(QFile& file, QIODevice::OpenMode mode, const QByteArray& bytes) {
    if (!file.open(mode))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(file.fileName(), file.errorString());
    if (::fsync(file.handle()) != 0)
        fail(file.fileName(), QString::fromLocal8Bit(std::strerror(errno)));
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(file.fileName(), file.errorString());
    return true;
}
#endif

} // namespace

QByteArray _read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
    return content;
}

void _write_file_synced(const QString& path, const QByteArray& bytes) {
#ifdef Q_OS_WIN
    const std::string error =
        write_file_synced_win(wide(path), std::vector<unsigned char>(bytes.begin(), bytes.end()));
    if (!error.empty())
        fail(path, QString::fromStdString(error));
#else
    QFile file(path);
    if (!write_synced(file, QIODevice::WriteOnly | QIODevice::Truncate, bytes))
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
    const QByteArray content = _read_file(source);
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
    const QByteArray content = _read_file(source);
    QFile copy(target);
    try {
        if (write_synced(copy, QIODevice::WriteOnly | QIODevice::NewOnly, content))
            return true;
    } catch (...) {
        QFile::remove(target); // only ever a copy of this call's own making
        throw;
    }
    if (QFileInfo::exists(target))
        return false;
    fail(target, copy.errorString());
#endif
}

} // namespace app
