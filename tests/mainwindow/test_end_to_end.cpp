// The main road of the program, end to end: the window, driven through its widgets, tests the
// connection to the SQL Server stand-in, takes a journal from the chooser, runs the duplicate
// check and hands the written report to the desktop; then a period without duplicates.
#include "app/startup.h"
#include "app/theme.h"
#include "tests/mainwindow/test_end_to_end_session.h"
#include "tests/report/pdf_inspect.h"
#include "widgets/animated_button.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QtTest>

using mainwindow::MessageKind;

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { app::detect_components(); }
    void main_road();
};

void TestEndToEnd::main_road() {
    session::Session s;
    if (QTest::currentTestFailed())
        return;
    s.open_window();
    if (QTest::currentTestFailed())
        return;
    auto& window = *s.window;
    const QList<harness::Message>& messages = s.prompts->messages;
    // Without a password the silent start-up check fails, showing nothing.
    QCOMPARE(window.status_text->text(), QStringLiteral("Connexion SQL impossible."));
    QCOMPARE(messages.size(), 0);

    s.test_connection();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(messages.last().kind, MessageKind::Information);
    QCOMPARE(messages.last().title, QStringLiteral("Connexion SQL"));
    QCOMPARE(
        messages.last().text,
        QStringLiteral("Connexion réussie.\n\nServeur : STANDIN\nBase : SAGECOMPTA\nJournaux chargés : 2"));
    QCOMPARE(window.status_text->text(), QStringLiteral("Connexion SQL active · STANDIN · SAGECOMPTA"));
    QCOMPARE(s.last_activity(),
             QStringLiteral("Connexion SQL active : STANDIN · SAGECOMPTA. Journaux chargés : 2."));

    s.choose_journals({QStringLiteral("ACH")});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(window.journals_summary->text(), QStringLiteral("ACH — Achats"));
    QCOMPARE(window.status_text->text(), QStringLiteral("Sélection des journaux mise à jour."));

    // February 2024 with the default criteria (date, third party, amount). All journals would
    // give two groups; the ACH journal alone holds one of them.
    s.type_period(QStringLiteral("01.02.2024"), QStringLiteral("290224"));
    s.run_check();
    if (QTest::currentTestFailed())
        return;

    const QStringList reports = s.reports();
    QCOMPARE(reports.size(), 1);
    const QString report = reports.first();
    QVERIFY2(QRegularExpression(QStringLiteral("^Doublons_fournisseurs_\\d{8}_\\d{6}\\.pdf$"))
                 .match(QFileInfo(report).fileName())
                 .hasMatch(),
             qPrintable(report));
    QCOMPARE(messages.last().kind, MessageKind::Information);
    QCOMPARE(messages.last().title, QStringLiteral("Rapport généré"));
    QCOMPARE(messages.last().text, QStringLiteral("Contrôle terminé.\n\nÉcritures concernées : 2\n"
                                                  "Groupes de doublons détectés : 1\n\nRapport PDF :\n") +
                                       QDir::toNativeSeparators(report));
    // Handed to the desktop once, after that box.
    QCOMPARE(s.opened.urls, QList<QUrl>{QUrl::fromLocalFile(report)});
    QCOMPARE(s.opened.boxes_shown_before, QList<int>{int(messages.size())});
    QCOMPARE(window.status_text->text(),
             QStringLiteral("Contrôle terminé : 2 écriture(s) dans 1 groupe(s)."));
    QVERIFY(window.status_text->styleSheet().contains(app::SUCCESS));
    QCOMPARE(s.last_activity(), QStringLiteral("Rapport créé : 2 écriture(s) dans 1 groupe(s) détecté(s)."));
    QVERIFY(
        window.activity_log->toPlainText().contains(QStringLiteral(" — Recherche des doublons démarrée.")));
    QVERIFY(window.run_check_button->isEnabled());
    QVERIFY(window.journals_choose_button->isEnabled());

    // The report, read back.
    const QList<pdf_inspect::Page> pages = pdf_inspect::read_words(report);
    QCOMPARE(pages.size(), 1);
    const auto line = [&](double top, double height) {
        return pdf_inspect::joined(pdf_inspect::words_between(pages[0], top, height));
    };
    QCOMPARE(line(16, 5), QStringLiteral("Base : SAGECOMPTA | Période : 01.02.2024 au 29.02.2024"));
    QCOMPARE(line(21, 5), QStringLiteral("Journaux : ACH - Achats"));
    QCOMPARE(line(26, 5), QStringLiteral("Critères de regroupement : Date comptable, Code tiers, Montant"));
    QVERIFY2(line(31, 5).startsWith(QStringLiteral("2 écriture(s) dans 1 groupe(s) détecté(s) - édité le ")),
             qPrintable(line(31, 5)));
    QCOMPARE(line(46, 7), QStringLiteral("29.02.2024 P201 F0050 200.00 ACH FA-200 Loyer"));
    QCOMPARE(line(53, 7), QStringLiteral("29.02.2024 P202 F0050 200.00 ACH FA-200 Loyer"));
    QCOMPARE(line(60, 7), QString());

    // A period without duplicates: said so, and no file.
    s.type_period(QStringLiteral("010424"), QStringLiteral("30.04.2024"));
    s.run_check();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(messages.last().kind, MessageKind::Information);
    QCOMPARE(messages.last().title, QStringLiteral("Résultat du contrôle"));
    QCOMPARE(messages.last().text,
             QStringLiteral("Aucun doublon n’a été détecté pour les critères sélectionnés."));
    QCOMPARE(window.status_text->text(), QStringLiteral("Aucun doublon détecté."));
    QVERIFY(window.status_text->styleSheet().contains(app::SUCCESS));
    QCOMPARE(s.last_activity(), QStringLiteral("Aucun doublon détecté pour les critères sélectionnés."));
    QCOMPARE(s.reports(), reports);
    QCOMPARE(s.opened.urls.size(), 1);

    // Only reading statements reached the server, among them the duplicate search of both checks.
    const QStringList statements = support::traced_statements(s.trace_file());
    QVERIFY(statements.contains(QStringLiteral("SELECT DB_NAME(), @@SERVERNAME")));
    int searches = 0;
    for (const QString& statement : statements) {
        const QString head = statement.trimmed().left(6).toUpper();
        QVERIFY2(head == QLatin1String("SELECT") || head.startsWith(QLatin1String("WITH")),
                 qPrintable(statement));
        if (head.startsWith(QLatin1String("WITH")))
            ++searches;
    }
    QCOMPARE(searches, 2);
    QCOMPARE(s.prompts->unexpected, QStringList());
}

QTEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
