#include "app/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

// The test program run again as a copy of the program that logs: it opens the log and writes
// records as its standard input tells it.
static const QString LOG_CHILD = QStringLiteral("--log-child");

class TestLog : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { app::close_log(); }
    void record_format_data();
    void record_format();
    void appends_across_runs_in_utf8();
    void error_details_follow_the_record();
    void two_copies_keep_each_others_records_data();
    void two_copies_keep_each_others_records();
    void unwritable_log_is_dropped();
    void unopenable_log_fails();
};

void TestLog::record_format_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("expected");
    QTest::addRow("milliseconds padded to three digits")
        << QDateTime(QDate(2026, 7, 3), QTime(14, 5, 9, 42)) << int(app::LogLevel::Warning)
        << QStringLiteral("2026-07-03 14:05:09,042 | WARNING | message");
    QTest::addRow("single-digit milliseconds")
        << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 9)) << int(app::LogLevel::Info)
        << QStringLiteral("2026-01-02 03:04:05,009 | INFO | message");
    QTest::addRow("error level") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999))
                                 << int(app::LogLevel::Error)
                                 << QStringLiteral("2026-12-31 23:59:59,999 | ERROR | message");
}

void TestLog::record_format() {
    QFETCH(QDateTime, when);
    QFETCH(int, level);
    QFETCH(QString, expected);
    const QString record = app::_format_log_record(when, app::LogLevel(level), QStringLiteral("message"));
    QCOMPARE(record, expected);
    QCOMPARE(record.indexOf(QStringLiteral(" | ")), 23);
}

static QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records end as the platform's text files do: CR LF on Windows, LF elsewhere.
#ifdef Q_OS_WIN
static const QByteArray LINE_END = QByteArrayLiteral("\r\n");
#else
static const QByteArray LINE_END = QByteArrayLiteral("\n");
#endif

static QList<QByteArray> lines_of(const QByteArray& content) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype end; (end = content.indexOf(LINE_END, start)) >= 0; start = end + LINE_END.size())
        lines.append(content.sliced(start, end - start));
    lines.append(content.sliced(start));
    return lines;
}

void TestLog::appends_across_runs_in_utf8() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("revo_verozivu.log"));
    app::open_log(path);
    QVERIFY(QFile::exists(path));
    QCOMPARE(read_all(path), QByteArray()); // created empty
    app::log_info(QStringLiteral("Connexion réussie · base Société"));
    app::close_log();

    app::open_log(path);
    app::log_warning(QStringLiteral("second run"));
    const QList<QByteArray> lines = lines_of(read_all(path));
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith(" | INFO | Connexion r\xc3\xa9ussie \xc2\xb7 base Soci\xc3\xa9t\xc3\xa9"));
    QVERIFY(lines.at(1).endsWith(" | WARNING | second run"));
    QVERIFY(!read_all(path).startsWith("\xef\xbb\xbf"));
    // Windows keeps an open file from being removed with its folder.
    app::close_log();
}

void TestLog::error_details_follow_the_record() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log"));
    app::open_log(path);
    app::log_error(QStringLiteral("Settings not stored"), QStringLiteral("first detail\nsecond detail"));
    const QList<QByteArray> lines = lines_of(read_all(path));
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).endsWith(" | ERROR | Settings not stored"));
    QCOMPARE(lines.at(1), QByteArray("first detail"));
    QCOMPARE(lines.at(2), QByteArray("second detail"));
    QCOMPARE(lines.at(3), QByteArray());
    app::close_log();
}

void TestLog::two_copies_keep_each_others_records_data() {
    // Steps in order: a copy ("A" or "B") opens the log, or writes its record of that number.
    QTest::addColumn<QStringList>("steps");
    QTest::addRow("the second copy starts after the first wrote a record")
        << QStringList{"A open", "A 1", "B open", "A 2", "B 1", "A 3", "B 2"};
    QTest::addRow("both copies open the log, then take turns")
        << QStringList{"A open", "B open", "A 1", "B 1", "A 2", "B 2", "A 3", "B 3"};
    QTest::addRow("the first copy writes several records in a row between the second's")
        << QStringList{"B open", "B 1", "A open", "A 1", "A 2", "A 3", "B 2", "A 4", "B 3"};
}

