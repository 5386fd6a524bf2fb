// The program's own connection strings and statements on the stand-in, through the test ODBC
// driver registered under Microsoft's driver names.

#include "app/errors.h"
#include "app/startup.h"
#include "database/connection.h"
#include "database/duplicate_search.h"
#include "tests/support/shim_setup.h"
#include "tests/support/standin.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// The database most cases open; connect_any then expects DB_NAME() to return this same text.
const QString SAGE = QLatin1String(support::SAGE_DATABASE);
// Whole-day bounds of one month, from the first second of its first day to the last second of its
// last, so entries on either bounding day fall inside.
const QDateTime FEBRUARY_START(QDate(2024, 2, 1), QTime(0, 0));
const QDateTime FEBRUARY_END(QDate(2024, 2, 29), QTime(23, 59, 59));
// The criteria most search rows group by; their parts appear in the expected keys in this order:
// date, third party, amount.
const QStringList DEFAULT_CRITERIA = {"date", "ct_num", "ec_montant"};

// The libraries at which this process registers Driver 18 and Driver 17 ("shim" or "missing"):
// unixODBC keeps a process's first registration, so each is a test process of its own.
QStringList process_registration() {
    // Unset, the variable means both names at the shim; a value such as "shim,missing" names the
    // library for Driver 18 first, then the one for Driver 17.
    const QString value = qEnvironmentVariable("QUELM_SHIM_REGISTRATION", QStringLiteral("shim,shim"));
    return value.split(u',');
}

// The login time-outs set and the connection attempts, in the order of the trace:
// "login timeout 8", "connect ODBC Driver 18 for SQL Server", ...
QStringList connection_steps(const QString& trace) {
    // One alternation, so globalMatch yields both kinds in trace order: group 1 is the hex
    // time-out value, group 2 the driver name inside the braces of the DRIVER={...} that opens the
    // input string.
    static const QRegularExpression step(QStringLiteral(
        R"(Attribute = SQL_ATTR_LOGIN_TIMEOUT\s*Value = (0x[0-9a-f]+)|Str In = \[DRIVER=\{([^}]*)\})"));
    QStringList steps;
    for (const QRegularExpressionMatch& match : step.globalMatch(trace)) {
        // Only a time-out match fills group 1: "Value = 0x8" becomes "login timeout 8", and "Str
        // In = [DRIVER={X}..." becomes "connect X".
        if (match.capturedLength(1) > 0)
            steps.append(QStringLiteral("login timeout %1").arg(match.captured(1).toInt(nullptr, 16)));
        else
            steps.append(QStringLiteral("connect ") + match.captured(2));
    }
    return steps;
}

// "EC_Piece GroupKey" of every row, in the order of the result.
QStringList pieces_and_keys(const QList<app::DuplicateRecord>& records) {
    QStringList rows;
    for (const app::DuplicateRecord& record : records)
        rows.append(record.EC_Piece.to_text() + u' ' + record.GroupKey.to_text());
    return rows;
}

// In a sanitizer build the test driver needs the sanitizer runtimes, which an uninstrumented
// client such as isql must load first (AddressSanitizer's before the others): the ones this
// process has loaded.
QProcessEnvironment client_environment() {
    // Outside a sanitizer build, the child gets the parent's environment unchanged.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#if defined(__SANITIZE_ADDRESS__)
    QFile maps(QStringLiteral("/proc/self/maps"));
    QString address_runtime, other_runtimes;
    if (maps.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Matches a maps line that ends in the path of libasan.so or libubsan.so, with or without
        // version digits; group 2 tells which of the two it is.
        static const QRegularExpression runtime(QStringLiteral("(/\\S*/lib(asan|ubsan)\\.so[.0-9]*)$"));
        for (const QString& line : QString::fromUtf8(maps.readAll()).split(u'\n')) {
            const QRegularExpressionMatch match = runtime.match(line);
            if (match.hasMatch())
                (match.captured(2) == u"asan" ? address_runtime : other_runtimes) = match.captured(1);
        }
    }
    // AddressSanitizer's runtime comes first in LD_PRELOAD, and the loader reads the space as a
    // separator between entries.
    environment.insert(QStringLiteral("LD_PRELOAD"), address_runtime + u' ' + other_runtimes);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0")); // isql's own
#endif
    return environment;
}

} // namespace

