// The frame of the main window: construction, status line, activity log, error boxes, closing.
#include "app/config_store.h"
#include "app/constants.h"
#include "app/theme.h"
#include "tests/mainwindow/window_harness.h"
#include "widgets/busy_dialog.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>
#include <QtTest>

#include <memory>

using mainwindow::MessageKind;

// Receives what the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Each URL handed to open, in the order the presses came.
    QList<QUrl> urls;
public slots:
    // QDesktopServices::setUrlHandler names this slot as "open" and calls it by that name for
    // every URL of the registered scheme.
    void open(const QUrl& url) { urls.append(url); }
};

// Every test runs between the fixture's start() in init and finish() in cleanup, and builds its
// own window with window_with().
class TestWindowShell : public QObject, harness::WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construction_shows_frame_and_ready_status();
    void status_colours_data();
    void status_colours();
    void activity_line_and_log();
    void odbc_error_text_data();
    void odbc_error_text();
    void close_busy_dialog();
    void close_refused_while_busy_data();
    void close_refused_while_busy();
    void close_stores_gathered_settings();
    void close_with_unwritable_settings_only_logs();
    void site_label_opens_website();
};

void TestWindowShell::init() {
    start();
}

void TestWindowShell::cleanup() {
    finish();
}

void TestWindowShell::construction_shows_frame_and_ready_status() {
    auto window = window_with();
    QCOMPARE(window->windowTitle(), app::APP_NAME + QStringLiteral(" — ") + app::APP_SUBTITLE);
    // Minimum and starting sizes are compared exactly, so any change to the window's geometry must
    // be made here too.
    QCOMPARE(window->minimumSize(), QSize(1070, 730));
    QCOMPARE(window->size(), QSize(1170, 790));
    QCOMPARE(window->styleSheet(), app::GLOBAL_STYLE);
    QVERIFY(window->statusBar()->isHidden());

    QStringList titles;
    for (int i = 0; i < window->tabs->count(); ++i)
        titles << window->tabs->tabText(i);
    QCOMPARE(titles, (QStringList{"Contrôle", "Critères de doublon", "Paramètres SQL",
                                  "Conditions d’utilisation", "À propos"}));
    QVERIFY(window->tabs->documentMode());
    // The SQL settings page must stay the third tab, index 2.
    QCOMPARE(window->tabs->widget(2), window->tab_settings);

    QCOMPARE(window->status_text->text(), QStringLiteral("Prêt."));
    // The ready status uses the muted colour, the same one status_colours expects for "neutral".
    QVERIFY(window->status_text->styleSheet().contains(app::MUTED));
    QCOMPARE(window->database_badge->text(), QStringLiteral("Base SQL\nNon sélectionnée"));
    QVERIFY(prompts_->messages.isEmpty());
    QVERIFY(prompts_->dialogs.isEmpty());
}

void TestWindowShell::status_colours_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("colour");
    QTest::addRow("ok") << "ok" << app::SUCCESS;
    QTest::addRow("bad") << "bad" << app::DANGER;
    QTest::addRow("warning") << "warning" << app::WARNING;
    QTest::addRow("neutral") << "neutral" << app::MUTED;
    // The state is matched exactly: "error", "OK" in capitals and the empty string all fall back
    // to the muted colour.
    QTest::addRow("unknown state shown as neutral") << "error" << app::MUTED;
    QTest::addRow("state in another case is unknown") << "OK" << app::MUTED;
    QTest::addRow("empty state") << "" << app::MUTED;
}

void TestWindowShell::status_colours() {
    QFETCH(QString, state);
    QFETCH(QString, colour);
    auto window = window_with();
    window->_set_status(QStringLiteral("Un texte"), state);
    QCOMPARE(window->status_text->text(), QStringLiteral("Un texte"));
    // The whole stylesheet string is compared, so its spacing and the order of its properties
    // matter.
    QCOMPARE(window->status_text->styleSheet(),
             QStringLiteral("color:") + colour + QStringLiteral("; font-size:9pt; font-weight:600;"));
    // The dot beside the text takes the same colour as the text.
    QCOMPARE(window->status_dot->styleSheet(),
             QStringLiteral("QLabel { background:") + colour + QStringLiteral("; border-radius:5px; }"));
}

