#pragma once

#include <QString>
#include <QStringList>

namespace widgets {

// The choosers' search rule: the text is case-folded (full folding, so "ß" matches "ss") and
// split into words; a candidate matches when its folded text contains every word, anywhere and
// in any order. A blank search gives no terms, and then every candidate matches.
QStringList search_terms(const QString& search_text);
bool matches_terms(const QString& candidate, const QStringList& terms);

} // namespace widgets
