#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace mainwindow {

// The identifier of this computer under which the terms of use are accepted: the same text at
// every start on the same computer, never empty. It is a digest of the system's own machine
// identifier, so the settings never hold that identifier itself.
QString machine_identifier();

// The digest of the first candidate that is not blank once trimmed (a fixed text when none
// is), as lower-case hexadecimal.
QString _machine_identifier_from(const QList<QByteArray>& candidates);

} // namespace mainwindow
