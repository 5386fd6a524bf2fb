#pragma once

#include <QByteArray>
#include <QString>

namespace app {

// Creates or truncates the file and writes the bytes whole, flushed and synced to disk, so
// that a later rename never exposes a partly written file. Throws std::runtime_error.
void _write_file_synced(const QString& path, const QByteArray& bytes);

// Moves source onto target in one step, replacing an existing target. Throws
// std::runtime_error; target is then unchanged.
void _replace_file(const QString& source, const QString& target);

// Moves source to target in one step unless target exists. Returns false, changing nothing,
// when target exists; throws std::runtime_error on any other failure.
bool _move_file_if_free(const QString& source, const QString& target);

} // namespace app
