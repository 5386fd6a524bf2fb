// Server-name pattern, registry naming rule and merging of the two lists, without processes.
#include "database/instances.h"

#include <QTest>

class TestInstances : public QObject {
    Q_OBJECT

private slots:
    void pattern_matches_whole_text_data();
    void pattern_matches_whole_text();
    void candidate_data();
    void candidate();
    void registry_names_data();
    void registry_names();
    void merge_data();
    void merge();
};

void TestInstances::pattern_matches_whole_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::addRow("name alone") << "PC1\\SQLEXPRESS,1433" << true;
    // A trailing line feed is refused, so the pattern's end anchor must not allow a final newline.
    QTest::addRow("final line feed") << "PC1\n" << false;
    QTest::addRow("line feed in the middle") << "PC1\nPC2" << false;
    QTest::addRow("text after a name") << "PC1 x" << false;
    QTest::addRow("text before a name") << "x PC1" << false;
}

void TestInstances::pattern_matches_whole_text() {
    QFETCH(QString, text);
    QFETCH(bool, matches);
    // The pattern is used directly here, without the trimming that _is_sql_instance_candidate does
    // first.
    QCOMPARE(database::_SQL_INSTANCE_RE.match(text).hasMatch(), matches);
}

void TestInstances::candidate_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");

    QTest::addRow("dot") << "." << true;
    QTest::addRow("(local)") << "(local)" << true;
    // The local aliases are matched with case: only the lower-case (local) passes.
    QTest::addRow("(LOCAL) in upper case") << "(LOCAL)" << false;
    QTest::addRow("(Local) capitalised") << "(Local)" << false;
    QTest::addRow("dot with instance") << ".\\SQLEXPRESS" << true;
    QTest::addRow("(local) with instance and port") << "(local)\\SQL2019,1433" << true;

    QTest::addRow("host") << "PC1" << true;
    // Letters, digits, point, hyphen and underscore may appear inside names, but the rows below
    // refuse _ and - at the start of a host and a point at the start of an instance.
    QTest::addRow("host with every allowed sign") << "pc-1.corp_x\\inst_2.a-b" << true;
    QTest::addRow("host with instance") << "PC1\\SQLEXPRESS" << true;
    QTest::addRow("host beginning with underscore") << "_PC1" << false;
    QTest::addRow("host beginning with hyphen") << "-PC1" << false;
    QTest::addRow("instance beginning with dot") << "PC1\\.SQL" << false;
    QTest::addRow("instance without host") << "\\SQLEXPRESS" << false;
    QTest::addRow("backslash without instance") << "PC1\\" << false;
    QTest::addRow("second backslash") << "PC1\\A\\B" << false;
    QTest::addRow("non-ASCII letter") << "PÇ1" << false;
    QTest::addRow("colon of a heading") << "Servers:" << false;

    // A port takes one to five ASCII digits and must come after any instance.
    QTest::addRow("port of 1 digit") << "PC1,1" << true;
    QTest::addRow("port of 5 digits") << "PC1\\SQL,14330" << true;
    QTest::addRow("port of 6 digits") << "PC1,143300" << false;
    QTest::addRow("port of letters") << "PC1,abc" << false;
    QTest::addRow("port in non-ASCII digits") << "PC1,١٤٣٣" << false;
    QTest::addRow("port before instance") << "PC1,1433\\SQL" << false;

    QTest::addRow("blank inside host") << "PC 1" << false;
    QTest::addRow("blank inside instance") << "PC1\\SQL EXPRESS" << false;
    QTest::addRow("blanks around") << "  PC1\t " << true;
    // The bare pattern refuses this text, but the candidate check accepts it, so blanks are
    // trimmed before matching.
    QTest::addRow("name followed by a newline") << "PC1\n" << true;
    // The final ; is removed after the trim, so the newline it laid bare stays and makes the name
    // invalid.
    QTest::addRow("newline laid bare by a final ;") << "PC1\n;" << false;
    QTest::addRow("blank laid bare by a final ;") << "PC1 ;" << false;

    QTest::addRow("trailing ;") << "PC1;" << true;
    QTest::addRow("trailing , after port") << "PC1,1433," << true;
    // Any number of ; and , are stripped from both ends together.
    QTest::addRow("separators at both ends") << ";,PC1;;," << true;
    QTest::addRow("only separators") << ";,;" << false;

    // Header words are refused in any case and with a trailing ;, but only when they form the
    // whole name.
    QTest::addRow("header word server") << "server" << false;
    QTest::addRow("header word Servers") << "Servers" << false;
    QTest::addRow("header word SERVEUR") << "SERVEUR" << false;
    QTest::addRow("header word serveurs with ;") << "serveurs;" << false;
    QTest::addRow("header word as part of a name") << "servers2" << true;

    QTest::addRow("empty") << "" << false;
    // A null QString is refused just like an empty one.
    QTest::addRow("absent") << QString() << false;
    QTest::addRow("blank") << " \t\n" << false;
}

