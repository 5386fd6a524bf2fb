#pragma once

#include <QString>

namespace app {

// Full Unicode case folding (one-to-many mappings included, so "ß" folds to "ss"), with no
// accent folding and no other normalisation. The one way names are compared without regard
// to letter case.
QString fold_case(const QString& text);

// True when the two texts are equal after full case folding.
bool equal_folded(const QString& a, const QString& b);

} // namespace app
