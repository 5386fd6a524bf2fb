// Writes duplicate reports of 1,000, 10,000 and 100,000 rows and prints, for each, the time of
// the writing, the peak memory of the whole process (the rows included) and the file size.
//   bench_report                 the three sizes, each in a child process of its own
//   bench_report --peer SCRIPT   the same, and a reportlab script drawing the same page, run on
//                                the same rows with /usr/bin/python3 (SCRIPT ROWS OUT.pdf; it
//                                prints "seconds=S"), with the ratios
//   bench_report ROWS OUT        one report of ROWS rows, in this process; prints seconds=S
//   bench_report --sample FILE   a small report with the texts of a real ledger, for looking at the page
// The first two measure their children's peak memory, which only a Unix system gives here.
#include "app/records.h"
#include "app/startup.h"
#include "report/duplicate_report.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

#if defined(Q_OS_UNIX)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

const char* const SUPPLIERS[] = {"F0012", "FOURN-ALPHA", "F-BUREAU-SA", "F9087", "FLOGISTIQUE", "F0450"};
const char* const JOURNALS[] = {"ACH", "ACHAT-EUR", "HA", "AC2"};
const char* const REFERENCES[] = {
    "Facture fournitures de bureau – mars",
    "Entretien véhicules atelier Nord, contrat n° 2024-118",
    "Location matériel chantier “Les Érables”",
    "Honoraires conseil juridique",
    "Électricité site de Lausanne — période 01/2024 à 03/2024, relevé compteur principal et annexe",
    "Transport marchandises Genève → Zürich",
};

// For --sample: groups of two and three rows, alternately, with the texts a Sage ledger holds.
QList<app::DuplicateRecord> sample_records(int rows) {
    QList<app::DuplicateRecord> records;
    records.reserve(rows);
    const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
    int group = 0;
    while (records.size() < rows) {
        const int size = group % 2 == 0 ? 2 : 3;
        const QString supplier = QString::fromLatin1(SUPPLIERS[group % 6]);
        const QDateTime date = first.addDays(group % 360);
        const QString amount = QStringLiteral("%1.%2")
                                   .arg(100 + (group * 7919) % 250000)
                                   .arg(group % 100, 2, 10, QLatin1Char('0'));
        const QString key = QStringLiteral("10:%1|%2:%3|%4:%5")
                                .arg(date.toString(QStringLiteral("dd/MM/yyyy")))
                                .arg(supplier.size())
                                .arg(supplier)
                                .arg(amount.size() + 2)
                                .arg(amount + QStringLiteral("00"));
        for (int i = 0; i < size && records.size() < rows; ++i) {
            app::DuplicateRecord record;
            record.RealDate = app::SqlValue::from_date_time(date);
            record.EC_Piece = app::SqlValue::from_text(QStringLiteral("PC%1").arg(100000 + records.size()));
            record.CT_Num = app::SqlValue::from_text(supplier);
            record.EC_Montant = app::SqlValue::from_decimal(amount + QStringLiteral("0000"));
            record.JO_Num = app::SqlValue::from_text(QString::fromLatin1(JOURNALS[(group + i) % 4]));
            record.EC_RefPiece = app::SqlValue::from_text(
                QStringLiteral("FA-%1/%2").arg(2024).arg(group, 6, 10, QLatin1Char('0')));
            record.EC_Devise = app::SqlValue::from_integer(0);
            record.EC_Reference =
                i == 2 ? app::SqlValue::absent()
                       : app::SqlValue::from_text(QString::fromUtf8(REFERENCES[(group + i) % 6]));
            record.EC_Echeance = app::SqlValue::from_date_time(date.addDays(30));
            record.GroupKey = app::SqlValue::from_text(key);
            records.append(record);
        }
        ++group;
    }
    return records;
}

// The peer's rows: two to a group, a group's date, supplier, amount and invoice number alike.
QList<app::DuplicateRecord> make_records(int rows) {
    QList<app::DuplicateRecord> records;
    records.reserve(rows);
    const QDate first(2024, 1, 1);
    for (int i = 0; i < rows; ++i) {
        const int g = i / 2;
        const QDateTime date(first.addDays(g % 365), QTime(0, 0));
        const int cents = 100050 + g % 100000; // (g mod 100000) / 100 + 1000.5
        app::DuplicateRecord record;
        record.RealDate = app::SqlValue::from_date_time(date);
        record.EC_Piece = app::SqlValue::from_text(QStringLiteral("P%1").arg(i, 8, 10, QLatin1Char('0')));
        record.CT_Num =
            app::SqlValue::from_text(QStringLiteral("F%1").arg(g % 5000, 5, 10, QLatin1Char('0')));
        record.EC_Montant = app::SqlValue::from_decimal(
            QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')));
        record.JO_Num = app::SqlValue::from_text(QStringLiteral("ACH"));
        record.EC_RefPiece =
            app::SqlValue::from_text(QStringLiteral("FA-%1").arg(g, 10, 10, QLatin1Char('0')));
        record.EC_Devise = app::SqlValue::from_integer(0);
        record.EC_Reference = app::SqlValue::from_text(QStringLiteral("Référence fournisseur %1").arg(g));
        record.EC_Echeance = app::SqlValue::from_date_time(date.addDays(30));
        record.GroupKey = app::SqlValue::from_text(QStringLiteral("%1").arg(g, 12, 10, QLatin1Char('0')));
        records.append(record);
    }
    return records;
}

// The peer's header: database TEST, all journals.
void write(const QList<app::DuplicateRecord>& records, const QString& path,
           const QString& database = u"TEST"_qs, const QString& journals = u"Tous les journaux"_qs) {
    report::create_pdf_report(
        records, path, database, QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
        QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), journals,
        {QStringLiteral("date"), QStringLiteral("ct_num"), QStringLiteral("ec_montant")});
}