void TestWindowShell::activity_line_and_log() {
    auto window = window_with();
    // Whole date-times, so that a run across midnight still brackets the stamp.
    const QDateTime before = QDateTime::currentDateTime();
    window->_append_activity(QStringLiteral("Connexion SQL active : S · B. Journaux chargés : 3."));
    window->_append_activity(QStringLiteral("Deuxième ligne"));
    const QDateTime after = QDateTime::currentDateTime();
    // Every whole second from before, cut down to its second, up to after; for example before
    // 23:59:59.700 and after 00:00:00.100 give "23:59:59" and "00:00:00".
    QStringList possible_stamps;
    // Without cutting off the milliseconds, the loop would test 23:59:59.700 and then
    // 00:00:00.700, which is past after, so "00:00:00" would be missed.
    for (QDateTime second = before.addMSecs(-before.time().msec()); second <= after;
         second = second.addSecs(1))
        possible_stamps << second.toString(QStringLiteral("HH:mm:ss"));

    const QStringList lines = window->activity_log->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    // Anchored, so the whole line must be a stamp, an em dash and the text, with nothing before or
    // after.
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d\\d:\\d\\d:\\d\\d) — (.*)")));
    const QRegularExpressionMatch first = pattern.match(lines.at(0));
    QVERIFY2(first.hasMatch(), qPrintable(lines.at(0)));
    QCOMPARE(first.captured(2), QStringLiteral("Connexion SQL active : S · B. Journaux chargés : 3."));
    QVERIFY2(possible_stamps.contains(first.captured(1)),
             qPrintable(first.captured(1) + QStringLiteral(" not in ") + possible_stamps.join(u' ')));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" — Deuxième ligne")));

    // The log holds the text alone, at INFO.
    const QString log = folder_->log_text();
    QVERIFY2(log.contains(QStringLiteral(" | INFO | Connexion SQL active : S · B. Journaux chargés : 3.\n")),
             qPrintable(log));
    // The log line carries the message alone, not the stamp shown in the window.
    QVERIFY(!log.contains(QStringLiteral("INFO | ") + first.captured(1)));
}

void TestWindowShell::odbc_error_text_data() {
    QTest::addColumn<QString>("error");
    // True when the box must show the fixed driver-missing text instead of the error itself.
    QTest::addColumn<bool>("replaced");
    QTest::addRow("IM002 inside the text")
        << "[IM002] [unixODBC][Driver Manager]Data source name not found and no default driver specified"
        << true;
    // The code is found anywhere in the text, not only inside brackets.
    QTest::addRow("IM002 alone anywhere") << "échec : xIM002x" << true;
    QTest::addRow("Data source name not found without code")
        << "[01000] Data source name not found, sorry" << true;
    // The match is case-sensitive, so neither a lower-case code nor a lower-case phrase is
    // replaced.
    QTest::addRow("lower-case im002 left alone") << "[im002] something" << false;
    QTest::addRow("lower-case phrase left alone") << "data source name not found" << false;
    QTest::addRow("other error unchanged") << "[08001] Login timeout expired" << false;
}

void TestWindowShell::odbc_error_text() {
    QFETCH(QString, error);
    QFETCH(bool, replaced);
    auto window = window_with();
    window->_show_odbc_error(QStringLiteral("Test de connexion"), error);
    QCOMPARE(prompts_->messages.size(), 1);
    const harness::Message& box = prompts_->messages.first();
    QCOMPARE(box.kind, MessageKind::Critical);
    QCOMPARE(box.title, QStringLiteral("Test de connexion"));
    const QString driver_missing =
        QStringLiteral("Le pilote Microsoft ODBC Driver 17 ou 18 for SQL Server n’est pas installé.\n\n"
                       "Installez le pilote ODBC Microsoft correspondant, puis relancez le programme.");
    // Any other error is shown word for word under the given title.
    QCOMPARE(box.text, replaced ? driver_missing : error);
}

void TestWindowShell::close_busy_dialog() {
    auto window = window_with();
    // With no busy dialog recorded, the call changes nothing; the same holds at the end, once the
    // pointer has been cleared.
    window->_close_busy_dialog(); // none shown: nothing happens

    auto* dialog = new widgets::BusyDialog(window.get(), QStringLiteral("Titre"), QStringLiteral("Message"));
    dialog->show();
    window->_busy_dialog = dialog;
    // The QPointer turns null once the dialog is deleted; QTRY_VERIFY keeps processing events
    // until that happens or it times out.
    QPointer<widgets::BusyDialog> watched(dialog);
    window->_close_busy_dialog();
    QVERIFY(window->_busy_dialog == nullptr);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QTRY_VERIFY(watched.isNull());
    window->_close_busy_dialog();
}

void TestWindowShell::close_refused_while_busy_data() {
    QTest::addColumn<bool>("sql");
    QTest::addRow("an SQL task runs") << true;
    QTest::addRow("a duplicate check runs") << false;
}

