// Dates are wall-clock values, whatever the computer's time zone. CTest runs this where a
// midnight of the table does not exist (TZ=America/Santiago: 8 September 2024, TZ=Asia/Beirut:
// 29 March 2020): that day, typed, is bound as the period, its entries at 00:00:00 come back
// from the stand-in unchanged, and the report prints the day in its header and in its rows.
#include "app/errors.h"
#include "app/startup.h"
#include "database/connection.h"
#include "database/date_input.h"
#include "database/duplicate_search.h"
#include "tests/mainwindow/test_end_to_end_session.h"
#include "tests/report/pdf_inspect.h"

#include <QCoreApplication>
#include <QLabel>
#include <QtTest>

#include <utility>

namespace {

struct Day {
    const char* typed;
    QDate date;
};

// The table's days; each is a midnight that some time zone skips.
const Day DAYS[] = {
    {"08.09.2024", QDate(2024, 9, 8)},
    {"29.03.2020", QDate(2020, 3, 29)},
};

const QString PASSWORD = QStringLiteral("Horloge-2024");

} // namespace

class TestWallClock : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fetched_at_midnight();
    void fetched_at_midnight_data() { searched_day_data(); }
    void printed_in_the_report();
    void printed_in_the_report_data() { searched_day_data(); }

private:
    static void searched_day_data();
    // A login of this process whose default schema holds entries on the table's days.
    QString user_;
};

void TestWallClock::initTestCase() {
    const QString zone = qEnvironmentVariable("TZ");
#ifdef Q_OS_WIN
    // The C runtime would read TZ in its own short form ("CET-1CEST") and take a zone's name
    // for no zone at all; without it, local time is the system's zone, which Wine derives from
    // the same TZ.
    qunsetenv("TZ");
#endif
    app::detect_components();
    // Without the zone's rules every midnight exists here and this proves nothing.
    bool skipped = false;
    for (const Day& day : DAYS) {
        const QDateTime local(day.date, QTime(0, 0));
        skipped = skipped || !local.isValid() || local.time() != QTime(0, 0);
    }
#ifdef Q_OS_WIN
    // Wine gives Windows one rule for the zone, made from the current year's changes and used
    // for every year: Chile's "first Saturday of September at 24:00" becomes "first Sunday of
    // September at 00:00", which in 2024 is the 1st, not the 8th.
    if (!skipped)
        QSKIP(qPrintable(
            QStringLiteral("Wine's one rule for all years of TZ=\"%1\" skips no midnight of the table")
                .arg(zone)));
#endif
    QVERIFY2(skipped,
             qPrintable(QStringLiteral("no midnight of the table is skipped in TZ=\"%1\"").arg(zone)));

    const support::Standin* standin = support::Standin::instance();
    QVERIFY2(standin, qPrintable(support::Standin::why_unavailable()));
    // The same executable runs once per zone on the one stand-in: a schema for each process.
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    const QString schema = QStringLiteral("HORLOGE_") + suffix;
    user_ = QStringLiteral("QUELM_HORLOGE_") + suffix;
    QStringList statements = {
        QStringLiteral("CREATE SCHEMA %1").arg(schema),
        QStringLiteral("SET SCHEMA %1").arg(schema),
        QStringLiteral("CREATE FUNCTION LEN(s VARCHAR(32000)) RETURNS INTEGER RETURN CHAR_LENGTH(RTRIM(s))"),
        QStringLiteral("CREATE FUNCTION DB_NAME() RETURNS VARCHAR(128) RETURN 'SAGECOMPTA'"),
        QStringLiteral("CREATE FUNCTION QUELM_SERVERNAME() RETURNS VARCHAR(128) RETURN 'STANDIN'"),
        QStringLiteral("CREATE TABLE F_JOURNAUX (JO_Num VARCHAR(6), JO_Intitule VARCHAR(35))"),
        QStringLiteral("CREATE TABLE F_JMOUV (JO_Num VARCHAR(6), JM_Date DATETIME)"),
        QStringLiteral(
            "CREATE TABLE F_ECRITUREC (EC_No INTEGER NOT NULL PRIMARY KEY, JO_Num VARCHAR(6), JM_Date "
            "DATETIME, "
            "EC_Jour SMALLINT, EC_Piece VARCHAR(13), EC_RefPiece VARCHAR(17), CT_Num VARCHAR(17), "
            "EC_Montant NUMERIC(24, 6), EC_Sens SMALLINT, EC_Devise SMALLINT, EC_Reference VARCHAR(17), "
            "EC_Echeance DATETIME)"),
        QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(user_, PASSWORD),
        QStringLiteral("GRANT DBA TO %1").arg(user_),
        QStringLiteral("ALTER USER %1 SET INITIAL SCHEMA %2").arg(user_, schema),
        QStringLiteral("INSERT INTO F_JOURNAUX (JO_Num, JO_Intitule) VALUES ('ACH', 'Achats')"),
    };
    // On each day a pair for F0100, dated by the journal month and the day within it; on the
    // days before and after, pairs that a period of that one day must leave out.
    int number = 0;
    for (const Day& day : DAYS) {
        const std::pair<int, const char*> neighbours[] = {{-1, "F0099"}, {0, "F0100"}, {1, "F0101"}};
        for (const auto& [offset, third_party] : neighbours) {
            const QDate date = day.date.addDays(offset);
            const QDate month(date.year(), date.month(), 1);
            for (int copy = 0; copy < 2; ++copy) {
                ++number;
                statements.append(
                    QStringLiteral(
                        "INSERT INTO F_ECRITUREC (EC_No, JO_Num, JM_Date, EC_Jour, EC_Piece, EC_RefPiece, "
                        "CT_Num, EC_Montant, EC_Sens, EC_Devise, EC_Reference, EC_Echeance) VALUES "
                        "(%1, 'ACH', '%2 00:00:00', %3, 'P%4', 'FA-%5', '%6', 100.000000, 1, 0, "
                        "'Horloge', NULL)")
                        .arg(number)
                        .arg(month.toString(Qt::ISODate))
                        .arg(date.day())
                        .arg(number, 2, 10, QLatin1Char('0'))
                        .arg(date.toString(QStringLiteral("yyyyMMdd")), QLatin1String(third_party)));
            }
        }
    }
    try {
        database::Connection connection = database::Connection::open(
            standin->psql_connection_string(QLatin1String(support::SAGE_DATABASE)), 8);
        database::Statement statement = connection.statement();
        for (const QString& sql : statements)
            statement.execute(sql);
    } catch (const std::exception& error) {
        QFAIL(qPrintable(app::error_text(error)));
    }
}

