/*
 * Builds and runs one SQL Server query that lists duplicate accounting entries. Criterion codes
 * are looked up in a fixed table of SQL expressions, so the text of a code never enters the
 * statement. Each expression is prefixed with its own length, and the expressions are joined into
 * one grouping key. fetch_duplicate_records binds the period and then the journal codes, in the
 * order their placeholders appear. It moves each returned row into an app::DuplicateRecord.
 */
#include "database/duplicate_search.h"

#include "app/errors.h"

#include <QHash>

namespace database {

namespace {

// The only expressions that ever enter the statement, chosen by criterion code.
const QHash<QString, QString>& key_expressions() {
    // Every expression maps NULL to '' so that missing values group together. Dates use style 103
    // (dd/mm/yyyy) text, with a missing EC_Jour taken as day 1 of JM_Date. Amounts are cast to
    // decimal(19, 4), so equal amounts always give the same text.
    static const QHash<QString, QString> expressions = {
        {QStringLiteral("date"),
         QStringLiteral(
             "COALESCE(CONVERT(varchar(10), DATEADD(DAY, COALESCE(EC_Jour, 1) - 1, JM_Date), 103), '')")},
        {QStringLiteral("ct_num"), QStringLiteral("COALESCE(LTRIM(RTRIM(CT_Num)), '')")},
        {QStringLiteral("ec_montant"),
         QStringLiteral("COALESCE(CONVERT(varchar(50), CAST(EC_Montant AS decimal(19, 4))), '')")},
        {QStringLiteral("ec_refpiece"), QStringLiteral("COALESCE(LTRIM(RTRIM(EC_RefPiece)), '')")},
        {QStringLiteral("ec_devise"), QStringLiteral("COALESCE(CONVERT(varchar(50), EC_Devise), '')")},
        {QStringLiteral("ec_reference"), QStringLiteral("COALESCE(LTRIM(RTRIM(EC_Reference)), '')")},
        {QStringLiteral("ec_echeance"),
         QStringLiteral("COALESCE(CONVERT(varchar(10), EC_Echeance, 103), '')")},
    };
    return expressions;
}

// The filter keeps entries whose trimmed CT_Num is not blank, whose real date lies inclusively
// between the first two parameters, and whose EC_Sens is 1.
const QString FILTER =
    QStringLiteral("LTRIM(RTRIM(ISNULL(CT_Num, ''))) <> '' AND DATEADD(DAY, COALESCE(EC_Jour, 1) - "
                   "1, JM_Date) BETWEEN ? AND ? AND EC_Sens = 1");

} // namespace

QString build_group_key_expression(const QStringList& field_codes) {
    // All codes are checked before any text is built, so a bad list never produces a partial
    // expression.
    if (field_codes.isEmpty())
        throw app::UserError(QStringLiteral("Sélectionnez au moins un critère de doublon."));
    const QHash<QString, QString>& expressions = key_expressions();
    for (const QString& code : field_codes) {
        if (!expressions.contains(code))
            throw app::UserError(QStringLiteral("Un critère de doublon n'est pas reconnu."));
    }
    QStringList parts;
    for (const QString& code : field_codes) {
        const QString& expression = expressions.value(code);
        // The length prefix keeps different splits apart. The values "a|b" and "c" give
        // "3:a|b|1:c", while "a" and "b|c" give "1:a|3:b|c". Without the prefix, both would read
        // "a|b|c".
        parts.append(QStringLiteral("CONCAT(LEN(") + expression + QStringLiteral("), ':', ") + expression +
                     QLatin1Char(')'));
    }
    // A single criterion needs no outer CONCAT and no separator.
    if (parts.size() == 1)
        return parts.front();
    return QStringLiteral("CONCAT(") + parts.join(QStringLiteral(", '|', ")) + QLatin1Char(')');
}

QString _duplicate_search_statement(const QString& key_expression, qsizetype journal_count) {
    QString filter = FILTER;
    // With no journal codes the statement has no JO_Num condition and covers every journal. With
    // three codes it adds "AND JO_Num IN (?, ?, ?)".
    if (journal_count > 0) {
        QStringList marks;
        for (qsizetype i = 0; i < journal_count; ++i)
            marks.append(QStringLiteral("?"));
        filter += QStringLiteral(" AND JO_Num IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    // FilteredEntries computes each row's key once. DuplicateGroups keeps the keys held by at
    // least two rows, and the join returns every member of those groups. Ordering by GroupKey
    // first keeps each group's rows adjacent.
    return QStringLiteral("WITH FilteredEntries AS (\n"
                          "SELECT\n"
                          "DATEADD(DAY, COALESCE(EC_Jour, 1) - 1, JM_Date) AS RealDate,\n"
                          "EC_Piece,\n"
                          "CT_Num,\n"
                          "EC_Montant,\n"
                          "JO_Num,\n"
                          "EC_RefPiece,\n"
                          "EC_Devise,\n"
                          "EC_Reference,\n"
                          "EC_Echeance,\n") +
           key_expression +
           QStringLiteral(" AS GroupKey\n"
                          "FROM F_ECRITUREC\n"
                          "WHERE ") +
           filter +
           QStringLiteral("\n"
                          "),\n"
                          "DuplicateGroups AS (\n"
                          "SELECT GroupKey\n"
                          "FROM FilteredEntries\n"
                          "GROUP BY GroupKey\n"
                          "HAVING COUNT(*) > 1\n"
                          ")\n"
                          "SELECT\n"
                          "e.RealDate,\n"
                          "e.EC_Piece,\n"
                          "e.CT_Num,\n"
                          "e.EC_Montant,\n"
                          "e.JO_Num,\n"
                          "e.EC_RefPiece,\n"
                          "e.EC_Devise,\n"
                          "e.EC_Reference,\n"
                          "e.EC_Echeance,\n"
                          "e.GroupKey\n"
                          "FROM FilteredEntries e\n"
                          "INNER JOIN DuplicateGroups d ON d.GroupKey = e.GroupKey\n"
                          "ORDER BY e.GroupKey, e.CT_Num, e.RealDate, e.EC_Montant, e.EC_Piece");
}

QList<app::DuplicateRecord> fetch_duplicate_records(Connection& connection, const QDateTime& start,
                                                    const QDateTime& end, const QStringList& journal_codes,
                                                    const QStringList& duplicate_fields) {
    // The key is built before a statement is taken from the connection, so criterion errors come
    // before anything reaches the server.
    const QString key_expression = build_group_key_expression(duplicate_fields);
    // The order matters: start and end fill the BETWEEN marks, which come before the IN list in
    // the statement text.
    OdbcParameters parameters{start, end};
    for (const QString& code : journal_codes)
        parameters.append(code);

    Statement statement = connection.statement();
    statement.execute(_duplicate_search_statement(key_expression, journal_codes.size()), parameters);
    QList<app::DuplicateRecord> records;
    QList<app::SqlRow> rows = statement.fetch_all();
    records.reserve(rows.size());
    for (app::SqlRow& row : rows) {
        // The row is sized to FIELD_COUNT before the ten moves below. The statement selects ten
        // columns, in the order the record takes them.
        row.resize(app::DuplicateRecord::FIELD_COUNT);
        records.append({std::move(row[0]), std::move(row[1]), std::move(row[2]), std::move(row[3]),
                        std::move(row[4]), std::move(row[5]), std::move(row[6]), std::move(row[7]),
                        std::move(row[8]), std::move(row[9])});
    }
    return records;
}

} // namespace database
