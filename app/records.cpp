/*
 * Builds wall-clock date-times and gives SqlValue its text form and its equality. Both dispatch on
 * kind, so only the member that kind uses is read. DuplicateRecord::field maps a position to a
 * member.
 */
#include "app/records.h"

namespace app {

QDateTime wall_clock(QDate date, QTime time) {
    return QDateTime(date, time, Qt::UTC);
}

QString SqlValue::to_text() const {
    switch (kind) {
    case Kind::Absent:
        return {};
    case Kind::Text:
    case Kind::Decimal:
        return text;
    case Kind::Integer:
        return QString::number(integer);
    case Kind::DateTime:
        // Date and time are formatted separately, so the UTC the value rides in never appears as a
        // zone suffix: midnight on 8 September 2024 gives "2024-09-08T00:00:00".
        return date_time.isValid() ? date_time.date().toString(Qt::ISODate) + QLatin1Char('T') +
                                         date_time.time().toString(Qt::ISODate)
                                   : QString();
    }
    return {};
}

// Values of different kinds never compare equal, not even Text "5" and Integer 5.
bool operator==(const SqlValue& a, const SqlValue& b) {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case SqlValue::Kind::Absent:
        return true;
    case SqlValue::Kind::Text:
    case SqlValue::Kind::Decimal:
        return a.text == b.text;
    case SqlValue::Kind::Integer:
        return a.integer == b.integer;
    case SqlValue::Kind::DateTime:
        return a.date_time == b.date_time;
    }
    return false;
}

const SqlValue& DuplicateRecord::field(int index) const {
    // The array order defines the positions: field(3) is EC_Montant and field(9) is GroupKey.
    const SqlValue* fields[FIELD_COUNT] = {&RealDate,    &EC_Piece,  &CT_Num,       &EC_Montant,  &JO_Num,
                                           &EC_RefPiece, &EC_Devise, &EC_Reference, &EC_Echeance, &GroupKey};
    return *fields[index];
}

} // namespace app
