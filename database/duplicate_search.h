#pragma once

#include "app/records.h"
#include "database/odbc.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace database {

// The SQL grouping key of the criteria, in their order. Throws app::UserError for an empty
// list or an unknown code.
QString build_group_key_expression(const QStringList& field_codes);

// The entries of the period that fall into groups of two or more under the criteria, each
// group's rows adjacent, in one statement on the connection. Criterion errors come before
// anything is sent; statement errors come as app::OdbcError.
QList<app::DuplicateRecord> fetch_duplicate_records(Connection& connection, const QDateTime& start,
                                                    const QDateTime& end, const QStringList& journal_codes,
                                                    const QStringList& duplicate_fields);

// The statement fetch_duplicate_records sends for a key expression and a number of journal codes.
QString _duplicate_search_statement(const QString& key_expression, qsizetype journal_count);

} // namespace database
