#pragma once

#include "jobs/results.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

// The background jobs. Each worker is made on the interface thread with copies of all its
// inputs, moved to a thread of its own, runs `run` once when that thread starts and emits
// exactly one of `finished` and `failed`. Any connection it opens is released before `run`
// returns.
namespace jobs {

// The text of a failure that carries no text of its own.
inline const QString UNEXPECTED_ERROR_TEXT = QStringLiteral("Une erreur inattendue est survenue.");

// The SQL Server instances of this computer and of the network.
class InstancesWorker : public QObject {
    Q_OBJECT

public slots:
    void run();

signals:
    void finished(const QStringList& instances);
    void failed(const QString& message);
};

// The online user databases of a server.
class DatabasesWorker : public QObject {
    Q_OBJECT

public:
    DatabasesWorker(const QString& server, const QString& user, const QString& password);

    const QString server;
    const QString user;
    const QString password;

public slots:
    void run();

signals:
    void finished(const QStringList& databases);
    void failed(const QString& message);
};

// Opens the accounting database, makes sure it is a Sage accounting database, loads its
// journals, then lists the server's databases over a second connection.
class ConnectionCheckWorker : public QObject {
    Q_OBJECT

public:
    ConnectionCheckWorker(const QStringList& connection_strings, const QString& server, const QString& user,
                          const QString& password);

    const QStringList connection_strings;
    const QString server;
    const QString user;
    const QString password;

public slots:
    void run();

signals:
    void finished(const jobs::ConnectionCheckResult& result);
    void failed(const QString& message);
};

// The duplicate search of a period, then the PDF report when it found anything.
class DuplicateReportWorker : public QObject {
    Q_OBJECT

public:
    DuplicateReportWorker(const QStringList& connection_strings, const QString& database,
                          const QDateTime& start, const QDateTime& end, const QStringList& journal_codes,
                          const QString& journals_text, const QStringList& duplicate_fields,
                          const QString& output_file);

    const QStringList connection_strings;
    const QString database;
    const QDateTime start;
    const QDateTime end;
    const QStringList journal_codes;
    const QString journals_text;
    const QStringList duplicate_fields;
    const QString output_file;

public slots:
    void run();

signals:
    void finished(const jobs::ReportResult& result);
    void failed(const QString& message);
};

// The statements of the connection check, sent exactly as written.
inline const QString SERVER_NAMES_STATEMENT = QStringLiteral("SELECT DB_NAME(), @@SERVERNAME");
inline const QString SAGE_TABLE_STATEMENT =
    QStringLiteral("SELECT COUNT(*) FROM sys.objects WHERE name = 'F_ECRITUREC'");

inline const QString NOT_SAGE_DATABASE_TEXT =
    QStringLiteral("La base sélectionnée ne semble pas être une base Sage Comptabilité.");

} // namespace jobs