void TestWindowShell::close_refused_while_busy() {
    QFETCH(bool, sql);
    auto window = window_with();
    window->show();
    // With the settings file gone, has_settings below shows that the refused close wrote nothing.
    QFile::remove(folder_->config_file());
    (sql ? window->_sql_busy : window->_operation_busy) = true;

    // close() returns false when the close event is ignored, and the window stays shown.
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QCOMPARE(prompts_->messages.size(), 1);
    QCOMPARE(prompts_->messages.first().kind, MessageKind::Information);
    QCOMPARE(prompts_->messages.first().title, QStringLiteral("Traitement en cours"));
    QCOMPARE(
        prompts_->messages.first().text,
        QStringLiteral("Une opération est encore en cours. Attendez la fin du traitement avant de fermer le "
                       "programme."));
    QVERIFY(!folder_->has_settings());

    (sql ? window->_sql_busy : window->_operation_busy) = false;
    // Once the flag is cleared, the same window closes normally.
    QVERIFY(window->close());
}

void TestWindowShell::close_stores_gathered_settings() {
    auto window = window_with();
    window->show();
    // The padding is there to show that close stores the date trimmed, as "010126".
    window->date_start_input->setText(QStringLiteral("  010126 "));
    window->user_input->setText(QStringLiteral("sa"));
    // Gathered before closing, so it can be compared with what close writes.
    const app::SettingsDocument expected_before = window->_gather_config();

    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    // The stored file starts with the PLAIN1 marker, then JSON indented by two spaces with "db" as
    // its first key.
    QVERIFY(folder_->stored_bytes().startsWith("PLAIN1{\n  \"db\": {"));
    const app::SettingsDocument stored = folder_->stored_settings();
    QCOMPARE(QString::fromStdString(stored.dump(2)), QString::fromStdString(expected_before.dump(2)));
    // Closing also leaves the window's own config equal to what was written.
    QCOMPARE(QString::fromStdString(window->config.dump(2)), QString::fromStdString(stored.dump(2)));
    QCOMPARE(stored["ui"]["date_debut"], "010126");
    QVERIFY(prompts_->messages.isEmpty());
}

void TestWindowShell::close_with_unwritable_settings_only_logs() {
    auto window = window_with();
    window->show();
    const QByteArray before = folder_->stored_bytes();
    // From here the settings can't be written, and the file's earlier bytes must stay as they
    // were.
    folder_->block_saving();

    QVERIFY(window->close());
    QVERIFY(prompts_->messages.isEmpty());
    QCOMPARE(folder_->stored_bytes(), before);
    const QStringList lines = folder_->log_text().split(QLatin1Char('\n'));
    qsizetype at = -1;
    // The loop keeps the last matching line, so at points to the latest such error.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).endsWith(
                QStringLiteral(" | ERROR | Impossible d’enregistrer la configuration à la fermeture.")))
            at = i;
    QVERIFY2(at >= 0, qPrintable(folder_->log_text()));
    // The details must sit on the very next line, and it must not be blank.
    QVERIFY2(at + 1 < lines.size() && !lines.at(at + 1).trimmed().isEmpty(), "the error's details follow");
    // The kind of error as it is written in C++, then its text naming the file in the way.
    QVERIFY2(lines.at(at + 1).startsWith(QStringLiteral("std::runtime_error: ")) &&
                 lines.at(at + 1).contains(QStringLiteral("config_doublons.tmp")),
             qPrintable(lines.at(at + 1)));
}

void TestWindowShell::site_label_opens_website() {
    UrlRecorder recorder;
    // The handler is registered for the scheme of the site's URL, so a click hands the URL to the
    // recorder instead of opening a browser.
    const QString scheme = QUrl(app::WEBSITE_URL).scheme();
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    auto window = window_with();
    window->show();
    QLabel* site = nullptr;
    // The site label is found by its text and its pointing-hand cursor; if several match, the last
    // one wins.
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->text() == app::WEBSITE_HOST && label->cursor().shape() == Qt::PointingHandCursor)
            site = label;
    QVERIFY(site);
    QTest::mousePress(site, Qt::LeftButton);
    // A right-button press opens the site as well, hence two identical URLs are expected.
    QTest::mousePress(site, Qt::RightButton);
    // The handler is removed before the comparison, so a failing QCOMPARE does not leave it
    // registered for the tests that follow.
    QDesktopServices::unsetUrlHandler(scheme);
    QCOMPARE(recorder.urls, (QList<QUrl>{QUrl(app::WEBSITE_URL), QUrl(app::WEBSITE_URL)}));
}

// Creates the application object and runs every private slot, with its rows, between init and
// cleanup.
QTEST_MAIN(TestWindowShell)
#include "test_window_shell.moc"