void TestWallClock::searched_day_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");
    for (const Day& day : DAYS)
        QTest::addRow("%s", day.typed) << QString::fromLatin1(day.typed) << day.date;
}

// Through the program's own connection strings and statements (the test ODBC driver).
void TestWallClock::fetched_at_midnight() {
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    const support::Standin* standin = support::Standin::instance();
    QVERIFY(standin);
    support::ShimOdbc odbc(*standin);
    QVERIFY2(odbc.is_ready(), qPrintable(odbc.error()));

    const QDateTime start = database::parse_date_input(typed);
    const QDateTime end = database::parse_date_input(typed, true);
    QVERIFY(start.isValid() && end.isValid());
    QCOMPARE(start.date(), date);
    QCOMPARE(start.time(), QTime(0, 0));
    QCOMPARE(end.time(), QTime(23, 59, 59));

    QList<app::DuplicateRecord> records;
    try {
        database::Connection connection = database::connect_any(database::build_connection_strings(
            support::shim_server(*standin), QLatin1String(support::SAGE_DATABASE), user_, PASSWORD));
        records =
            database::fetch_duplicate_records(connection, start, end, {}, {"date", "ct_num", "ec_montant"});
    } catch (const std::exception& error) {
        QFAIL(qPrintable(app::error_text(error)));
    }
    QCOMPARE(records.size(), 2);
    for (const app::DuplicateRecord& record : records) {
        QCOMPARE(record.CT_Num.to_text(), QStringLiteral("F0100"));
        QCOMPARE(record.RealDate.kind, app::SqlValue::Kind::DateTime);
        QVERIFY(record.RealDate.date_time.isValid());
        QCOMPARE(record.RealDate.date_time.date(), date);
        QCOMPARE(record.RealDate.date_time.time(), QTime(0, 0));
        QCOMPARE(record.RealDate.to_text(), date.toString(Qt::ISODate) + QStringLiteral("T00:00:00"));
    }
}

// The same day typed into the window, checked, and read back from the report it writes.
void TestWallClock::printed_in_the_report() {
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    session::Session s;
    if (QTest::currentTestFailed())
        return;
    s.odbc->set_windows_login(user_, PASSWORD);
    s.open_window(QString());
    if (QTest::currentTestFailed())
        return;
    s.type_period(typed, typed);
    s.run_check();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(s.prompts->messages.last().title, QStringLiteral("Rapport généré"));
    QCOMPARE(s.window->status_text->text(),
             QStringLiteral("Contrôle terminé : 2 écriture(s) dans 1 groupe(s)."));

    const QStringList reports = s.reports();
    QCOMPARE(reports.size(), 1);
    const QList<pdf_inspect::Page> pages = pdf_inspect::read_words(reports.first());
    QCOMPARE(pages.size(), 1);
    const auto line = [&](double top, double height) {
        return pdf_inspect::joined(pdf_inspect::words_between(pages[0], top, height));
    };
    const QString day = date.toString(QStringLiteral("dd.MM.yyyy"));
    const QString invoice = QStringLiteral("FA-") + date.toString(QStringLiteral("yyyyMMdd"));
    QCOMPARE(line(16, 5), QStringLiteral("Base : SAGECOMPTA | Période : %1 au %1").arg(day));
    const QString row = QStringLiteral("%1 P%2 F0100 100.00 ACH %3 Horloge");
    const int first = date == DAYS[0].date ? 3 : 9; // the first F0100 entry of that day
    QCOMPARE(line(46, 7), row.arg(day).arg(first, 2, 10, QLatin1Char('0')).arg(invoice));
    QCOMPARE(line(53, 7), row.arg(day).arg(first + 1, 2, 10, QLatin1Char('0')).arg(invoice));
    QCOMPARE(line(60, 7), QString());
    QCOMPARE(s.prompts->unexpected, QStringList());
}

QTEST_MAIN(TestWallClock)
#include "test_wall_clock.moc"