// In the child: the rows are made first, so that the peak memory holds them, then timed.
int run_one(int rows, const QString& path) {
    const QList<app::DuplicateRecord> records = make_records(rows);
#if defined(Q_OS_UNIX)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows_peak=%.1f\n", usage.ru_maxrss / 1024.0);
#endif
    QElapsedTimer timer;
    timer.start();
    write(records, path);
    std::printf("seconds=%.3f\n", timer.nsecsElapsed() / 1e9);
    return 0;
}

struct Figures {
    double seconds = -1; // the writing, as the program timed itself
    double peak_mib = -1;
    double file_mib = -1;
    double rows_peak_mib = -1; // the process's peak once the rows were made, before the writing
};

// Runs a program, waits for it and returns its own timing, its peak resident memory and the size
// of the file it wrote; nothing when it failed.
std::optional<Figures> measure(const QString& program, const QStringList& arguments, const QString& output) {
#if defined(Q_OS_UNIX)
    QList<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        encoded.append(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (spawned != 0) {
        close(pipe_ends[0]);
        return std::nullopt;
    }
    QByteArray printed;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, n);
    close(pipe_ends[0]);
    // wait4 gives this child's own peak, where RUSAGE_CHILDREN would give the largest so far.
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    Figures figures;
    const auto match =
        QRegularExpression(QStringLiteral("seconds=([0-9.]+)")).match(QString::fromLatin1(printed));
    if (match.hasMatch())
        figures.seconds = match.captured(1).toDouble();
    const auto rows_match =
        QRegularExpression(QStringLiteral("rows_peak=([0-9.]+)")).match(QString::fromLatin1(printed));
    if (rows_match.hasMatch())
        figures.rows_peak_mib = rows_match.captured(1).toDouble();
    figures.peak_mib = usage.ru_maxrss / 1024.0; // kilobytes on Linux
    figures.file_mib = QFileInfo(output).size() / 1048576.0;
    return figures;
#else
    Q_UNUSED(program);
    Q_UNUSED(arguments);
    Q_UNUSED(output);
    return std::nullopt;
#endif
}

const char* const PYTHON = "/usr/bin/python3";

bool peer_usable(const QString& script) {
    if (!QFileInfo::exists(script))
        return false;
    QProcess probe;
    probe.start(QString::fromLatin1(PYTHON), {QStringLiteral("-c"), QStringLiteral("import reportlab")});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

void print_row(const char* who, int rows, const Figures& f) {
    std::printf("%-9s %8d rows  %8.3f s  %7.1f µs/row  peak %7.1f MiB  file %7.2f MiB", who, rows, f.seconds,
                f.seconds * 1e6 / rows, f.peak_mib, f.file_mib);
    if (f.rows_peak_mib >= 0)
        std::printf("  (peak with the rows alone %.1f MiB)", f.rows_peak_mib);
    std::printf("\n");
}

int run_all(const QString& peer_script) {
#if !defined(Q_OS_UNIX)
    std::fprintf(stderr, "bench_report: the three sizes need a Unix system; give ROWS OUT\n");
    return 2;
#endif
    const bool with_peer = !peer_script.isEmpty() && peer_usable(peer_script);
    if (!peer_script.isEmpty() && !with_peer)
        std::printf("peer left out: %s or reportlab for %s missing\n", qPrintable(peer_script), PYTHON);
    std::printf("build type: %s\n", QUELM_BUILD_TYPE);
    QTemporaryDir folder;
    const QString self = QCoreApplication::applicationFilePath();
    for (const int rows : {1000, 10000, 100000}) {
        const QString ours_path = folder.filePath(QStringLiteral("ours-%1.pdf").arg(rows));
        const std::optional<Figures> ours = measure(self, {QString::number(rows), ours_path}, ours_path);
        if (!ours) {
            std::printf("the report of %d rows failed\n", rows);
            return 1;
        }
        print_row("ours", rows, *ours);
        QFile::remove(ours_path);
        if (!with_peer)
            continue;
        const QString peer_path = folder.filePath(QStringLiteral("peer-%1.pdf").arg(rows));
        const std::optional<Figures> peer =
            measure(QString::fromLatin1(PYTHON), {peer_script, QString::number(rows), peer_path}, peer_path);
        if (!peer) {
            std::printf("the peer failed on %d rows\n", rows);
            return 1;
        }
        print_row("reportlab", rows, *peer);
        QFile::remove(peer_path);
        std::printf(
            "ratio     %8d rows  %6.2f× faster   memory %4.2f of the peer's   file %4.2f of the peer's\n",
            rows, peer->seconds / ours->seconds, ours->peak_mib / peer->peak_mib,
            ours->file_mib / peer->file_mib);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    app::components().pdf = true;
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--sample")) {
        write(sample_records(30), arguments[1], QStringLiteral("SOCIETE_DEMO"),
              QStringLiteral("ACH — Achats, HA — Achats divers"));
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--peer"))
        return run_all(arguments[1]);
    if (arguments.size() == 2)
        return run_one(arguments[0].toInt(), arguments[1]);
    if (arguments.isEmpty())
        return run_all(QString());
    std::fprintf(stderr, "usage: bench_report [--peer SCRIPT | ROWS OUT | --sample FILE]\n");
    return 2;
}
