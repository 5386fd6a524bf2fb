// SQL Server's one pending result per connection (no MARS), as the test ODBC driver enforces it
// for the stand-in: plain ODBC calls through the driver manager, so that every way a statement
// can take, keep and let go of its connection is reached, and the program's own layer on top.

#include "app/errors.h"
#include "app/startup.h"
#include "database/connection.h"
#include "tests/support/shim_setup.h"
#include "tests/support/standin.h"

#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <optional>

namespace {

// The fixture database name from the test support, used in every connection string here.
const QString SAGE = QLatin1String(support::SAGE_DATABASE);
// The full text, as the only record, that an execute refused for a busy connection must report.
const QString BUSY = QStringLiteral(
    "[HY000] [Microsoft][ODBC Driver 18 for SQL Server]Connection is busy with results for another command");
// Several rows, so one fetch leaves the result pending and only reading past the last row releases
// it.
const QString SEVERAL_ROWS = QStringLiteral("SELECT EC_Piece FROM F_ECRITUREC ORDER BY EC_No");
// Succeeds with an empty result, which still holds the connection until a fetch reports its end.
const QString NO_ROW = QStringLiteral("SELECT EC_Piece FROM F_ECRITUREC WHERE EC_No < 0");
// A single count, used as statement B's query in the rule tests.
const QString ONE_ROW = QStringLiteral("SELECT COUNT(*) FROM F_JMOUV");
// Fails at the server, so a refusal, which never reaches the server, can be told apart from a real
// execute by its error.
const QString MISSING_TABLE = QStringLiteral("SELECT x FROM QUELM_NO_SUCH_TABLE");

// Hands the QString's UTF-16 buffer to ODBC as SQLWCHAR text; the pointer stays valid only while
// that QString lives unchanged, which holds here since each call uses it within one expression.
SQLWCHAR* wide(const QString& text) {
    return reinterpret_cast<SQLWCHAR*>(
        const_cast<char16_t*>(reinterpret_cast<const char16_t*>(text.utf16())));
}

// Every diagnostic record of a handle as the program shows them, "[SQLSTATE] message".
QStringList diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    QStringList records;
    // Record numbers start at 1; the loop ends at the first number for which SQLGetDiagRecW does
    // not succeed, past the last record.
    for (SQLSMALLINT record = 1;; ++record) {
        // Six characters hold the five-character SQLSTATE and its terminator.
        SQLWCHAR state[6] = {};
        SQLWCHAR message[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, record, state, &native, message, 512, &length)))
            break;
        records.append(QStringLiteral("[%1] %2").arg(
            QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5),
            QString::fromUtf16(reinterpret_cast<const char16_t*>(message), qMin<int>(length, 511))));
    }
    return records;
}

// One connection and its statements, by plain ODBC calls.
class RawConnection {
public:
    // Never throws: a failed connect leaves connected() false and keeps its diagnostics in error()
    // for the test's QVERIFY2 message.
    explicit RawConnection(const QString& connection_string) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_);
        SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_);
        const SQLRETURN code = SQLDriverConnectW(connection_, nullptr, wide(connection_string), SQL_NTS,
                                                 nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (SQL_SUCCEEDED(code))
            connected_ = true;
        else
            error_ = diagnostics(SQL_HANDLE_DBC, connection_).join(u'\n');
    }
    // Not copyable, as the destructor frees the handles and a copy would free them twice.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    // Disconnects only when the connect succeeded, then frees the connection handle before the
    // environment it was allocated from.
    ~RawConnection() {
        if (connected_)
            SQLDisconnect(connection_);
        SQLFreeHandle(SQL_HANDLE_DBC, connection_);
        SQLFreeHandle(SQL_HANDLE_ENV, environment_);
    }

    bool connected() const { return connected_; }
    QString error() const { return error_; }

    // Each call allocates a new statement handle on this connection; the caller frees it.
    SQLHSTMT statement() {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement);
        return statement;
    }

private:
    SQLHENV environment_ = SQL_NULL_HENV;
    SQLHDBC connection_ = SQL_NULL_HDBC;
    bool connected_ = false;
    QString error_;
};

// The diagnostics of an execute, empty when it succeeded.
QStringList execute_direct(SQLHSTMT statement, const QString& sql) {
    return SQL_SUCCEEDED(SQLExecDirectW(statement, wide(sql), SQL_NTS))
               ? QStringList()
               : diagnostics(SQL_HANDLE_STMT, statement);
}

} // namespace

class TestOdbcShimRule : public QObject {
    Q_OBJECT

    const support::Standin* standin_ = nullptr;
    // Built in initTestCase from the standin and reset in cleanupTestCase, so it is in place for
    // every test of this class.
    std::optional<support::ShimOdbc> odbc_;

    // The first of the connection strings built for the shim server with the standin's user and
    // password.
    QString connection_string() const {
        return database::build_connection_strings(support::shim_server(*standin_), SAGE, standin_->user(),
                                                  standin_->password())[0];
    }

private slots:
    void initTestCase() {
        app::detect_components();
        standin_ = support::Standin::instance();
        QVERIFY2(standin_, qPrintable(support::Standin::why_unavailable()));
        odbc_.emplace(*standin_);
        QVERIFY2(odbc_->is_ready(), qPrintable(odbc_->error()));
    }

