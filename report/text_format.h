#pragma once

#include "app/records.h"

#include <QString>

namespace report {

// What the report prints for a value or a text: typographic marks replaced by their plain
// forms, NFC, one "?" for each character that Latin-1 cannot hold, line breaks as blanks,
// trimmed. Absent gives the empty text. Idempotent.
QString _pdf_text(const app::SqlValue& value);
QString _pdf_text(const QString& value);

// _pdf_text of the value, cut to `length` characters, the last of them "…", when it is longer.
QString _clip_pdf(const app::SqlValue& value, int length);
QString _clip_pdf(const QString& value, int length);

// A date-time as dd.MM.yyyy; anything else as _pdf_text.
QString _format_date(const app::SqlValue& value);

// An exact decimal (or a whole number, or a text that reads as one) rounded half-even to two
// places, with "'" between thousands: -1234567.891 gives -1'234'567.89. Anything else as
// _pdf_text.
QString _format_amount(const app::SqlValue& value);

} // namespace report
