#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace database {

// A server name as it goes into a connection string: ".", "(local)" or a host, then optionally
// "\" and an instance, then optionally "," and a port. Anchored at both ends of the whole text:
// a final line feed does not match.
extern const QRegularExpression _SQL_INSTANCE_RE;

// The SQL Server instances of this computer (registry) and of the network (sqlcmd -L), each
// name once regardless of case, sorted regardless of case. Throws when the computer's host
// name cannot be read.
QStringList list_sql_instances();

// Installed instances, from the registry's own view then its 32-bit view. Empty where there is
// no Windows registry.
QStringList _local_sql_instances_from_registry();

// Names printed by "sqlcmd -L", in output order. Empty when sqlcmd is missing, fails to start
// or runs for longer than 12 seconds.
QStringList _sqlcmd_discovered_instances();

// Whether the text, trimmed and rid of ";" and "," at both ends, is an acceptable server name.
bool _is_sql_instance_candidate(const QString& value);

// The computer's host name. Throws when it cannot be read.
QString _host_name();

// The instance names for the registry value names of both views, in order: "MSSQLSERVER" is the
// default instance, reached by the bare host name; a name seen before in any case is skipped.
// Empty when the host name is blank.
QStringList _registry_instance_names(const QString& host_name, const QStringList& value_names);

// The candidate names of the text that sqlcmd printed, in output order.
QStringList _sqlcmd_output_instances(const QString& output);

// The registry names then the sqlcmd names, trimmed, candidates only, the first spelling of
// each case-folded name kept, sorted by the case-folded forms.
QStringList _merge_instance_names(const QStringList& registry_names, const QStringList& sqlcmd_names);

} // namespace database
