// Fetches a result of 100,000 duplicate rows from the SQL Server stand-in through our ODBC
// layer and through unixODBC's isql, for the same statement, and prints both times.
// Usage: bench_odbc [runs]   (starts and stops a stand-in of its own; needs java and isql)

#include "app/startup.h"
#include "database/connection.h"
#include "database/duplicate_search.h"
#include "tests/support/standin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

// QUELM_SOURCE_DIR is a string literal from the build, joined at compile time to the script's path
// in the source tree.
const QString STANDIN_SCRIPT = QStringLiteral(QUELM_SOURCE_DIR "/scripts/standin");
// The same criteria feed both our fetch and isql_statement, so both clients run the same
// statement.
const QStringList CRITERIA{QStringLiteral("ct_num"), QStringLiteral("ec_montant")};
// These bounds are written again as literals in isql_statement, so a change here must be made
// there too.
const QDateTime START(QDate(2024, 2, 1), QTime(0, 0));
const QDateTime END(QDate(2024, 2, 29), QTime(23, 59, 59));
constexpr qsizetype EXPECTED_ROWS = 100000;

// Runs the script with its output passed straight to this terminal; true only when it ends within
// 180000 ms with a normal exit and code 0.
bool run_script(const QStringList& arguments) {
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(STANDIN_SCRIPT, arguments);
    return script.waitForFinished(180000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

// isql cannot bind parameters: the two period bounds go into the text as literals.
QString isql_statement() {
    QString text = database::_duplicate_search_statement(database::build_group_key_expression(CRITERIA), 0);
    // Each replace takes the first '?' still left, so the start bound must go in before the end
    // bound.
    text.replace(text.indexOf(QLatin1Char('?')), 1, QStringLiteral("'2024-02-01 00:00:00'"));
    text.replace(text.indexOf(QLatin1Char('?')), 1, QStringLiteral("'2024-02-29 23:59:59'"));
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')) + QStringLiteral(";\n");
}

// Processor time of this whole process, every thread included, in milliseconds: 2 s and 500000000
// ns give 2500 ms.
double process_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// User plus system time of every descendant that has ended and been waited for, so both sh and the
// isql it starts are counted once they have exited.
double children_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Per-run times in milliseconds. median takes index size / 2 of a sorted copy, so for an even
// count it is the upper middle value: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 3. Both figures
// need at least one value, which runs >= 1 ensures.
struct Figures {
    std::vector<double> milliseconds;
    double best() const { return *std::min_element(milliseconds.begin(), milliseconds.end()); }
    double median() const {
        std::vector<double> sorted = milliseconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // With no argument there are 5 runs; text that toInt cannot read gives 0, which is raised to
    // 1.
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    app::detect_components();

    QTemporaryDir state;
    if (!state.isValid() || !run_script({QStringLiteral("start"), state.path(), QStringLiteral("--bench")})) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    // Declared after state, so it is destroyed first: the script stops the server on every return
    // below while the folder still exists.
    const auto stop = qScopeGuard([&] { run_script({QStringLiteral("stop"), state.path()}); });
    QString error;
    const std::unique_ptr<support::Standin> standin =
        support::Standin::from_state_folder(state.path(), &error);
    if (!standin) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString connection_string = standin->psql_connection_string(QStringLiteral("BENCHDUPS"));

    // Wall time (the server's work included) and the client's own processor time.
    Figures ours_cpu;
    Figures isql_cpu;
    // Connecting falls inside the timed span. The processor sample is kept even when the row count
    // is wrong, and -1 marks that run as failed.
    const auto run_ours = [&]() -> double {
        const double cpu = process_cpu_ms();
        QElapsedTimer timer;
        timer.start();
        database::Connection connection = database::connect_any({connection_string});
        const QList<app::DuplicateRecord> records =
            database::fetch_duplicate_records(connection, START, END, {}, CRITERIA);
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        ours_cpu.milliseconds.push_back(process_cpu_ms() - cpu);
        return records.size() == EXPECTED_ROWS ? elapsed : -1;
    };

    QFile statement(state.filePath(QStringLiteral("bench.sql")));
    if (!statement.open(QIODevice::WriteOnly) || statement.write(isql_statement().toUtf8()) < 0)
        return 1;
    statement.close();
    // With -c, the word sh becomes $0, so the connection string and file path arrive as $1 and $2
    // and the shell does not parse their contents.
    const QString shell_command = QStringLiteral("isql -k \"$1\" -b -n -d'|' < \"$2\"");
    const auto start_isql = [&](QProcess& isql) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // ODBCSYSINI makes unixODBC read its driver settings from the folder the server state
        // gives.
        environment.insert(QStringLiteral("ODBCSYSINI"), standin->odbc_folder());
        isql.setProcessEnvironment(environment);
        isql.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), shell_command, QStringLiteral("sh"),
                                               connection_string, statement.fileName()});
        return isql.waitForFinished(300000) && isql.exitCode() == 0;
    };
    const auto run_isql = [&]() -> double {
        QProcess isql;
        isql.setStandardOutputFile(QProcess::nullDevice());
        const double cpu = children_cpu_ms();
        QElapsedTimer timer;
        timer.start();
        const bool done = start_isql(isql);
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // waitForFinished has reaped the shell by now, so the children's time includes this run.
        isql_cpu.milliseconds.push_back(children_cpu_ms() - cpu);
        return done ? elapsed : -1;
    };

    // Once each to check the rows and to warm the server up, then the two in turn.
    if (run_ours() < 0) {
        std::fprintf(stderr, "our layer did not fetch %lld rows\n", static_cast<long long>(EXPECTED_ROWS));
        return 1;
    }
    {
        QProcess isql;
        if (!start_isql(isql)) {
            std::fprintf(stderr, "isql failed: %s\n", isql.readAllStandardError().constData());
            return 1;
        }
        // Only fewer lines than rows fail the check; extra lines are accepted.
        const qsizetype lines = isql.readAllStandardOutput().count('\n');
        if (lines < EXPECTED_ROWS) {
            std::fprintf(stderr, "isql printed %lld lines\n", static_cast<long long>(lines));
            return 1;
        }
    }
    // The warm-up samples are dropped so the processor medians cover only the timed runs.
    ours_cpu.milliseconds.clear();
    isql_cpu.milliseconds.clear();
    Figures ours;
    Figures isql_figures;
    // The two clients alternate within each run, and the first failed run of either ends the
    // program with code 1.
    for (int run = 0; run < runs; ++run) {
        ours.milliseconds.push_back(run_ours());
        isql_figures.milliseconds.push_back(run_isql());
        if (ours.milliseconds.back() < 0 || isql_figures.milliseconds.back() < 0)
            return 1;
    }

    std::printf("100000 duplicate rows, connection included, %d runs\n", runs);
    std::printf("our ODBC layer: wall best %.0f ms, median %.0f ms; client CPU median %.0f ms\n", ours.best(),
                ours.median(), ours_cpu.median());
    std::printf("isql          : wall best %.0f ms, median %.0f ms; client CPU median %.0f ms\n",
                isql_figures.best(), isql_figures.median(), isql_cpu.median());
    return 0;
}
