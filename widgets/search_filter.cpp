/*
 * Folds the search text into terms once, then folds each candidate once and checks it against
 * those terms.
 */
#include "widgets/search_filter.h"

#include "app/text.h"

namespace widgets {

QStringList search_terms(const QString& search_text) {
    // simplified() turns whitespace runs into single spaces, so "  Foo\tbar " gives ["foo",
    // "bar"].
    return app::fold_case(search_text).simplified().split(u' ', Qt::SkipEmptyParts);
}

bool matches_terms(const QString& candidate, const QStringList& terms) {
    if (terms.isEmpty())
        return true;
    const QString folded = app::fold_case(candidate);
    for (const QString& term : terms) {
        // Terms must already be folded, as search_terms returns them.
        if (!folded.contains(term))
            return false;
    }
    return true;
}

} // namespace widgets
