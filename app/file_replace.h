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

} // namespace app
