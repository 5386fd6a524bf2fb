#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace app {

// The period and the database's date-times are wall-clock values with no time zone: what the
// user typed, what the server stores. Qt wants a zone for them, so they ride as UTC, which has no
// gaps, and are never converted. As local date-times they would be invalid at a midnight the
// computer's zone skips (America/Santiago on 8 September 2024) and print as nothing.
QDateTime wall_clock(QDate date, QTime time);

// One value fetched from the database, with the kind of its column. Exact decimals keep the
// text the driver gave (never a double); SQL NULL is Absent.
struct SqlValue {
    enum class Kind { Absent, Text, Integer, Decimal, DateTime };

    Kind kind = Kind::Absent;
    QString text;        // Text and Decimal ("-1234.567800")
    qint64 integer = 0;  // Integer
    QDateTime date_time; // DateTime, a wall-clock value (wall_clock)

    static SqlValue absent() { return {}; }
    static SqlValue from_text(const QString& value) { return {Kind::Text, value, 0, {}}; }
    static SqlValue from_integer(qint64 value) { return {Kind::Integer, {}, value, {}}; }
    static SqlValue from_decimal(const QString& digits) { return {Kind::Decimal, digits, 0, {}}; }
    static SqlValue from_date_time(const QDateTime& value) { return {Kind::DateTime, {}, 0, value}; }

    bool is_absent() const { return kind == Kind::Absent; }

    // The value as plain text: NULL as "", numbers in decimal, date-times as ISO text without
    // a zone ("2024-09-08T00:00:00").
    QString to_text() const;

    friend bool operator==(const SqlValue& a, const SqlValue& b);
};

using SqlRow = QList<SqlValue>;

// One row of the duplicate search; the report reads its fields by position.
struct DuplicateRecord {
    SqlValue RealDate;
    SqlValue EC_Piece;
    SqlValue CT_Num;
    SqlValue EC_Montant;
    SqlValue JO_Num;
    SqlValue EC_RefPiece;
    SqlValue EC_Devise;
    SqlValue EC_Reference;
    SqlValue EC_Echeance;
    SqlValue GroupKey;

    static constexpr int FIELD_COUNT = 10;
    // Field by position, 0 to 9.
    const SqlValue& field(int index) const;
};

// A journal of the accounting database: trimmed code (never empty) and trimmed title.
struct Journal {
    QString code;
    QString title;
    friend bool operator==(const Journal& a, const Journal& b) = default;
};

} // namespace app

Q_DECLARE_METATYPE(app::SqlValue)
Q_DECLARE_METATYPE(app::DuplicateRecord)
Q_DECLARE_METATYPE(app::Journal)