    void cleanupTestCase() { odbc_.reset(); }

    // What statement A of a connection does, then whether statement B of the same connection
    // (or of another one) may run.
    void one_pending_result_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("same_connection");
        QTest::addColumn<bool>("refused");

        // Each row lists the steps on statement A, whether B uses the same connection, and whether
        // B's execute must fail with BUSY.
        QTest::addRow("an unread result blocks") << QStringList{"execute"} << true << true;
        QTest::addRow("a prepared statement's unread result blocks")
            << QStringList{"prepare and execute"} << true << true;
        QTest::addRow("one row of several read: still blocks")
            << QStringList{"execute", "fetch"} << true << true;
        // A query with no rows still leaves a result pending; only the fetch that reports no data
        // releases it.
        QTest::addRow("an empty result blocks until fetched") << QStringList{"execute empty"} << true << true;
        QTest::addRow("an empty result fetched: free")
            << QStringList{"execute empty", "fetch"} << true << false;
        QTest::addRow("read to its end: free") << QStringList{"execute", "fetch to the end"} << true << false;
        QTest::addRow("SQLCloseCursor: free")
            << QStringList{"execute", "fetch", "close cursor"} << true << false;
        QTest::addRow("SQLFreeStmt(SQL_CLOSE): free")
            << QStringList{"execute", "free close"} << true << false;
        QTest::addRow("handle freed: free") << QStringList{"execute", "free handle"} << true << false;
        QTest::addRow("executed again and read to its end: free")
            << QStringList{"execute", "fetch", "close cursor", "execute", "fetch to the end"} << true
            << false;
        // After a close, a new execute on A takes the connection again with its unread result.
        QTest::addRow("executed again: its new result blocks")
            << QStringList{"execute", "fetch to the end", "close cursor", "execute"} << true << true;
        // The driver manager itself refuses to execute a handle whose cursor is open, so a handle
        // is executed again only once it has let go.
        QTest::addRow("executed again with its cursor open: refused, still holds")
            << QStringList{"execute", "fetch", "execute on open cursor"} << true << true;
        // An execute that fails at the server leaves no result, so B runs.
        QTest::addRow("a failed execute holds nothing") << QStringList{"execute failing"} << true << false;
        QTest::addRow("another connection is not held") << QStringList{"execute"} << false << false;
    }

    // Replays the steps on A, then runs ONE_ROW on B and expects exactly the BUSY record when
    // refused, nothing otherwise.
    void one_pending_result() {
        QFETCH(QStringList, steps);
        QFETCH(bool, same_connection);
        QFETCH(bool, refused);

        RawConnection connection(connection_string());
        QVERIFY2(connection.connected(), qPrintable(connection.error()));
        std::optional<RawConnection> other;
        if (!same_connection) {
            other.emplace(connection_string());
            QVERIFY2(other->connected(), qPrintable(other->error()));
        }
        SQLHSTMT a = connection.statement();
        bool a_freed = false;
        for (const QString& step : steps) {
            if (step == u"execute") {
                QCOMPARE(execute_direct(a, SEVERAL_ROWS), QStringList());
            } else if (step == u"execute empty") {
                QCOMPARE(execute_direct(a, NO_ROW), QStringList());
            } else if (step == u"execute on open cursor") {
                // A second execute with A's cursor open must fail with one record of SQLSTATE
                // 24000, invalid cursor state, and A keeps its result.
                const QStringList errors = execute_direct(a, SEVERAL_ROWS);
                QVERIFY2(errors.size() == 1 && errors.front().startsWith(u"[24000]"),
                         qPrintable(errors.join(u'\n')));
            } else if (step == u"execute failing") {
                QVERIFY(!execute_direct(a, MISSING_TABLE).isEmpty());
            } else if (step == u"prepare and execute") {
                QVERIFY(SQL_SUCCEEDED(SQLPrepareW(a, wide(SEVERAL_ROWS), SQL_NTS)));
                QVERIFY(SQL_SUCCEEDED(SQLExecute(a)));
            } else if (step == u"fetch") {
                // A single fetch, leaving further rows unread.
                SQLFetch(a);
            } else if (step == u"fetch to the end") {
                // Fetches until SQLFetch stops succeeding, which after the last row is the
                // end-of-data return.
                while (SQL_SUCCEEDED(SQLFetch(a))) {
                }
            } else if (step == u"close cursor") {
                QVERIFY(SQL_SUCCEEDED(SQLCloseCursor(a)));
            } else if (step == u"free close") {
                QVERIFY(SQL_SUCCEEDED(SQLFreeStmt(a, SQL_CLOSE)));
            } else if (step == u"free handle") {
                QVERIFY(SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_STMT, a)));
                // Recorded so the handle is not freed a second time at the end.
                a_freed = true;
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }

        // B comes from the other connection when the row asks for one, otherwise from A's.
        SQLHSTMT b = (other ? *other : connection).statement();
        const QStringList errors = execute_direct(b, ONE_ROW);
        QCOMPARE(errors, refused ? QStringList{BUSY} : QStringList());
        SQLFreeHandle(SQL_HANDLE_STMT, b);
        if (!a_freed)
            SQLFreeHandle(SQL_HANDLE_STMT, a);
    }

    void refusal_sends_nothing_data() {
        QTest::addColumn<bool>("narrow"); // how the refusal's SQLSTATE is read
        QTest::addRow("wide client") << false;
        QTest::addRow("narrow client") << true;
    }

    // The refused statement reaches nothing: the stand-in would have answered that the table
    // is missing. Once the holder lets go, the same handle runs.
    void refusal_sends_nothing() {
        QFETCH(bool, narrow);
#ifdef Q_OS_WIN
        if (narrow)
            QSKIP("Wine's odbc32 answers the narrow SQLGetDiagField with wide text whatever the driver "
                  "(psqlODBC's own diagnostics too); the program reads diagnostics wide");
#endif
        RawConnection connection(connection_string());
        QVERIFY2(connection.connected(), qPrintable(connection.error()));
        SQLHSTMT a = connection.statement();
        SQLHSTMT b = connection.statement();
        // A holds the connection with an unread result from here until the close below.
        QCOMPARE(execute_direct(a, SEVERAL_ROWS), QStringList());

        // Refused with BUSY rather than the missing-table error, which shows the text never
        // reached the server.
        QCOMPARE(execute_direct(b, MISSING_TABLE), QStringList{BUSY});
        SQLSMALLINT length = 0;
        if (narrow) {
            SQLCHAR state[6] = {};
            QVERIFY(SQL_SUCCEEDED(
                SQLGetDiagField(SQL_HANDLE_STMT, b, 1, SQL_DIAG_SQLSTATE, state, sizeof state, &length)));
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(state)), QByteArray("HY000"));
        } else {
            SQLWCHAR state[6] = {};
            QVERIFY(SQL_SUCCEEDED(
                SQLGetDiagFieldW(SQL_HANDLE_STMT, b, 1, SQL_DIAG_SQLSTATE, state, sizeof state, &length)));
            QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(state)), QStringLiteral("HY000"));
        }

        // Once A closes its cursor, the same handle B reaches the server: its error is now the
        // server's and not BUSY, and its next execute succeeds.
        QVERIFY(SQL_SUCCEEDED(SQLCloseCursor(a)));
        const QStringList reached = execute_direct(b, MISSING_TABLE);
        QVERIFY2(!reached.isEmpty() && !reached.contains(BUSY), qPrintable(reached.join(u'\n')));
        QCOMPARE(execute_direct(b, ONE_ROW), QStringList());
        SQLFreeHandle(SQL_HANDLE_STMT, b);
        SQLFreeHandle(SQL_HANDLE_STMT, a);
    }

    // The program's layer shows the refusal as any driver error, and lets go by reading a
    // result to its end or closing it.
    void statements_of_the_layer_data() {
        QTest::addColumn<QString>("first"); // what the first statement does after its execute
        QTest::addColumn<QString>("error"); // of the second statement's execute

        QTest::addRow("one row read, left open") << "fetch one" << BUSY;
        QTest::addRow("one row read, then closed") << "fetch one, close" << QString();
        QTest::addRow("every row read") << "fetch all" << QString();
        QTest::addRow("executed again, its second result read to its end")
            << "execute again, fetch all" << QString();
    }

    void statements_of_the_layer() {
        QFETCH(QString, first);
        QFETCH(QString, error);

        QString failure;
        try {
            // Any OdbcError from connecting, executing or fetching ends the try and its text
            // becomes the failure, left empty when nothing was thrown.
            database::Connection connection = database::connect_any({connection_string()});
            database::Statement one = connection.statement();
            database::Statement two = connection.statement();
            one.execute(SEVERAL_ROWS);
            if (first == u"fetch one") {
                QVERIFY(one.fetch_one().has_value());
            } else if (first == u"fetch one, close") {
                QVERIFY(one.fetch_one().has_value());
                // A closed statement's fetch_one reports no row.
                one.close();
                QVERIFY(!one.fetch_one().has_value());
            } else if (first == u"fetch all") {
                QVERIFY(one.fetch_all().size() > 1);
            } else if (first == u"execute again, fetch all") {
                QVERIFY(one.fetch_one().has_value());
                // The second execute of one, with a row read, must let its first result go, and
                // reading its single row to the end frees the connection again.
                one.execute(ONE_ROW);
                QCOMPARE(one.fetch_all().size(), 1);
            }
            // Runs last, so whether two is refused depends only on what one has done.
            two.execute(ONE_ROW);
            QCOMPARE(two.fetch_all().size(), 1);
        } catch (const app::OdbcError& odbc_error) {
            failure = odbc_error.text();
        }
        // Either nothing failed and both are empty, or the only failure is BUSY, for the row that
        // left one open.
        QCOMPARE(failure, error);
    }
};

QTEST_GUILESS_MAIN(TestOdbcShimRule)
#include "test_odbc_shim_rule.moc"
