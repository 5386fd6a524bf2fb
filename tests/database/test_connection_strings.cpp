/*
 * Checks that database::build_connection_strings returns exactly two ODBC connection strings, the
 * driver 18 one first and the driver 17 one second, both ending in the same tail. Each row gives a
 * server, database, user and password, plus the tail expected after the DRIVER piece. strings()
 * rebuilds both full strings from that tail and compares the whole list. The rows fix three rules:
 * each closing brace is doubled while opening braces are left alone, DATABASE is left out when
 * empty, and an empty user switches to Windows authentication.
 */
#include "database/connection.h"

#include <QtTest>

class TestConnectionStrings : public QObject {
    Q_OBJECT
private slots:
    void strings_data();
    void strings();
};

void TestConnectionStrings::strings_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("rest"); // everything after the driver piece
    QTest::addRow("SQL login")
        << "SRV\\SAGE"
        << "COMPTA"
        << "sa"
        << "secret"
        << "SERVER={SRV\\SAGE};TrustServerCertificate=yes;DATABASE={COMPTA};UID={sa};PWD={secret};";
    QTest::addRow("empty database: no DATABASE piece")
        << "srv"
        << ""
        << "sa"
        << "pw"
        << "SERVER={srv};TrustServerCertificate=yes;UID={sa};PWD={pw};";
    // UID and PWD are both replaced by Trusted_Connection, so a password typed with an empty user
    // never reaches the string.
    QTest::addRow("empty user: Windows authentication, no password written")
        << "srv"
        << "COMPTA"
        << ""
        << "typed anyway"
        << "SERVER={srv};TrustServerCertificate=yes;DATABASE={COMPTA};Trusted_Connection=yes;";
    // Inside braces a semicolon or equals sign needs no escaping, so the value is written exactly
    // as given.
    QTest::addRow("password with ; and =") << "srv"
                                           << ""
                                           << "sa"
                                           << "a;b=c"
                                           << "SERVER={srv};TrustServerCertificate=yes;UID={sa};PWD={a;b=c};";
    // Worked example: {x}}y} has three closing braces, each doubled, which gives {x}}}}y}}; the
    // outer braces then make it {{x}}}}y}}}.
    QTest::addRow("closing braces doubled, opening ones kept")
        << "srv"
        << ""
        << "sa"
        << "{x}}y}"
        << "SERVER={srv};TrustServerCertificate=yes;UID={sa};PWD={{x}}}}y}}};";
    QTest::addRow("braces in every value")
        << "s}1"
        << "d}b"
        << "u}"
        << "}"
        << "SERVER={s}}1};TrustServerCertificate=yes;DATABASE={d}}b};UID={u}}};PWD={}}};";
    // Blanks inside the braces are kept, so the builder must not trim any of the four inputs.
    QTest::addRow("values not trimmed")
        << " srv "
        << " db "
        << " sa "
        << " pw "
        << "SERVER={ srv };TrustServerCertificate=yes;DATABASE={ db };UID={ sa };"
           "PWD={ pw };";
}

void TestConnectionStrings::strings() {
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, rest);
    const QStringList strings = database::build_connection_strings(server, database, user, password);
    // The parentheses keep the comma of the braced list from splitting it into two macro
    // arguments.
    QCOMPARE(strings, (QStringList{"DRIVER={ODBC Driver 18 for SQL Server};" + rest,
                                   "DRIVER={ODBC Driver 17 for SQL Server};" + rest}));
}

QTEST_GUILESS_MAIN(TestConnectionStrings)
#include "test_connection_strings.moc"