class TestOdbcShimStandin : public QObject {
    Q_OBJECT

    const support::Standin* standin_ = nullptr;

    // These are the two name-to-library pairs ShimOdbc registers. "shim" maps to the built test
    // driver. Any other kind, including an absent entry, maps to a path that does not exist, so
    // the driver manager fails to load it.
    QList<support::OdbcDriverEntry> registrations() const {
        const auto library = [](const QString& kind) {
            return kind == u"shim" ? support::odbc_shim_library()
                                   : QStringLiteral("/nonexistent/quelm/libmsodbcsql.so");
        };
        const QStringList kinds = process_registration();
        return {{QLatin1String(support::DRIVER_18_NAME), library(kinds.value(0))},
                {QLatin1String(support::DRIVER_17_NAME), library(kinds.value(1))}};
    }

    // Turns a login kind from the data rows, such as "standin", "wrong password" or "windows",
    // into the user and password passed to build_connection_strings.
    QPair<QString, QString> login(const QString& kind) const { return support::shim_login(*standin_, kind); }

private slots:
    void initTestCase() {
        app::detect_components();
        standin_ = support::Standin::instance();
        QVERIFY2(standin_, qPrintable(support::Standin::why_unavailable()));
        // An empty path would leave registrations() without a usable library for either driver
        // name.
        QVERIFY2(!support::odbc_shim_library().isEmpty(), "the test ODBC driver is not built");
    }

    // Each case belongs to one registration of the two drivers (Driver 18, Driver 17); only the
    // cases of this process's registration run here.
    void connect_any_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("database");
        // The driver names connect_any tried, in order: only_18 when Driver 18 opened, both when
        // it went on to Driver 17.
        QTest::addColumn<QStringList>("attempted");
        QTest::addColumn<QStringList>("error_holds"); // empty: the connection opens
        // A text the error must not hold, used to show that an earlier attempt's diagnostic is not
        // kept.
        QTest::addColumn<QString>("error_lacks");

