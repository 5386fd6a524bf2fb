#pragma once

#include "app/records.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace jobs {

// What a successful connection check found.
struct ConnectionCheckResult {
    QString database; // the database the connection reached, as the server names it
    QString server;   // the server's own name, or the configured one when it gives none
    QList<app::Journal> journals;
    QStringList databases; // empty when the listing failed
    friend bool operator==(const ConnectionCheckResult& a, const ConnectionCheckResult& b) = default;
};

// What a duplicate check produced.
struct ReportResult {
    int records = 0; // entries in the report
    int groups = 0;  // duplicate groups
    QString path;    // the report file in native form; empty when nothing was written
    friend bool operator==(const ReportResult& a, const ReportResult& b) = default;
};

// Makes the result records known to Qt's meta-type system, so that queued signals can carry
// them. The workers call it when they are made; calling it again does no harm.
void register_types();

} // namespace jobs

Q_DECLARE_METATYPE(jobs::ConnectionCheckResult)
Q_DECLARE_METATYPE(jobs::ReportResult)
