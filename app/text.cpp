/*
 * Compares text without regard to case through ICU: the QString's UTF-16 units are copied into an
 * ICU string, fully folded there, and copied back into a new QString.
 */
#include "app/text.h"

#include <unicode/unistr.h>
#include <unicode/uchar.h>

namespace app {

QString fold_case(const QString& text) {
    icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    unicode.foldCase(U_FOLD_CASE_DEFAULT);
    return QString(reinterpret_cast<const QChar*>(unicode.getBuffer()), unicode.length());
}

bool equal_folded(const QString& a, const QString& b) { return fold_case(a) == fold_case(b); }

} // namespace app
