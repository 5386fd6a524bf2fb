// The demonstration's sample ledger (tests/fixtures/demo, what scripts/demo serves) through the
// whole window, with Windows authentication as the demonstration uses it: the year holds the
// duplicates it was made with, and nothing more.
#include "app/errors.h"
#include "app/startup.h"
#include "database/odbc.h"
#include "tests/mainwindow/test_end_to_end_session.h"
#include "tests/report/pdf_inspect.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

// The login name and password put in place of the @USER@ and @PASSWORD@ placeholders of the
// fixture scripts, and later handed to set_windows_login, so the Windows-authenticated session
// logs in as the account those scripts created.
const QString DEMO_USER = QStringLiteral("QUELM_DEMO");
const QString DEMO_PASSWORD = QStringLiteral("Demo-2025");

} // namespace

class TestEndToEndDemo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void year_of_the_sample_ledger();
};

// Loads the demo fixtures before the single test slot runs; if anything fails here (no Standin, an
// unreadable file, a statement that throws), QtTest skips year_of_the_sample_ledger.
void TestEndToEndDemo::initTestCase() {
    app::detect_components();
    const support::Standin* standin = support::Standin::instance();
    QVERIFY2(standin, qPrintable(support::Standin::why_unavailable()));
    database::Connection connection =
        database::Connection::open(standin->psql_connection_string(QLatin1String(support::SAGE_DATABASE)), 8);
    database::Statement statement = connection.statement();
    // The two scripts run in this order, through one statement object on one connection.
    for (const char* name : {"demo_schema.sql", "ledger.sql"}) {
        QFile file(QStringLiteral(QUELM_FIXTURES_DIR "/demo/") + QLatin1String(name));
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.errorString()));
        // Every non-blank line that is not a "--" comment must be a whole statement ending in ";".
        // A statement spread over several lines therefore fails the QVERIFY2 below instead of
        // being sent in pieces.
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            QString sql = line.trimmed();
            if (sql.isEmpty() || sql.startsWith(QLatin1String("--")))
                continue;
            QVERIFY2(sql.endsWith(u';'), qPrintable(sql));
            // The trailing ";" is cut before execution, so "INSERT …;" is sent as "INSERT …".
            sql.chop(1);
            sql.replace(QLatin1String("@USER@"), DEMO_USER)
                .replace(QLatin1String("@PASSWORD@"), DEMO_PASSWORD);
            try {
                statement.execute(sql);
            } catch (const std::exception& error) {
                // The failing statement and app::error_text of the exception make up the failure
                // message.
                QFAIL(qPrintable(sql + u'\n' + app::error_text(error)));
            }
        }
    }
}

void TestEndToEndDemo::year_of_the_sample_ledger() {
    session::Session s;
    if (QTest::currentTestFailed())
        return;
    // This is set before open_window so the silent start-up check already logs in with these
    // credentials.
    s.odbc->set_windows_login(DEMO_USER, DEMO_PASSWORD);
    // An empty user leaves the SQL login blank in the settings, which selects Windows
    // authentication.
    s.open_window(QString());
    if (QTest::currentTestFailed())
        return;
    auto& window = *s.window;
    const QList<harness::Message>& messages = s.prompts->messages;
    // With Windows authentication the silent start-up check connects and loads the journals.
    QCOMPARE(window.status_text->text(), QStringLiteral("Connexion SQL active · STANDIN · SAGECOMPTA"));
    QCOMPARE(messages.size(), 0);

    // With an empty password keyClicks types nothing, and test_connection then checks that the
    // field is empty.
    s.test_connection(QString());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(
        messages.last().text,
        QStringLiteral("Connexion réussie.\n\nServeur : STANDIN\nBase : SAGECOMPTA\nJournaux chargés : 6"));
    // No journal was chosen, so the summary and the report both name all journals.
    QCOMPARE(window.journals_summary->text(), QStringLiteral("Tous les journaux"));

    s.type_period(QStringLiteral("01.01.2025"), QStringLiteral("31.12.2025"));
    s.run_check();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(messages.last().title, QStringLiteral("Rapport généré"));
    QCOMPARE(window.status_text->text(),
             QStringLiteral("Contrôle terminé : 13 écriture(s) dans 6 groupe(s)."));
    QCOMPARE(s.reports().size(), 1);

    const QList<pdf_inspect::Page> pages = pdf_inspect::read_words(s.reports().first());
    QCOMPARE(pages.size(), 1);
    const auto line = [&](double top, double height) {
        return pdf_inspect::joined(pdf_inspect::words_between(pages[0], top, height));
    };
    QCOMPARE(line(21, 5), QStringLiteral("Journaux : Tous les journaux"));
    // Every group the ledger was made with, in the order of their keys (day first), and no other.
    QStringList rows;
    // Fourteen bands are read: the thirteen entries and one more that must be empty, which shows
    // there is no extra row. Row r starts at 46 + r·7, so row 2 is at 60. Words 0, 2 and 3 are the
    // date, third party and amount, as in "29.02.2024 P201 F0050 200.00 …". A band with three
    // words or fewer becomes "".
    for (int row = 0; row < 14; ++row) {
        const QList<pdf_inspect::Word> words = pdf_inspect::words_between(pages[0], 46 + row * 7, 7);
        rows.append(words.size() > 3 ? words[0].text + u' ' + words[2].text + u' ' + words[3].text
                                     : QString());
    }
    // The dates sort as text, day first, so 03.06 and 03.11 come before 10.02. FMETRO's three
    // entries form one group, which gives 13 entries in 6 groups.
    QCOMPARE(
        rows,
        QStringList({"03.06.2025 FORANGE 89.90", "03.06.2025 FORANGE 89.90", "03.11.2025 FLOCAUX 1'600.00",
                     "03.11.2025 FLOCAUX 1'600.00", "10.02.2025 FDHL 312.45", "10.02.2025 FDHL 312.45",
                     "14.03.2025 FEDF 1'284.60", "14.03.2025 FEDF 1'284.60", "18.07.2025 FINFOTECH 5'400.00",
                     "18.07.2025 FINFOTECH 5'400.00", "22.09.2025 FMETRO 2'450.00",
                     "22.09.2025 FMETRO 2'450.00", "22.09.2025 FMETRO 2'450.00", ""}));
    QCOMPARE(s.prompts->unexpected, QStringList());
}

QTEST_MAIN(TestEndToEndDemo)
#include "test_end_to_end_demo.moc"
