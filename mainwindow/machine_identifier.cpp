#include "mainwindow/machine_identifier.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>

namespace mainwindow {

namespace {

#ifndef Q_OS_WIN
QByteArray file_content(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}
#endif

} // namespace

QString _machine_identifier_from(const QList<QByteArray>& candidates) {
    QByteArray source = QByteArrayLiteral("unknown-computer");
    for (const QByteArray& candidate : candidates) {
        const QByteArray trimmed = candidate.trimmed();
        if (!trimmed.isEmpty()) {
            source = trimmed;
            break;
        }
    }
    // Keyed with the product name so that the value means nothing outside this program.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("Quelm Connect terms of use\n"));
    hash.addData(source);
    return QString::fromLatin1(hash.result().toHex());
}

QString machine_identifier() {
    // Qt 6.4 reads only the D-Bus copy on Linux, which many systems lack; /etc/machine-id is
    // the systemd original. The host name is the last resort.
    static const QString identifier = _machine_identifier_from({
        QSysInfo::machineUniqueId(),
#ifndef Q_OS_WIN
        file_content(QStringLiteral("/etc/machine-id")),
#endif
        QSysInfo::machineHostName().toUtf8(),
    });
    return identifier;
}

} // namespace mainwindow