// Two copies of the program started at once (a double launch) append to one log: every record of
// both is there, whole, once.
void TestLog::two_copies_keep_each_others_records() {
    QFETCH(QStringList, steps);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("revo_verozivu.log"));
    // The two copies' records differ in length, so that one written over another shows.
    const auto message = [](const QString& copy, const QString& number) {
        return copy == QLatin1String("A")
                   ? QStringLiteral("copie A · enregistrement %1").arg(number)
                   : QStringLiteral("copie B · enregistrement %1, un peu plus long que ceux de A")
                         .arg(number);
    };

    std::map<QString, std::unique_ptr<QProcess>> copies;
    for (const char* copy : {"A", "B"}) {
        auto process = std::make_unique<QProcess>();
        process->start(QCoreApplication::applicationFilePath(), {LOG_CHILD, path});
        QVERIFY2(process->waitForStarted(30000), qPrintable(process->errorString()));
        copies.emplace(QString::fromLatin1(copy), std::move(process));
    }
    QStringList expected;
    for (const QString& step : steps) {
        const QString copy = step.section(QLatin1Char(' '), 0, 0);
        const QString what = step.section(QLatin1Char(' '), 1);
        QProcess& process = *copies.at(copy);
        const QString command =
            what == QLatin1String("open") ? what : QStringLiteral("write ") + message(copy, what);
        if (what != QLatin1String("open"))
            expected << message(copy, what);
        process.write((command + QLatin1Char('\n')).toUtf8());
        // Each step is done before the next one starts.
        while (!process.canReadLine())
            QVERIFY2(process.waitForReadyRead(30000), qPrintable(step + QStringLiteral(": no answer")));
        QCOMPARE(process.readLine().trimmed(), QByteArray("ok"));
    }
    for (auto& [copy, process] : copies) {
        process->closeWriteChannel();
        QVERIFY(process->waitForFinished(30000));
        QCOMPARE(process->exitCode(), 0);
    }

    const QRegularExpression record(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \| INFO \| (.*)$)"));
    QList<QByteArray> lines = lines_of(read_all(path));
    QCOMPARE(lines.takeLast(), QByteArray()); // after the last line end
    QStringList found;
    for (const QByteArray& line : lines) {
        const QRegularExpressionMatch match = record.match(QString::fromUtf8(line));
        QVERIFY2(match.hasMatch(), line.constData());
        found << match.captured(1);
    }
    QCOMPARE(found, expected);
}

#ifdef Q_OS_LINUX
// The descriptor this process holds open on the file, or -1.
static int descriptor_of(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    const QFileInfoList entries = QDir(QStringLiteral("/proc/self/fd"))
                                      .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (entry.symLinkTarget() == target)
            return entry.fileName().toInt();
    return -1;
}
#endif

// For a moment the disk is full: the records of that moment are lost for good, neither held
// back nor written late, and the log goes on as before once it can be written again.
void TestLog::unwritable_log_is_dropped() {
#ifndef Q_OS_LINUX
    QSKIP("needs /proc/self/fd and /dev/full");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("revo_verozivu.log"));
    app::open_log(path);
    app::log_info(QStringLiteral("before"));
    const int log = descriptor_of(path);
    QVERIFY(log >= 0);
    const int kept = ::dup(log);
    const int full = ::open("/dev/full", O_WRONLY);
    QVERIFY(kept >= 0 && full >= 0);
    QCOMPARE(::dup2(full, log), log);
    ::close(full);
    app::log_info(QStringLiteral("lost"));
    app::log_error(QStringLiteral("also lost"), QStringLiteral("details"));
    QCOMPARE(::dup2(kept, log), log);
    ::close(kept);
    app::log_warning(QStringLiteral("after"));
    app::close_log();

    const QStringList lines = QString::fromUtf8(read_all(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(QStringLiteral(" | INFO | before")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral(" | WARNING | after")), qPrintable(lines.at(1)));
#endif
}

void TestLog::unopenable_log_fails() {
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, app::open_log(dir.filePath(QStringLiteral("missing/log"))));
}

// A copy of the program that logs, for two_copies_keep_each_others_records: "open" opens the log,
// "write <message>" logs the message at INFO; each command is answered "ok" once done.
static int log_child(const QString& path) {
    for (std::string command; std::getline(std::cin, command);) {
        if (!command.empty() && command.back() == '\r')
            command.pop_back();
        if (command == "open")
            app::open_log(path);
        else if (command.rfind("write ", 0) == 0)
            app::log_info(QString::fromStdString(command.substr(6)));
        else
            return 2;
        std::fputs("ok\n", stdout);
        std::fflush(stdout);
    }
    app::close_log();
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == LOG_CHILD)
        return log_child(arguments[2]);
    TestLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_log.moc"
