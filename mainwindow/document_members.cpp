/*
 * Reads members of a loaded JSON settings document without trusting its shape. _member walks from
 * section to key and gives null at any missing step or non-object section. _member_text turns that
 * member into text through _json_text.
 */
#include "mainwindow/document_members.h"

namespace mainwindow {

QString _json_text(const app::SettingsDocument& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    // Dumps compactly (indent -1), keeps non-ASCII as it is, and replaces invalid UTF-8 instead of
    // throwing. 42 gives "42"; [1,2] gives "[1,2]".
    return QString::fromStdString(
        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

app::SettingsDocument _member(const app::SettingsDocument& document, const char* section, const char* key) {
    if (!document.is_object())
        return nullptr;
    const auto section_it = document.find(section);
    if (section_it == document.end() || !section_it->is_object())
        return nullptr;
    const auto member_it = section_it->find(key);
    if (member_it == section_it->end())
        return nullptr;
    return *member_it;
}

QString _member_text(const app::SettingsDocument& document, const char* section, const char* key) {
    return _json_text(_member(document, section, key));
}

} // namespace mainwindow
