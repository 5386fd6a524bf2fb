// Instance discovery through real child processes: a fake sqlcmd first on PATH.
#include "database/instances.h"
#include "tests/database/instances_fake_sqlcmd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

class TestInstancesSqlcmd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void outputs_data();
    void outputs();
    void no_sqlcmd_on_path();
    void lookup_skips_files_that_are_not_executable();
    void program_that_cannot_start();
    void list_without_registry();
    void registry_and_sqlcmd_merged();
};

void TestInstancesSqlcmd::initTestCase() {
    // Test mode makes QStandardPaths use separate test locations instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestInstancesSqlcmd::outputs_data() {
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("expected");

    // Lines are trimmed and the heading is dropped; names keep the order in which sqlcmd printed
    // them.
    QTest::addRow("heading and indented names")
        << QByteArray("\nServers:\n    PC1\n    PC2\\SQLEXPRESS\n    (local)\n") << QByteArray() << 0
        << QByteArray() << QStringList{"PC1", "PC2\\SQLEXPRESS", "(local)"};
    QTest::addRow("heading without colon") << QByteArray("Serveurs\n  PC1\nSERVERS\n") << QByteArray() << 0
                                           << QByteArray() << QStringList{"PC1"};
    // Repeated names are kept here; removing them is left to the merge.
    QTest::addRow("output order kept, no sorting") << QByteArray("zed\nALPHA\nzed\n") << QByteArray() << 0
                                                   << QByteArray() << QStringList{"zed", "ALPHA", "zed"};
    // Leading bullet and hyphen marks are stripped while a trailing hyphen stays, and lines made
    // only of marks give nothing.
    QTest::addRow("bullet and hyphen lines")
        << QByteArray("- PC2\\SQL2019\n\xe2\x80\xa2 PC3\n -\xe2\x80\xa2- PC4\n-\n\xe2\x80\xa2\n-PC5-\n")
        << QByteArray() << 0 << QByteArray() << QStringList{"PC2\\SQL2019", "PC3", "PC4", "PC5-"};
    QTest::addRow("CR LF line ends") << QByteArray("Servers:\r\n    PC1\r\n    PC2\r\n") << QByteArray() << 0
                                     << QByteArray() << QStringList{"PC1", "PC2"};
    // A lone CR also ends a line, so the three names come out apart.
    QTest::addRow("lone CR line ends") << QByteArray("PC1\rPC2\rPC3") << QByteArray() << 0 << QByteArray()
                                       << QStringList{"PC1", "PC2", "PC3"};
    QTest::addRow("other line and paragraph separators")
        << QByteArray("PC1\x0bPC2\x0cPC3\xc2\x85PC4\xe2\x80\xa8PC5\xe2\x80\xa9PC6\x1cPC7") << QByteArray()
        << 0 << QByteArray() << QStringList{"PC1", "PC2", "PC3", "PC4", "PC5", "PC6", "PC7"};
    QTest::addRow("names on standard error")
        << QByteArray() << QByteArray("PC7\nPC8\n") << 0 << QByteArray() << QStringList{"PC7", "PC8"};
    // Standard output and standard error are read as separate texts, so PC1 and PC2 never join
    // into PC1PC2.
    QTest::addRow("output without final line feed, then errors")
        << QByteArray("PC1") << QByteArray("PC2") << 0 << QByteArray() << QStringList{"PC1", "PC2"};
    // A failing exit status does not discard names already printed.
    QTest::addRow("non-zero exit status")
        << QByteArray("PC1\n") << QByteArray("sqlcmd: error\n") << 1 << QByteArray() << QStringList{"PC1"};
    // Discovery returns each line as printed, separators included; only the candidate check
    // ignores them.
    QTest::addRow("line ending in ; or , kept as printed")
        << QByteArray("PC1;\nPC2,1433,\n") << QByteArray() << 0 << QByteArray()
        << QStringList{"PC1;", "PC2,1433,"};
    // The byte is replaced, not dropped: dropping it would leave the valid name PCZ.
    QTest::addRow("undecodable byte replaced")
        << QByteArray("PC\xffZ\nPC2\n") << QByteArray("\xc3") << 0 << QByteArray() << QStringList{"PC2"};
    // Each line fails the candidate check: an inner blank, a second backslash, a six-digit port
    // and a colon with slashes.
    QTest::addRow("nothing acceptable") << QByteArray("PC 1\nPC1\\A\\B\nPC1,123456\nhttp://x\n")
                                        << QByteArray() << 0 << QByteArray() << QStringList{};
    QTest::addRow("empty output") << QByteArray() << QByteArray() << 0 << QByteArray() << QStringList{};
    // Waiting for input would hold the call for the whole time-out and give nothing.
    QTest::addRow("program reading its input")
        << QByteArray("PC1\n") << QByteArray() << 0 << QByteArray("cat > /dev/null") << QStringList{"PC1"};
}

void TestInstancesSqlcmd::outputs() {
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, exit_code);
    QFETCH(QByteArray, before);
    QFETCH(QStringList, expected);

