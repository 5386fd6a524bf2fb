#pragma once

#include "app/settings_document.h"

#include <QString>

namespace mainwindow {

// A loaded document does not vouch for the types of its members, so every reader converts what
// it reads. A text stays itself, null becomes empty, any other value its JSON text.
QString _json_text(const app::SettingsDocument& value);

// The member `key` of the section `section` as text: empty when the document, the section or
// the member is missing or the section is not an object.
QString _member_text(const app::SettingsDocument& document, const char* section, const char* key);

// The member itself, or null under the same conditions.
app::SettingsDocument _member(const app::SettingsDocument& document, const char* section, const char* key);

} // namespace mainwindow
