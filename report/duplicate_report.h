#pragma once

#include "app/records.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace report {

// Writes the A4 landscape duplicate report to `output_file` (its folder is made when missing)
// and returns (number of entries, number of distinct group keys). Throws app::UserError when
// the PDF writer is absent, the folder cannot be made, the document cannot be built or the
// file cannot be written; no file is left behind then.
QPair<int, int> create_pdf_report(const QList<app::DuplicateRecord>& records, const QString& output_file,
                                  const QString& database, const QDateTime& start, const QDateTime& end,
                                  const QString& journals_text, const QStringList& duplicate_fields);

// The clock that gives the edition time of every page header. Tests set their own; an empty
// function puts the local wall clock back.
using ReportClock = std::function<QDateTime()>;
void set_report_clock(ReportClock clock);

} // namespace report