#ifdef Q_OS_WIN
    // The rows' non-ASCII texts are written in UTF-8; the program reads sqlcmd in the system's
    // code page, which on Windows is an ANSI one: the same texts are given in it.
    for (QByteArray* bytes : {&out, &err}) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(*bytes);
        // Valid UTF-8 that reads the same as Latin-1 is plain ASCII and is left alone; invalid
        // UTF-8, as in the undecodable-byte row, stays as raw bytes.
        if (utf8.hasError() || text == QString::fromLatin1(*bytes))
            continue;
        QStringEncoder system(QStringEncoder::System);
        const QByteArray encoded = system.encode(text);
        // The round trip checks that the code page holds every character of the row; if it does
        // not, the row cannot be expressed and is skipped.
        if (system.hasError() || QStringDecoder(QStringDecoder::System).decode(encoded) != text)
            QSKIP("the row's characters have no bytes in this system's code page");
        *bytes = encoded;
    }
#endif
    support::FakeSqlcmd sqlcmd;
    QVERIFY(sqlcmd.is_valid());
    // The row's outputs, exit status and prelude text are passed to install as they are.
    QVERIFY(sqlcmd.install(out, err, exit_code, before));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(database::_sqlcmd_discovered_instances(), expected);
    // A run that finishes in under ten seconds shows the call did not sit out its time-out.
    QVERIFY2(timer.elapsed() < 10000, "the call waited for the time-out");
}

void TestInstancesSqlcmd::no_sqlcmd_on_path() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    support::ScopedEnv env;
    // PATH is narrowed to one empty folder, so no sqlcmd can be found.
    env.set("PATH", QFile::encodeName(empty.path()));
    QCOMPARE(database::_sqlcmd_discovered_instances(), QStringList{});
    // Neither a registry here nor sqlcmd: still a list, empty.
    QCOMPARE(database::list_sql_instances(), QStringList{});
}

void TestInstancesSqlcmd::lookup_skips_files_that_are_not_executable() {
    QTemporaryDir first;
    QVERIFY(first.isValid());
    // The first folder gets a sqlcmd written with false as the last argument, which the lookup
    // must pass over.
    QVERIFY(support::FakeSqlcmd::write_program(first.path(), "#!/bin/sh\necho FIRST\n", false));
    support::FakeSqlcmd second;
    QVERIFY(second.install("SECOND\n"));
    support::ScopedEnv env;
    // The folder with the non-executable program goes ahead of the current PATH, so the lookup
    // meets it before the one installed by second.
    env.set("PATH", QFile::encodeName(first.path()) + QDir::listSeparator().toLatin1() + qgetenv("PATH"));
    QCOMPARE(database::_sqlcmd_discovered_instances(), QStringList{"SECOND"});
}

void TestInstancesSqlcmd::program_that_cannot_start() {
    support::FakeSqlcmd sqlcmd;
    QVERIFY(sqlcmd.is_valid());
    // The file exists, but its interpreter line names a missing interpreter, so it cannot start
    // and discovery must return an empty list.
    QVERIFY(support::FakeSqlcmd::write_program(sqlcmd.folder(), "#!/nonexistent/interpreter\nPC1\n", true));
    QCOMPARE(database::_sqlcmd_discovered_instances(), QStringList{});
}

void TestInstancesSqlcmd::list_without_registry() {
    support::FakeSqlcmd sqlcmd;
    QVERIFY(sqlcmd.install("Servers:\n    gamma\n    Beta\n    alpha\n    ALPHA\n    beta;\n"));
    // Names are merged and sorted without regard to case: ALPHA is dropped as a later spelling of
    // alpha, while beta; stays a name of its own and comes after Beta.
    QCOMPARE(database::list_sql_instances(), (QStringList{"alpha", "Beta", "beta;", "gamma"}));
}

void TestInstancesSqlcmd::registry_and_sqlcmd_merged() {
#ifndef Q_OS_WIN
    QSKIP("the registry exists only on Windows");
#else
    // The keys live in the test run's private Wine prefix (or a throw-away Windows machine).
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names");
    QSettings view_64(key, QSettings::Registry64Format);
    QSettings view_32(key, QSettings::Registry32Format);
    // Any SQL group left from an earlier run is cleared in both views, so only the three values
    // below are read.
    view_64.remove(QStringLiteral("SQL"));
    view_32.remove(QStringLiteral("SQL"));
    view_64.setValue(QStringLiteral("SQL/MSSQLSERVER"), QStringLiteral("MSSQL16.MSSQLSERVER"));
    view_64.setValue(QStringLiteral("SQL/Express"), QStringLiteral("MSSQL16.EXPRESS"));
    view_32.setValue(QStringLiteral("SQL/SQL2014"), QStringLiteral("MSSQL12.SQL2014"));
    // Both views are flushed before list_sql_instances reads them.
    view_64.sync();
    view_32.sync();

    const QString host = database::_host_name();
    QVERIFY(!host.isEmpty());
    support::FakeSqlcmd sqlcmd;
    // The local default instance again, in another spelling, and a server elsewhere.
    QVERIFY(sqlcmd.install("Servers:\n    " + host.toLower().toUtf8() + "\n    AAA-OTHER\n"));
    QStringList found = database::list_sql_instances();
    // The keys are removed right after the lookup, before any comparison that could end the test
    // early.
    view_64.remove(QStringLiteral("SQL"));
    view_32.remove(QStringLiteral("SQL"));
    // The order of the merged list is the merge's own, tested apart; here: who is in it, and
    // in which spelling (the registry's wins over sqlcmd's).
    QStringList expected{QStringLiteral("AAA-OTHER"), host, host + QStringLiteral("\\Express"),
                         host + QStringLiteral("\\SQL2014")};
    // Both lists are sorted the same plain way, so the comparison checks only membership and
    // spelling.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
#endif
}

QTEST_GUILESS_MAIN(TestInstancesSqlcmd)
#include "test_instances_sqlcmd.moc"
