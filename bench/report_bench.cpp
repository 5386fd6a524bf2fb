// Writes duplicate reports of growing size and prints the time and peak memory of each.
//   bench_report                 1,000, 10,000 and 100,000 rows, each in a fresh process
//   bench_report ROWS            one report of ROWS rows, in this process
//   bench_report --sample FILE   a small realistic report, for looking at the page
#include "app/records.h"
#include "app/startup.h"
#include "report/duplicate_report.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {

// Peak resident memory of this process so far, in MiB; -1 where unknown.
double peak_memory_mib() {
#if defined(Q_OS_UNIX)
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return usage.ru_maxrss / 1024.0; // kilobytes on Linux
#endif
    return -1;
}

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

// Groups of two and three rows, alternately, with the texts a Sage ledger holds.
QList<app::DuplicateRecord> make_records(int rows) {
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

void write(const QList<app::DuplicateRecord>& records, const QString& path) {
    report::create_pdf_report(
        records, path, QStringLiteral("SOCIETE_DEMO"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
        QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), QStringLiteral("ACH — Achats, HA — Achats divers"),
        {QStringLiteral("date"), QStringLiteral("ct_num"), QStringLiteral("ec_montant")});
}

int run_one(int rows) {
    QTemporaryDir folder;
    const double before = peak_memory_mib();
    const QList<app::DuplicateRecord> records = make_records(rows);
    const double with_rows = peak_memory_mib();
    const QString path = folder.filePath(QStringLiteral("report.pdf"));
    QElapsedTimer timer;
    timer.start();
    write(records, path);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf(
        "%8d rows  %8.3f s  %7.1f µs/row  peak %7.1f MiB (rows in memory %6.1f MiB, start %5.1f MiB)  "
        "file %7.1f MiB\n",
        rows, seconds, seconds * 1e6 / rows, peak_memory_mib(), with_rows - before, before,
        QFileInfo(path).size() / 1048576.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    app::components().pdf = true;
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--sample")) {
        write(make_records(30), arguments[1]);
        return 0;
    }
    if (arguments.size() == 1)
        return run_one(arguments[0].toInt());
    for (const int rows : {1000, 10000, 100000}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(application.applicationFilePath(), {QString::number(rows)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
