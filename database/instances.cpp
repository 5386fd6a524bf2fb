/*
 * Lists SQL Server instance names from two sources. The first is the registry, on Windows only,
 * through the computer's host name. The second is the text printed by "sqlcmd -L". Every name must
 * pass _is_sql_instance_candidate. The two lists are then merged with one entry per case-folded
 * name and sorted by the folded form. The underscored helpers are declared in the header and can
 * be called on their own.
 */
#include "database/instances.h"

#include "app/text.h"

#include <QList>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSysInfo>

#include <algorithm>
#include <stdexcept>

#ifdef Q_OS_WIN
#include "database/host_name_win.h"
#include "database/process_window_win.h"
#include "database/registry_win.h"
#endif

namespace database {

// Examples that match: ".", "(local)", "SRV01\SQLEXPRESS" and "srv-01.corp,1433". Host and
// instance parts must start with a letter or digit, and the port has one to five digits.
const QRegularExpression _SQL_INSTANCE_RE(QRegularExpression::anchoredPattern(QStringLiteral(
    R"((?:\.|\(local\)|[A-Za-z0-9][A-Za-z0-9_.-]*)(?:\\[A-Za-z0-9][A-Za-z0-9_.-]*)?(?:,\d{1,5})?)")));

namespace {

constexpr int SQLCMD_TIMEOUT_MS = 12000;

// The headings sqlcmd prints above its list, in English and in French.
bool is_header_word(const QString& text) {
    const QString lower = text.toLower();
    return lower == u"server" || lower == u"servers" || lower == u"serveur" || lower == u"serveurs";
}

bool is_separator(QChar c) {
    return c == u';' || c == u',';
}

// Every line break: LF, CR, CR LF, and the other Unicode line and paragraph separators.
const QRegularExpression LINE_BREAK_RE(QStringLiteral(R"(\r\n|[\n\x0B\f\r\x1C-\x1E\x{85}\x{2028}\x{2029}])"));

QString decode_system(const QByteArray& bytes) {
    // Stateless: a sequence cut at the end of one stream is replaced, not carried into the next.
    QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

QString without_leading_bullets(const QString& line) {
    qsizetype start = 0;
    // Strips leading bullets, hyphens and spaces, so "• SRV01" and "- SRV01" both give "SRV01".
    while (start < line.size() && (line[start] == u'\u2022' || line[start] == u'-' || line[start] == u' '))
        ++start;
    return line.sliced(start);
}

} // namespace

bool _is_sql_instance_candidate(const QString& value) {
    const QString trimmed = value.trimmed();
    qsizetype begin = 0;
    qsizetype end = trimmed.size();
    // Strips list separators at both ends: ";SRV01," is tested as "SRV01".
    while (begin < end && is_separator(trimmed[begin]))
        ++begin;
    while (end > begin && is_separator(trimmed[end - 1]))
        --end;
    const QString text = trimmed.sliced(begin, end - begin);
    // Headings such as "Servers" would match the regular expression as a host name, so they are
    // refused first.
    if (text.isEmpty() || is_header_word(text))
        return false;
    return _SQL_INSTANCE_RE.match(text).hasMatch();
}

QString _host_name() {
#ifdef Q_OS_WIN
    std::wstring name;
    std::wstring error;
    if (!host_name_win(name, error))
        throw std::runtime_error(QString::fromStdWString(error).toStdString());
    return QString::fromStdWString(name);
#else
    return QSysInfo::machineHostName();
#endif
}

QStringList _registry_instance_names(const QString& host_name, const QStringList& value_names) {
    const QString host = host_name.trimmed();
    if (host.isEmpty())
        return {};
    QStringList result;
    QSet<QString> seen;
    for (const QString& value_name : value_names) {
        const QString name = value_name.trimmed();
        if (name.isEmpty())
            continue;
        const QString upper = name.toUpper();
        // Names are compared in upper case, so the first spelling wins: "SQLExpress" followed by
        // "SQLEXPRESS" keeps only "SQLExpress".
        if (seen.contains(upper))
            continue;
        seen.insert(upper);
        // With host "PC1", the default instance "MSSQLSERVER" (in any case) gives "PC1", and
        // "SQLEXPRESS" gives "PC1\SQLEXPRESS".
        result.append(upper == u"MSSQLSERVER" ? host : host + u'\\' + name);
    }
    return result;
}

QStringList _local_sql_instances_from_registry() {
#ifdef Q_OS_WIN
    const QString host = _host_name();
    if (host.trimmed().isEmpty())
        return {};
    QStringList value_names;
    for (const std::wstring& name : sql_instance_value_names_win())
        value_names.append(QString::fromStdWString(name));
    return _registry_instance_names(host, value_names);
#else
    return {};
#endif
}

QStringList _sqlcmd_output_instances(const QString& output) {
    QStringList result;
    for (const QString& line : output.split(LINE_BREAK_RE)) {
        const QString name = without_leading_bullets(line.trimmed()).trimmed();
        if (_is_sql_instance_candidate(name))
            result.append(name);
    }
    return result;
}

QStringList _sqlcmd_discovered_instances() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlcmd"));
    if (program.isEmpty())
        return {};
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-L")});
    // A closed input: a prompt cannot hold it until the time-out.
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        hide_child_window_win(arguments->startupInfo, &arguments->flags);
    });
#endif
    process.start();
    // This returns false both when the program did not start and when it ran past the time-out.
    // Both cases give an empty list.
    if (!process.waitForFinished(SQLCMD_TIMEOUT_MS)) {
        // Not started, or still running: in the latter case its partial output is not trusted.
        process.kill();
        // The process is waited for after the kill, so the QProcess is not destroyed while its
        // child still runs.
        process.waitForFinished(-1);
        return {};
    }
    const QString output = decode_system(process.readAllStandardOutput());
    const QString errors = decode_system(process.readAllStandardError());
    // Standard error is read too, with a line break between the streams so that the last output
    // line and the first error line stay separate.
    return _sqlcmd_output_instances(output + u'\n' + errors);
}

QStringList _merge_instance_names(const QStringList& registry_names, const QStringList& sqlcmd_names) {
    struct Entry {
        QString name;
        QList<uint> key;
    };
    QList<Entry> entries;
    QSet<QString> seen;
    // Registry names come first, so when both sources give the same name in different cases, the
    // registry spelling is kept.
    for (const QStringList* names : {&registry_names, &sqlcmd_names}) {
        for (const QString& text : *names) {
            const QString name = text.trimmed();
            if (!_is_sql_instance_candidate(name))
                continue;
            const QString folded = app::fold_case(name);
            if (seen.contains(folded))
                continue;
            seen.insert(folded);
            // Compared as code points, not as UTF-16 units.
            entries.append({name, folded.toUcs4()});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    QStringList result;
    for (const Entry& entry : entries)
        result.append(entry.name);
    return result;
}

QStringList list_sql_instances() {
    // A host name that cannot be read throws here, before sqlcmd is started.
    const QStringList registry_names = _local_sql_instances_from_registry();
    const QStringList sqlcmd_names = _sqlcmd_discovered_instances();
    return _merge_instance_names(registry_names, sqlcmd_names);
}

} // namespace database