void TestInstances::candidate() {
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QCOMPARE(database::_is_sql_instance_candidate(value), accepted);
}

void TestInstances::registry_names_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("value_names");
    QTest::addColumn<QStringList>("expected");

    // MSSQLSERVER stands for the default instance and is written as the host alone; any other
    // value name becomes host\name.
    QTest::addRow("default and named instance")
        << "PC1" << QStringList{"MSSQLSERVER", "SQLEXPRESS"} << QStringList{"PC1", "PC1\\SQLEXPRESS"};
    QTest::addRow("default instance in lower case")
        << "PC1" << QStringList{"mssqlserver"} << QStringList{"PC1"};
    // The first key read is the 64-bit view: its spelling stays.
    QTest::addRow("same instance in both views, other case")
        << "PC1" << QStringList{"SQLExpress", "MSSQLSERVER", "sqlexpress", "MSSqlServer"}
        << QStringList{"PC1\\SQLExpress", "PC1"};
    // Nothing is sorted here; sorting happens in the merge.
    QTest::addRow("registry order kept")
        << "PC1" << QStringList{"ZED", "ALPHA"} << QStringList{"PC1\\ZED", "PC1\\ALPHA"};
    // A name that repeats after trimming is dropped, and the first one is kept.
    QTest::addRow("value names trimmed, blank ones skipped")
        << "PC1" << QStringList{"", "  SQL2019 ", "   ", "SQL2019"} << QStringList{"PC1\\SQL2019"};
    QTest::addRow("host trimmed") << " PC1\t" << QStringList{"MSSQLSERVER", "A"}
                                  << QStringList{"PC1", "PC1\\A"};
    // A blank host gives an empty list, whatever value names are given.
    QTest::addRow("blank host") << "  " << QStringList{"MSSQLSERVER", "SQLEXPRESS"} << QStringList{};
    QTest::addRow("no values") << "PC1" << QStringList{} << QStringList{};
}

void TestInstances::registry_names() {
    QFETCH(QString, host);
    QFETCH(QStringList, value_names);
    QFETCH(QStringList, expected);
    QCOMPARE(database::_registry_instance_names(host, value_names), expected);
}

void TestInstances::merge_data() {
    QTest::addColumn<QStringList>("registry");
    QTest::addColumn<QStringList>("sqlcmd");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("sorted regardless of case")
        << QStringList{} << QStringList{"gamma", "Beta", "alpha"} << QStringList{"alpha", "Beta", "gamma"};
    // Folding gives lower case, in which "_" comes before the letters (in upper case it comes after).
    QTest::addRow("sorted by folded forms")
        << QStringList{"PCB"} << QStringList{"PC_A", "pc-c"} << QStringList{"pc-c", "PC_A", "PCB"};
    // Duplicates are found without regard to case; the registry's spelling is kept and sqlcmd's
    // copy is dropped.
    QTest::addRow("registry spelling wins")
        << QStringList{"PC1\\SQLEXPRESS"} << QStringList{"pc1\\sqlexpress", "PC2"}
        << QStringList{"PC1\\SQLEXPRESS", "PC2"};
    // Among sqlcmd's own duplicates, the first one seen is kept.
    QTest::addRow("first sqlcmd spelling wins")
        << QStringList{} << QStringList{"Pc3", "PC3", "pc3"} << QStringList{"Pc3"};
    QTest::addRow("names trimmed") << QStringList{"  PC1 "} << QStringList{"\tpc1", " PC2\n"}
                                   << QStringList{"PC1", "PC2"};
    // Registry names go through the same candidate check as sqlcmd's.
    QTest::addRow("non-candidates dropped")
        << QStringList{"PC 1"} << QStringList{"Servers", "PC1\\A\\B", "PC2"} << QStringList{"PC2"};
    // Names are ASCII only: one with "ß" never gets as far as the case-folded comparison.
    QTest::addRow("name with sharp s is not a server name")
        << QStringList{"STRAßE"} << QStringList{"strasse", "STRASSE"} << QStringList{"strasse"};
    // The candidate check ignores the final ;, but the merged list keeps the text as given, so
    // PC1; stays apart from PC1 and sorts after it.
    QTest::addRow("trailing ; keeps a name of its own")
        << QStringList{} << QStringList{"PC1;", "PC1"} << QStringList{"PC1", "PC1;"};
    QTest::addRow("registry only") << QStringList{"PC1", "PC1\\B"} << QStringList{}
                                   << QStringList{"PC1", "PC1\\B"};
    QTest::addRow("neither") << QStringList{} << QStringList{} << QStringList{};
}

void TestInstances::merge() {
    QFETCH(QStringList, registry);
    QFETCH(QStringList, sqlcmd);
    QFETCH(QStringList, expected);
    QCOMPARE(database::_merge_instance_names(registry, sqlcmd), expected);
}

QTEST_GUILESS_MAIN(TestInstances)
#include "test_instances.moc"
