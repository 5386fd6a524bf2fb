#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace app {

// An INI text read as sections of "key = value" lines. Section names are kept exactly; key
// names are compared without regard to letter case; values are trimmed.
class IniText {
public:
    // Throws std::runtime_error on a line that is neither a section header, a "key = value"
    // line, a blank line nor a comment ("#" or ";"), on a key line before any section, and on
    // a repeated section or a repeated key within one section.
    static IniText parse(const QString& text);

    bool has_section(const QString& section) const;
    // The value of a key of a section, or nothing when the section or the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries; // folded key, value
    };
    const Section* _find_section(const QString& name) const;
    QList<Section> _sections;
};

} // namespace app