        struct Case {
            const char* name;
            QStringList registration;
            QString login;
            QString database;
            QStringList attempted;
            QStringList error_holds;
            QString error_lacks;
        };
        // Both names at the shim, the registration of a process without QUELM_SHIM_REGISTRATION.
        const QStringList shims = {"shim", "shim"};
        const QStringList only_18 = {support::DRIVER_18_NAME};
        const QStringList both = {support::DRIVER_18_NAME, support::DRIVER_17_NAME};
        // Under the default registration six rows run; the three with a missing library need a
        // process that sets its registration.
        const Case cases[] = {
            {"both drivers at the shim: Driver 18 opens", shims, "standin", SAGE, only_18, {}, {}},
            {"both refuse the login: psqlODBC's own diagnostic",
             shims,
             "wrong password",
             SAGE,
             both,
             {"[08001]"},
             {}},
            {"password with ; } = {", shims, "shim data", SAGE, only_18, {}, {}},
            {"Windows authentication", shims, "windows", SAGE, only_18, {}, {}},
            {"database without F_ECRITUREC", shims, "standin", "AUTREBASE", only_18, {}, {}},
            {"master", shims, "standin", "master", only_18, {}, {}},
            {"Driver 17 missing: Driver 18 opens", {"shim", "missing"}, "standin", SAGE, only_18, {}, {}},
            {"Driver 18 refuses the login, Driver 17 missing: Driver 17's error",
             {"shim", "missing"},
             "wrong password",
             SAGE,
             both,
             {"[01000]", "Can't open lib", "/nonexistent/quelm/libmsodbcsql.so"},
             "[08001]"},
            {"Driver 18 missing: Driver 17 opens", {"missing", "shim"}, "standin", SAGE, both, {}, {}},
        };
        for (const Case& c : cases) {
            // A row whose registration differs is not added at all, so it neither runs nor counts
            // as skipped.
            if (c.registration == process_registration())
                QTest::addRow("%s", c.name)
                    << c.login << c.database << c.attempted << c.error_holds << c.error_lacks;
        }
    }

    // connect_any with the strings of build_connection_strings exactly, and the connection
    // check's first statement on what it opened.
    void connect_any() {
        QFETCH(QString, login);
        QFETCH(QString, database);
        QFETCH(QStringList, attempted);
        QFETCH(QStringList, error_holds);
        QFETCH(QString, error_lacks);

        support::ShimOdbc odbc(*standin_, registrations());
        QVERIFY2(odbc.is_ready(), qPrintable(odbc.error()));
        const support::TraceSince trace;
        const auto [user, password] = this->login(login);
        // These are the exact strings the program builds. The password row therefore checks how ;
        // } = { are quoted, as the driver parses them.
        const QStringList strings =
            database::build_connection_strings(support::shim_server(*standin_), database, user, password);

        QString error;
        try {
            // connect_any tries the strings in order and keeps the first that opens; when all of
            // them fail it throws, and the rows expect the text of the last attempt.
            database::Connection connection = database::connect_any(strings);
            database::Statement statement = connection.statement();
            statement.execute(QStringLiteral("SELECT DB_NAME(), @@SERVERNAME"));
            const std::optional<app::SqlRow> row = statement.fetch_one();
            // QVERIFY and QCOMPARE return from the slot on failure, inside the try as well.
            QVERIFY(row && row->size() == 2);
            QCOMPARE(row->at(0).to_text(), database);
            QCOMPARE(row->at(1).to_text(), QStringLiteral("STANDIN"));
        } catch (const app::OdbcError& failure) {
            // Only ODBC errors are caught; any other exception leaves the slot and fails the row.
            error = failure.text();
        }
        // With no expected parts the row must succeed; when it does not, the error text shows in
        // the failure message.
        if (error_holds.isEmpty())
            QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString& part : error_holds)
            QVERIFY2(error.contains(part), qPrintable(error));
        if (!error_lacks.isEmpty())
            QVERIFY2(!error.contains(error_lacks), qPrintable(error));
        // In "Driver 18 missing: Driver 17 opens" both names appear, because a library that fails
        // to load still counts as an attempt.
        QCOMPARE(trace.attempted_drivers(), attempted);
        // Each attempt gets the default login time-out of its own, before it connects.
        QStringList steps;
        // With both drivers the expected steps are: time-out, connect 18, time-out, connect 17. A
        // time-out set only once for both attempts would fail this compare.
        for (const QString& driver : attempted)
            steps << QStringLiteral("login timeout 8") << QStringLiteral("connect ") + driver;
        QCOMPARE(connection_steps(trace.text()), steps);
    }

    void list_databases_data() {
        QTest::addColumn<QString>("login");
        QTest::addRow("SQL login") << "standin";
        QTest::addRow("Windows authentication") << "windows";
    }

    // list_databases builds its own strings, with the database "master".
    void list_databases() {
        QFETCH(QString, login);
        support::ShimOdbc odbc(*standin_, registrations());
        QVERIFY2(odbc.is_ready(), qPrintable(odbc.error()));
        const support::TraceSince trace;
        const auto [user, password] = this->login(login);

        QStringList names;
        try {
            // No database argument is given, and the trace check below confirms the connection
            // went to master through the DATABASE={master}; part of the string.
            names = database::list_databases(support::shim_server(*standin_), user, password);
        } catch (const std::exception& failure) {
            QFAIL(failure.what());
        }
        // The compare is exact, so the order, the mixed case and the space in a name must all
        // match.
        QCOMPARE(names, QStringList({"Compta Filiale", "AUTREBASE", "bureau", "SAGECOMPTA",
                                     "SAGEJOURNAUXVIDES", "SAGESANSJOURNAUX"}));
        QVERIFY2(trace.text().contains(QStringLiteral("DATABASE={master};")), "not connected to master");
    }

    void fetch_duplicate_records_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("criteria");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QStringList>("journals");
        QTest::addColumn<QStringList>("expected"); // "EC_Piece GroupKey"

        // Keys of the two groups inside the month: P101 and P102 share a, P201 and P202 share b.
        const QString a = QStringLiteral("10:01/02/2024|5:F0012|9:1234.5000");
        const QString b = QStringLiteral("10:29/02/2024|5:F0050|8:200.0000");
        const QStringList february = {"P101 " + a, "P102 " + a, "P201 " + b, "P202 " + b};
        QTest::addRow("default criteria, February: both bounds in, the days around out")
            << "shim data" << DEFAULT_CRITERIA << FEBRUARY_START << FEBRUARY_END << QStringList() << february;
        // The seven criteria add four parts to b's key, in the order the criteria are listed:
        // invoice number, currency ("1:0"), reference and due date. The a pair no longer forms a
        // group.
        const QString all_seven = b + "|6:FA-200|1:0|5:Loyer|10:15/03/2024";
        QTest::addRow("all seven criteria")
            << "shim data" << QStringList{"date",      "ct_num",       "ec_montant", "ec_refpiece",
                                          "ec_devise", "ec_reference", "ec_echeance"}
            << FEBRUARY_START << FEBRUARY_END << QStringList()
            << QStringList{"P201 " + all_seven, "P202 " + all_seven};
        // A missing due date keys as "0:", so P101 and P102 still group together, apart from the
        // pair that shares a real due date.
        QTest::addRow("due date: NULL as empty, different dates apart")
            << "shim data" << QStringList{"ct_num", "ec_echeance"} << FEBRUARY_START << FEBRUARY_END
            << QStringList()
            << QStringList{"P101 5:F0012|0:", "P102 5:F0012|0:", "P201 5:F0050|10:15/03/2024",
                           "P202 5:F0050|10:15/03/2024"};
        const QString january_31 = QStringLiteral("10:31/01/2024|5:F0070|8:300.0000");
        const QString march_1 = QStringLiteral("10:01/03/2024|5:F0080|8:400.0000");
        // The result follows the key text, not the calendar. Day-first date text therefore puts
        // the group from the earlier month's last day at the end.
        QTest::addRow("31 January to 1 March: entries of both bounding days")
            << "shim data" << DEFAULT_CRITERIA << QDateTime(QDate(2024, 1, 31), QTime(0, 0))
            << QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59)) << QStringList()
            << QStringList{"P101 " + a, "P102 " + a, "P401 " + march_1,    "P402 " + march_1,
                           "P201 " + b, "P202 " + b, "P301 " + january_31, "P302 " + january_31};
        QTest::addRow("journals ACH and VTE") << "shim data" << DEFAULT_CRITERIA << FEBRUARY_START
                                              << FEBRUARY_END << QStringList{"ACH", "VTE"} << february;
        // With only ACH the a pair drops out, so its two entries sit in different journals. An
        // empty journal list gives the same rows as ACH and VTE together.
        QTest::addRow("journal ACH only: the pair across two journals is no group")
            << "shim data" << DEFAULT_CRITERIA << FEBRUARY_START << FEBRUARY_END << QStringList{"ACH"}
            << QStringList{"P201 " + b, "P202 " + b};
        QTest::addRow("Windows authentication")
            << "windows" << DEFAULT_CRITERIA << FEBRUARY_START << FEBRUARY_END << QStringList() << february;
        QTest::addRow("amounts rounded to four places half away from zero, as SQL Server does")
            << "shim data" << QStringList{"ct_num", "ec_montant"} << QDateTime(QDate(2022, 6, 1), QTime(0, 0))
            << QDateTime(QDate(2022, 6, 30), QTime(23, 59, 59)) << QStringList()
            << QStringList{"P601 5:F0110|7:10.0001", "P602 5:F0110|7:10.0001"};
        QTest::addRow("invoice numbers that differ in case only: one group, as SQL Server compares")
            << "shim data" << QStringList{"ct_num", "ec_refpiece"}
            << QDateTime(QDate(2022, 6, 1), QTime(0, 0)) << QDateTime(QDate(2022, 6, 30), QTime(23, 59, 59))
            << QStringList() << QStringList{"P701 5:F0120|6:FA-700", "P702 5:F0120|6:fa-700"};
    }

    void fetch_duplicate_records() {
        QFETCH(QString, login);
        QFETCH(QStringList, criteria);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QStringList, journals);
        QFETCH(QStringList, expected);

        support::ShimOdbc odbc(*standin_, registrations());
        QVERIFY2(odbc.is_ready(), qPrintable(odbc.error()));
        // Gives Windows authentication the data user's credentials, so the "windows" row expects
        // the same rows as the "shim data" login.
        odbc.set_windows_login(QLatin1String(support::SHIM_DATA_USER),
                               QLatin1String(support::SHIM_DATA_PASSWORD));
        const auto [user, password] = this->login(login);
        try {
            database::Connection connection = database::connect_any(
                database::build_connection_strings(support::shim_server(*standin_), SAGE, user, password));
            // The rows are compared in order, so a change in the result's ordering fails here even
            // when the groups are the same.
            QCOMPARE(pieces_and_keys(
                         database::fetch_duplicate_records(connection, start, end, journals, criteria)),
                     expected);
        } catch (const std::exception& failure) {
            QFAIL(failure.what());
        }
    }

    void narrow_entry_points_data() {
        QTest::addColumn<QStringList>("isql_options");
        QTest::addRow("SQLDriverConnect, SQLPrepare") << QStringList();
        QTest::addRow("SQLDriverConnect, SQLExecDirect") << QStringList{"-e"};
    }

    // The ANSI entry points, as an ANSI client (unixODBC's isql) calls them.
    void narrow_entry_points() {
#ifdef Q_OS_WIN
        QSKIP("isql is a client of the Linux driver manager, the same whatever the test program; "
              "the Windows program calls the wide entry points, which the other cases reach");
#endif
        QFETCH(QStringList, isql_options);
        support::ShimOdbc odbc(*standin_, registrations());
        QVERIFY2(odbc.is_ready(), qPrintable(odbc.error()));
        // The first string is the Driver 18 one, which connect_any tries first; the ANSI client
        // gets it as it is.
        const QString connection_string = database::build_connection_strings(
            support::shim_server(*standin_), SAGE, QLatin1String(support::SHIM_DATA_USER),
            QLatin1String(support::SHIM_DATA_PASSWORD))[0];

        QProcess isql;
        isql.setProcessEnvironment(client_environment());
        // -k passes the string to SQLDriverConnect, -b reads the statement from standard input
        // without prompts, and -d| separates columns with '|', the form the expected line below
        // relies on.
        isql.start(QStringLiteral("isql"), QStringList{"-k", connection_string, "-b", "-d|"} + isql_options);
        QVERIFY2(isql.waitForStarted(), "isql (unixodbc) is missing");
        // Style 103 of CONVERT prints the date day first with slashes, and DATEADD builds it from
        // the month date plus EC_Jour minus one.
        isql.write(
            "SELECT DB_NAME(), @@SERVERNAME, CONVERT(varchar(10), DATEADD(DAY, EC_Jour - 1, JM_Date), 103) "
            "FROM F_ECRITUREC WHERE EC_No = 2\n");
        // Closing the input ends isql's batch, so the process exits and waitForFinished can
        // return.
        isql.closeWriteChannel();
        // Allows up to thirty seconds for isql to connect, run and exit.
        QVERIFY(isql.waitForFinished(30000));
        // Both streams go into the check, so a connection error shows in the failure message.
        const QString output = QString::fromUtf8(isql.readAllStandardOutput() + isql.readAllStandardError());
        QVERIFY2(output.contains(QStringLiteral("SAGECOMPTA|STANDIN|01/02/2024")), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestOdbcShimStandin)
#include "test_odbc_shim_standin.moc"
