// The oldest version's INI text, once decrypted: any text is read or refused with
// std::runtime_error, and Windows line ends read the same as Unix ones.

#include "app/ini_text.h"
#include "fuzz/fuzz_support.h"

#include <optional>
#include <stdexcept>

namespace {

// Each key is also looked up in upper case further down, so a lookup must give the same answer
// whatever the case of the key name.
const char* const KEYS[] = {"sql_instance", "database",          "start_date",
                            "end_date",     "selected_journaux", "dup_fields"};

std::optional<app::IniText> parse(const QString& text) {
    try {
        // Only std::runtime_error counts as a refusal. Any other exception escapes, and the run
        // records it as a crash.
        return app::IniText::parse(text);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzz::text_of(data, size);
    const std::optional<app::IniText> ini = parse(text);
    // Each "\n" becomes "\r\n", so "a\nb" gives "a\r\nb". An existing "\r\n" becomes "\r\r\n".
    const std::optional<app::IniText> windows = parse(QString(text).replace(u'\n', QStringLiteral("\r\n")));
    FUZZ_CHECK(ini.has_value() == windows.has_value(), text);
    if (!ini)
        return 0;
    // By the check above, windows holds a value whenever ini does.
    const QString section = QStringLiteral("Settings");
    FUZZ_CHECK(ini->has_section(section) == windows->has_section(section), text);
    for (const char* key : KEYS) {
        const QString name = QString::fromLatin1(key);
        const std::optional<QString> value = ini->value(section, name);
        FUZZ_CHECK(value == windows->value(section, name), text);
        FUZZ_CHECK(value == ini->value(section, name.toUpper()), text);
        if (value)
            FUZZ_CHECK(*value == value->trimmed() && !value->contains(u'\n'), text);
    }
    return 0;
}
