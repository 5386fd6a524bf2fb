// The set-up of the CTest fixture "standin_shim": loads tests/fixtures/standin/shim/sagecompta.sql
// into the running stand-in, over psqlODBC directly.

#include "app/errors.h"
#include "app/startup.h"
#include "database/odbc.h"
#include "tests/support/shim_setup.h"
#include "tests/support/standin.h"

#include <QFile>
#include <QTest>

// The fixture's set-up runs as a single test slot; loading stops at the first statement that
// fails.
class StandinShimLoad : public QObject {
    Q_OBJECT

private slots:
    void load() {
        app::detect_components();
        const support::Standin* standin = support::Standin::instance();
        QVERIFY2(standin, qPrintable(support::Standin::why_unavailable()));

        QFile file(QStringLiteral(QUELM_FIXTURES_DIR "/standin/shim/sagecompta.sql"));
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.errorString()));
        // One statement per line: a statement spread over several lines fails the ";" check below.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');

        database::Connection connection = database::Connection::open(
            standin->psql_connection_string(QLatin1String(support::SAGE_DATABASE)), 8);
        database::Statement statement = connection.statement();
        for (const QString& line : lines) {
            QString sql = line.trimmed();
            // Blank lines and "--" comment lines are skipped.
            if (sql.isEmpty() || sql.startsWith(QLatin1String("--")))
                continue;
            QVERIFY2(sql.endsWith(u';'), qPrintable(QStringLiteral("no \";\" at the end: ") + sql));
            // The final ";" is dropped before the statement is executed.
            sql.chop(1);
            // The placeholders are replaced with the shim user's name and password.
            sql.replace(QLatin1String("@USER@"), QLatin1String(support::SHIM_DATA_USER));
            sql.replace(QLatin1String("@PASSWORD@"), QLatin1String(support::SHIM_DATA_PASSWORD));
            try {
                statement.execute(sql);
            } catch (const std::exception& error) {
                // The failure message shows the statement that failed, then the error text.
                QFAIL(qPrintable(sql + QStringLiteral("\n") + app::error_text(error)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(StandinShimLoad)
#include "standin_shim_load.moc"
