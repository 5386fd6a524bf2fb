#pragma once

#include <QByteArray>
#include <QString>

namespace app {

// The file's whole content. Throws std::runtime_error naming the file and the reason.
QByteArray _read_file(const QString& path);

// Creates or truncates the file and writes the bytes whole, flushed and synced to disk, so
// that a later rename never exposes a partly written file. Throws std::runtime_error.
void _write_file_synced(const QString& path, const QByteArray& bytes);

// Moves source onto target in one step, replacing an existing target. Throws
// std::runtime_error; target is then unchanged.
void _replace_file(const QString& source, const QString& target);

// Gives source's content a second name, target, unless a file has that name, and leaves source
// where it is: a hard link where the file system has them, else a copy written whole and synced.
// Returns false, changing nothing, when target exists; throws std::runtime_error on any other
// failure.
bool _keep_copy_if_free(const QString& source, const QString& target);

} // namespace app
