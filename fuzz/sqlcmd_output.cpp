// What "sqlcmd -L" prints, and any text tested as a server name: only names that can go into a
// connection string come out, and the merged list holds each name once, sorted.

#include "app/text.h"
#include "database/instances.h"
#include "fuzz/fuzz_support.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The characters a server name can hold, checked apart from the pattern itself.
bool plain_name_characters(const QString& name) {
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                        u == u'_' || u == u'.' || u == u'-' || u == u'\\' || u == u',' || u == u';' ||
                        u == u'(' || u == u')';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString output = fuzz::text_of(data, size);

    const bool whole = database::_is_sql_instance_candidate(output);
    FUZZ_CHECK(whole == database::_is_sql_instance_candidate(output.trimmed()), output);
    if (whole)
        FUZZ_CHECK(plain_name_characters(output.trimmed()), output);

    const QStringList names = database::_sqlcmd_output_instances(output);
    for (const QString& name : names) {
        FUZZ_CHECK(database::_is_sql_instance_candidate(name), name);
        FUZZ_CHECK(plain_name_characters(name) && !name.isEmpty(), name);
        FUZZ_CHECK(!name.startsWith(u'-') && !name.startsWith(u'\u2022'), name);
        FUZZ_CHECK(output.contains(name), name);
    }

    // The same lines as registry names and as sqlcmd names: each once, sorted without regard to
    // case.
    const QStringList lines = output.split(u'\n');
    const QStringList merged = database::_merge_instance_names(lines, names);
    QSet<QString> seen;
    QString previous;
    for (const QString& name : merged) {
        FUZZ_CHECK(database::_is_sql_instance_candidate(name) && name == name.trimmed(), name);
        const QString folded = app::fold_case(name);
        FUZZ_CHECK(!seen.contains(folded), name);
        seen.insert(folded);
        FUZZ_CHECK(previous.toUcs4() <= folded.toUcs4(), name);
        previous = folded;
    }
    for (const QString& name : names)
        FUZZ_CHECK(seen.contains(app::fold_case(name)), name);
    return 0;
}
