// A sqlcmd that never ends is given up after its time-out, with all of its output.
#include "database/instances.h"
#include "tests/database/instances_fake_sqlcmd.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

class TestInstancesTimeout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void program_running_past_the_limit();
};

void TestInstancesTimeout::program_running_past_the_limit() {
    support::FakeSqlcmd sqlcmd;
    // The fake prints server names and then runs a 40-second sleep, so list_sql_instances can only
    // return by giving it up; the empty list shows nothing from the timed-out run is kept.
    QVERIFY(sqlcmd.install("Servers:\n    PC1\n", "PC2\n", 0, {}, "exec sleep 40"));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(database::list_sql_instances(), QStringList{});
    const qint64 elapsed = timer.elapsed();
    // At least 11 s shows the time-out was waited for; under 25 s shows the call did not wait out
    // the 40-second sleep.
    QVERIFY2(elapsed >= 11000, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 25000, qPrintable(QString::number(elapsed)));
}

QTEST_GUILESS_MAIN(TestInstancesTimeout)
#include "test_instances_timeout.moc"
