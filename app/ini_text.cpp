/*
 * Parses INI text line by line into an ordered list of sections, each holding its folded keys and
 * trimmed values, and answers lookups with a linear scan of that list. parse is the only code that
 * fills the sections. has_section and value both find a section through _find_section, which
 * compares section names exactly. Key names go through fold_case both when stored and when looked
 * up, so lookups ignore letter case.
 */
#include "app/ini_text.h"

#include "app/text.h"

#include <QStringList>

#include <stdexcept>

namespace app {

namespace {

[[noreturn]] void fail(qsizetype line_number, const char* what) {
    throw std::runtime_error("INI line " + std::to_string(line_number) + ": " + what);
}

} // namespace

IniText IniText::parse(const QString& text) {
    IniText ini;
    // Index of the section that key lines join, or -1 until the first header, so a key line before
    // any header fails.
    qsizetype current = -1;
    // Splitting on '\n' alone also handles "\r\n" text, since trimmed() then drops the '\r'.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const qsizetype line_number = index + 1;
        const QString line = lines.at(index).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        // The size check keeps "[]" from being a header: it falls through, has no '=', and fails
        // as neither a section nor a key.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() > 2) {
            const QString name = line.mid(1, line.size() - 2);
            if (ini._find_section(name))
                fail(line_number, "repeated section");
            ini._sections.append(Section{name, {}});
            current = ini._sections.size() - 1;
            continue;
        }
        // The split is at the first '=': "a = b=c" gives key "a" and value "b=c".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            fail(line_number, "neither a section nor a key");
        const QString key = fold_case(line.left(equals).trimmed());
        if (key.isEmpty())
            fail(line_number, "empty key name");
        if (current < 0)
            fail(line_number, "key before any section");
        Section& section = ini._sections[current];
        for (const auto& entry : section.entries)
            if (entry.first == key)
                fail(line_number, "repeated key");
        section.entries.append({key, line.mid(equals + 1).trimmed()});
    }
    return ini;
}

const IniText::Section* IniText::_find_section(const QString& name) const {
    for (const Section& section : _sections)
        if (section.name == name)
            return &section;
    return nullptr;
}

bool IniText::has_section(const QString& section) const {
    return _find_section(section) != nullptr;
}

std::optional<QString> IniText::value(const QString& section, const QString& key) const {
    const Section* found = _find_section(section);
    if (!found)
        return std::nullopt;
    const QString folded = fold_case(key);
    for (const auto& entry : found->entries)
        if (entry.first == folded)
            return entry.second;
    return std::nullopt;
}

} // namespace app
