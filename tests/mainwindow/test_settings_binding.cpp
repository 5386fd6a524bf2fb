// The settings document read into the window and gathered back, and the terms of use.
#include "app/config_store.h"
#include "app/constants.h"
#include "app/theme.h"
#include "mainwindow/machine_identifier.h"
#include "tests/mainwindow/window_harness.h"
#include "widgets/animated_button.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using harness::WindowProbe;
using Json = app::SettingsDocument;

// Lets settings documents be used as QTest data columns.
Q_DECLARE_METATYPE(Json)

namespace {

// The current year in two zero-padded digits, for example 2025 gives "25" and 2007 gives "07". The
// default dates are built from it.
QString default_year() {
    return QStringLiteral("%1").arg(QDate::currentDate().year() % 100, 2, 10, QLatin1Char('0'));
}

// Member names are taken in the object's iteration order, so comparing the lists also checks the
// order of the members.
QStringList keys(const Json& object) {
    QStringList names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names << QString::fromStdString(it.key());
    return names;
}

} // namespace

// start, finish, window_with, folder_ and prompts_ come from harness::WindowFixture.
class TestSettingsBinding : public QObject, harness::WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dates_data();
    void dates();
    void configured_journals_data();
    void configured_journals();
    void configured_duplicate_fields_data();
    void configured_duplicate_fields();
    void geometry_data();
    void geometry();
    void geometry_keeps_minimum_size();
    void gather_config_layout();
    void gather_config_drops_and_keeps_members();

    void conditions_data();
    void conditions();
    void terms_declined_at_start_closes_and_stores();
    void acceptance_stored_at_once_with_last_loaded_sections();
    void acceptance_store_failure_keeps_former_record();

    void machine_identifier_data();
    void machine_identifier();
};

void TestSettingsBinding::init() {
    start();
}

void TestSettingsBinding::cleanup() {
    finish();
}

void TestSettingsBinding::dates_data() {
    QTest::addColumn<Json>("start");
    QTest::addColumn<Json>("end");
    QTest::addColumn<QString>("shown_start");
    QTest::addColumn<QString>("shown_end");
    const QString first = QStringLiteral("0101") + default_year();
    const QString last = QStringLiteral("3112") + default_year();
    // Stored dates are shown as they are, with blanks and invalid text kept.
    QTest::addRow("both stored, shown as they are even when invalid")
        << Json("abc") << Json(" 31.12.2025 ") << "abc"
        << " 31.12.2025 ";
    // If either date is missing or blank, both fields show the defaults: 0101yy and 3112yy.
    QTest::addRow("only a start date") << Json("010125") << Json(nullptr) << first << last;
    QTest::addRow("blank end date") << Json("010125") << Json("   ") << first << last;
    QTest::addRow("neither") << Json("") << Json("") << first << last;
    // A number is written out as text, so 10125 stays "10125" with no leading zero added.
    QTest::addRow("a number is converted to text") << Json(10125) << Json("311225") << "10125"
                                                   << "311225";
}

void TestSettingsBinding::dates() {
    QFETCH(Json, start);
    QFETCH(Json, end);
    Json document = harness::accepted_settings();
    // A null value in the row means the member is removed from the document, not stored as null.
    if (start.is_null())
        document["ui"].erase("date_debut");
    else
        document["ui"]["date_debut"] = start;
    if (end.is_null())
        document["ui"].erase("date_fin");
    else
        document["ui"]["date_fin"] = end;
    auto window = window_with(document);
    QTEST(window->date_start_input->text(), "shown_start");
    QTEST(window->date_end_input->text(), "shown_end");
}

void TestSettingsBinding::configured_journals_data() {
    QTest::addColumn<Json>("journals");
    QTest::addColumn<QStringList>("codes");
    // Comma text is split, each piece is trimmed and empty pieces are dropped, which leaves ACH,
    // VTE, BQ1.
    QTest::addRow("comma text of an older version")
        << Json(" ACH, ,VTE,,  BQ1 ,") << QStringList{"ACH", "VTE", "BQ1"};
    // List items are trimmed, blank ones are dropped, repeats are kept, and the number 12 becomes
    // "12".
    QTest::addRow("list trimmed, blanks dropped, repeats kept")
        << Json::parse(R"([" ACH ", "", "  ", "ACH", 12])") << QStringList{"ACH", "ACH", "12"};
    QTest::addRow("missing means all journals") << Json(nullptr) << QStringList{};
    QTest::addRow("another type means all journals") << Json(42) << QStringList{};
    QTest::addRow("an object means all journals") << Json::parse(R"({"a": "ACH"})") << QStringList{};
}

void TestSettingsBinding::configured_journals() {
    QFETCH(Json, journals);
    QFETCH(QStringList, codes);
    Json document = harness::accepted_settings();
    if (journals.is_null())
        document["ui"].erase("journals");
    else
        document["ui"]["journals"] = journals;
    auto window = window_with(document);
    QCOMPARE(window->_configured_journals(), codes);
    QCOMPARE(window->_selected_journal_codes, codes);
    // No journal loaded yet: the summary shows the bare codes.
    QCOMPARE(window->journals_summary->text(), codes.isEmpty() ? QStringLiteral("Tous les journaux")
                                                               : codes.mid(0, 3).join(QStringLiteral(", ")));
}

void TestSettingsBinding::configured_duplicate_fields_data() {
    QTest::addColumn<Json>("fields");
    QTest::addColumn<QStringList>("codes");
    const QStringList defaults{"date", "ct_num", "ec_montant"};
    // Unknown codes are dropped and known ones are trimmed and kept in the given order, repeats
    // included.
    QTest::addRow("known code twice and an unknown one, in order")
        << Json::parse(R"(["ec_devise", "nope", " ec_devise ", "date"])")
        << QStringList{"ec_devise", "ec_devise", "date"};
    // "DATE" does not match "date", so nothing known remains and the default fields apply.
    QTest::addRow("only unknown codes") << Json::parse(R"(["nope", "DATE"])") << defaults;
    QTest::addRow("empty list") << Json::array() << defaults;
    QTest::addRow("empty text") << Json("") << defaults;
    QTest::addRow("comma text") << Json("ec_refpiece, ct_num,,") << QStringList{"ec_refpiece", "ct_num"};
    QTest::addRow("another type") << Json(true) << defaults;
    QTest::addRow("missing") << Json(nullptr) << defaults;
}

void TestSettingsBinding::configured_duplicate_fields() {
    QFETCH(Json, fields);
    QFETCH(QStringList, codes);
    Json document = harness::accepted_settings();
    if (fields.is_null())
        document["ui"].erase("dup_fields");
    else
        document["ui"]["dup_fields"] = fields;
    auto window = window_with(document);
    QCOMPARE(window->_configured_duplicate_fields(), codes);
    // The page ticks exactly the configured codes, in display order.
    QStringList ticked;
    // The ticked list follows the order of DUPLICATE_FIELDS, so it is in display order and each
    // code appears at most once.
    for (const auto& [code, label] : app::DUPLICATE_FIELDS)
        if (codes.contains(code))
            ticked << code;
    QCOMPARE(window->_selected_duplicate_fields(), ticked);
}

void TestSettingsBinding::geometry_data() {
    QTest::addColumn<QString>("transform"); // how the saved hexadecimal text is stored
    QTest::addColumn<bool>("restored");
    QTest::addRow("lower-case hexadecimal") << "" << true;
    QTest::addRow("upper case with blanks between bytes") << "upper-spaced" << true;
    QTest::addRow("odd number of digits") << "odd" << false;
    QTest::addRow("a digit that is not hexadecimal") << "bad-digit" << false;
    QTest::addRow("a blank inside a byte") << "split-byte" << false;
    QTest::addRow("bytes Qt rejects") << "garbage" << false;
}

void TestSettingsBinding::geometry() {
    QFETCH(QString, transform);
    QFETCH(bool, restored);
    QString hex;
    {
        folder_->write_settings(harness::accepted_settings());
        WindowProbe source;
        // 1300×860 is above the minimum size and differs from the default size, so a successful
        // restore shows.
        source.resize(1300, 860);
        hex = QString::fromLatin1(source.saveGeometry().toHex());
    }
    if (transform == QLatin1String("upper-spaced")) {
        QString spaced;
        // Each byte becomes two upper-case digits followed by a space and a tab, and two blanks
        // lead the text.
        for (int i = 0; i < hex.size(); i += 2)
            spaced += hex.mid(i, 2).toUpper() + QStringLiteral(" \t");
        hex = QStringLiteral("  ") + spaced;
    } else if (transform == QLatin1String("odd")) {
        hex.chop(1);
    } else if (transform == QLatin1String("bad-digit")) {
        // Position 10 is the first digit of the sixth byte; "g" is not a hexadecimal digit.
        hex[10] = QLatin1Char('g');
    } else if (transform == QLatin1String("split-byte")) {
        // Inserting at 11 puts a blank between the two digits of the sixth byte.
        hex.insert(11, QLatin1Char(' '));
    } else if (transform == QLatin1String("garbage")) {
        // This is valid hexadecimal, but its bytes are not a geometry Qt accepts.
        hex = QStringLiteral("00ff00ff");
    }
    Json document = harness::accepted_settings();
    document["window"]["geometry"] = hex.toStdString();
    auto window = window_with(document);
    // A geometry that cannot be restored falls back to 1170×790.
    QCOMPARE(window->size(), restored ? QSize(1300, 860) : QSize(1170, 790));
    // The minimum size is 1070×730 whether or not the geometry is restored.
    QCOMPARE(window->minimumSize(), QSize(1070, 730));
}

void TestSettingsBinding::geometry_keeps_minimum_size() {
    QWidget small;
    small.resize(640, 480);
    Json document = harness::accepted_settings();
    // A saved 640×480 geometry must not shrink the window below its minimum size.
    document["window"]["geometry"] = small.saveGeometry().toHex().toStdString();
    auto window = window_with(document);
    QCOMPARE(window->minimumSize(), QSize(1070, 730));
    QVERIFY(window->width() >= 1070 && window->height() >= 730);
}

void TestSettingsBinding::gather_config_layout() {
    Json document = harness::accepted_settings();
    document["db"]["server"] = " SRV\\SAGE ";
    document["db"]["database"] = "COMPTA";
    document["db"]["user"] = " sa ";
    document["ui"]["journals"] = Json::parse(R"(["VTE", "ACH"])");
    document["ui"]["dup_fields"] = Json::parse(R"(["ec_echeance", "date"])");
    auto window = window_with(document);
    window->date_end_input->setText(QStringLiteral(" 311226 "));
    // The password is typed so the test can check that the gathered document leaves it out.
    window->password_input->setText(QStringLiteral("Secret-Passw0rd"));

    const Json gathered = window->_gather_config();
    // The gathered document has exactly these sections in this order, and "db" has no password
    // member.
    QCOMPARE(keys(gathered), (QStringList{"db", "ui", "window", "conditions"}));
    QCOMPARE(keys(gathered["db"]), (QStringList{"server", "database", "user"}));
    QCOMPARE(keys(gathered["ui"]), (QStringList{"date_debut", "date_fin", "journals", "dup_fields"}));
    QCOMPARE(keys(gathered["window"]), QStringList{"geometry"});
    QCOMPARE(gathered["db"]["server"], "SRV\\SAGE");
    QCOMPARE(gathered["db"]["user"], "sa");
    QCOMPARE(gathered["ui"]["date_fin"], "311226");
    QCOMPARE(gathered["ui"]["journals"], Json::parse(R"(["VTE", "ACH"])"));
    // Duplicate fields are gathered from the ticked boxes in display order, so "date" comes before
    // "ec_echeance".
    QCOMPARE(gathered["ui"]["dup_fields"], Json::parse(R"(["date", "ec_echeance"])"));
    const QString geometry = QString::fromStdString(gathered["window"]["geometry"].get<std::string>());
    QCOMPARE(geometry, QString::fromLatin1(window->saveGeometry().toHex()));
    // The geometry is stored as lower-case hexadecimal of the current saveGeometry().
    QCOMPARE(geometry, geometry.toLower());
    QVERIFY(!QString::fromStdString(gathered.dump()).contains(QStringLiteral("Secret-Passw0rd")));
}

// Unknown members of db, ui and window and unknown top-level sections are dropped. The conditions
// record is copied whole from the loaded config.
void TestSettingsBinding::gather_config_drops_and_keeps_members() {
    Json document = harness::accepted_settings();
    document["db"]["port"] = 1433;
    document["ui"]["theme"] = "dark";
    document["window"]["maximised"] = true;
    document["conditions"]["note"] = "kept";
    document["extra"] = Json::object({{"a", 1}});
    auto window = window_with(document);
    QVERIFY(window->config["db"].contains("port"));

    const Json gathered = window->_gather_config();
    QVERIFY(!gathered["db"].contains("port"));
    QVERIFY(!gathered["ui"].contains("theme"));
    QVERIFY(!gathered["window"].contains("maximised"));
    QVERIFY(!gathered.contains("extra"));
    QCOMPARE(gathered["conditions"], window->config["conditions"]);
    QCOMPARE(gathered["conditions"]["note"], "kept");
}

void TestSettingsBinding::conditions_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<Json>("value");
    QTest::addColumn<bool>("accepted");
    // An empty member name leaves the accepted record as it is.
    QTest::addRow("accepted on this computer") << "" << Json(nullptr) << true;
    QTest::addRow("another version") << "version" << Json("0.9") << false;
    // The version must match exactly: "1.0 " with its trailing blank does not count as accepted.
    QTest::addRow("version with a trailing blank") << "version" << Json("1.0 ") << false;
    QTest::addRow("another effective date") << "effective_date" << Json("01.01.2026") << false;
    QTest::addRow("another computer") << "machine_id" << Json("0123456789abcdef") << false;
    QTest::addRow("blank acceptance time") << "accepted_at" << Json("   ") << false;
    QTest::addRow("missing acceptance time") << "accepted_at" << Json(nullptr) << false;
    // "*" replaces the whole conditions record with a text value.
    QTest::addRow("record held as a text") << "*" << Json("accepted") << false;
}

void TestSettingsBinding::conditions() {
    QFETCH(QString, member);
    QFETCH(Json, value);
    QFETCH(bool, accepted);
    Json document = harness::accepted_settings();
    if (member == QLatin1String("*"))
        document["conditions"] = value;
    else if (!member.isEmpty() && value.is_null())
        document["conditions"].erase(member.toStdString());
    else if (!member.isEmpty())
        document["conditions"][member.toStdString()] = value;
    // When the record is not accepted, the window opens the conditions dialog at start, so a
    // refusal is queued for it.
    if (!accepted)
        prompts_->dialog_answers << harness::decline_terms;
    auto window = window_with(document);

    QCOMPARE(window->_conditions_are_accepted(), accepted);
    const QString label = window->conditions_status_label->text();
    if (accepted) {
        QVERIFY(prompts_->dialogs.isEmpty());
        // The label ends with the stored acceptance time, copied verbatim.
        QCOMPARE(label,
                 QStringLiteral("<b>Conditions acceptées</b><br>Version : 1.0 — 03.07.2026<br>Acceptées "
                                "localement le : ") +
                     QString::fromStdString(document["conditions"]["accepted_at"].get<std::string>()));
        QCOMPARE(window->accept_conditions_button->text(), QStringLiteral("Relire et accepter à nouveau"));
        QCOMPARE(window->tabs->currentWidget(), window->tab_control);
    } else {
        QCOMPARE(prompts_->dialogs, QStringList{"widgets::ConditionsAcceptanceDialog"});
        QCOMPARE(label,
                 QStringLiteral("<b>Conditions à accepter</b><br>La version 1.0 — 03.07.2026 doit être "
                                "acceptée avant toute utilisation de l’utilitaire."));
        QCOMPARE(window->accept_conditions_button->text(), QStringLiteral("Lire et accepter les conditions"));
        QCOMPARE(window->tabs->currentWidget(), window->tab_conditions);
    }
}

void TestSettingsBinding::terms_declined_at_start_closes_and_stores() {
    Json document = app::ConfigStore::defaults();
    document["db"]["server"] = "SRV";
    document["conditions"]["machine_id"] = "another computer";
    // The record is copied before the window exists, to prove a refusal stores it unchanged.
    const Json former_record = document["conditions"];
    prompts_->dialog_answers << harness::decline_terms;
    auto window = window_with(document);
    window->show();

    QCOMPARE(prompts_->dialogs.size(), 1);
    QVERIFY(window->isVisible());
    // The window is still visible right after the refusal and closes later, so the test waits for
    // it to hide.
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(prompts_->messages.isEmpty());
    const Json stored = folder_->stored_settings();
    // The refusal writes the document anyway: the old conditions record, the saved server and the
    // default start date.
    QCOMPARE(stored["conditions"], former_record);
    QCOMPARE(stored["db"]["server"], "SRV");
    QCOMPARE(stored["ui"]["date_debut"], (QStringLiteral("0101") + default_year()).toStdString());
}

void TestSettingsBinding::acceptance_stored_at_once_with_last_loaded_sections() {
    Json document = app::ConfigStore::defaults();
    document["db"]["server"] = "SRV";
    document["db"]["user"] = "lecteur";
    prompts_->dialog_answers << harness::accept_terms;
    auto window = window_with(document);

    // Accepted at start: stored at once, the window stays.
    QCOMPARE(prompts_->dialogs.size(), 1);
    QVERIFY(window->_conditions_are_accepted());
    QCOMPARE(window->status_text->text(), QStringLiteral("Conditions d’utilisation acceptées."));
    Json stored = folder_->stored_settings();
    QCOMPARE(stored["conditions"], window->config["conditions"]);
    QCOMPARE(stored["conditions"]["machine_id"], mainwindow::machine_identifier().toStdString());
    // An acceptance record has exactly these four members in this order.
    QCOMPARE(QStringList(keys(stored["conditions"])),
             (QStringList{"version", "effective_date", "accepted_at", "machine_id"}));
    const QDateTime accepted_at =
        QDateTime::fromString(QString::fromStdString(stored["conditions"]["accepted_at"].get<std::string>()),
                              QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // The acceptance time uses the "dd.MM.yyyy HH:mm:ss" format and must be within a minute of
    // now.
    QVERIFY(qAbs(accepted_at.secsTo(QDateTime::currentDateTime())) < 60);

    // Accepted again from the page after editing a field: the field is not stored with it.
    window->user_input->setText(QStringLiteral("autre"));
    // A status with the "bad" style is set so the test can see it replaced by the success style.
    window->_set_status(QStringLiteral("x"), QStringLiteral("bad"));
    prompts_->dialog_answers << harness::accept_terms;
    window->accept_conditions_button->click();
    QCOMPARE(prompts_->dialogs.size(), 2);
    stored = folder_->stored_settings();
    // Only the loaded sections are written with the acceptance, so the unsaved "autre" never
    // reaches the file.
    QCOMPARE(stored["db"]["user"], "lecteur");
    QCOMPARE(stored["db"]["server"], "SRV");
    QCOMPARE(window->status_text->text(), QStringLiteral("Conditions d’utilisation acceptées."));
    QVERIFY(window->status_text->styleSheet().contains(app::SUCCESS));
    QVERIFY(
        window->conditions_status_label->text().startsWith(QStringLiteral("<b>Conditions acceptées</b>")));

    // Declined from the page: nothing changes.
    const QByteArray before = folder_->stored_bytes();
    prompts_->dialog_answers << harness::decline_terms;
    // open_conditions_dialog returns false on a refusal, and the stored bytes and the acceptance
    // stay as they were.
    QVERIFY(!window->open_conditions_dialog());
    QCOMPARE(folder_->stored_bytes(), before);
    QVERIFY(window->_conditions_are_accepted());
}

void TestSettingsBinding::acceptance_store_failure_keeps_former_record() {
    Json document = app::ConfigStore::defaults();
    document["conditions"]["version"] = "0.9";
    document["conditions"]["extra"] = "former";
    const Json former_record = document["conditions"];
    folder_->write_settings(document);
    // Saving is blocked so that storing the acceptance fails.
    folder_->block_saving();
    prompts_->dialog_answers << harness::accept_terms;
    WindowProbe window;
    window.show();

    QCOMPARE(prompts_->messages.size(), 1);
    const harness::Message& box = prompts_->messages.first();
    QCOMPARE(box.kind, mainwindow::MessageKind::Critical);
    QCOMPARE(box.title, QStringLiteral("Conditions d’utilisation"));
    // The box begins with a fixed sentence. Its length above 80 shows that more text follows the
    // sentence.
    QVERIFY2(box.text.startsWith(QStringLiteral(
                 "Les conditions ont été acceptées, mais leur enregistrement local a échoué.\n\n")) &&
                 box.text.size() > 80,
             qPrintable(box.text));
    // After the failed store, the in-memory record keeps its former members, including "extra".
    QCOMPARE(window.config["conditions"], former_record);
    QVERIFY(
        window.conditions_status_label->text().startsWith(QStringLiteral("<b>Conditions à accepter</b>")));
    QCOMPARE(window.status_text->text(), QStringLiteral("Prêt."));
    // At start a failed store ends the program as a refusal does.
    QTRY_VERIFY(!window.isVisible());
}

void TestSettingsBinding::machine_identifier_data() {
    QTest::addColumn<QList<QByteArray>>("candidates");
    QTest::addColumn<QList<QByteArray>>("same_as");
    // The first non-blank source alone decides the identifier.
    QTest::addRow("first source wins") << QList<QByteArray>{"abc", "def"} << QList<QByteArray>{"abc"};
    QTest::addRow("empty Qt identifier falls back to the next")
        << QList<QByteArray>{"", "0f1e2d\n", "host"} << QList<QByteArray>{"0f1e2d"};
    QTest::addRow("blank sources skipped")
        << QList<QByteArray>{" \n", "\t", "host"} << QList<QByteArray>{"host"};
    // With only blank sources, the result equals the one for no sources at all.
    QTest::addRow("nothing at all") << QList<QByteArray>{"", ""} << QList<QByteArray>{};
}

void TestSettingsBinding::machine_identifier() {
    QFETCH(QList<QByteArray>, candidates);
    QFETCH(QList<QByteArray>, same_as);
    const QString identifier = mainwindow::_machine_identifier_from(candidates);
    // Even with no usable source, the identifier is never empty.
    QVERIFY(!identifier.isEmpty());
    QCOMPARE(identifier, mainwindow::_machine_identifier_from(same_as));
    QVERIFY(identifier != mainwindow::_machine_identifier_from({"another computer"}));
    // The identifier never contains a source's text as it is.
    for (const QByteArray& candidate : candidates)
        if (!candidate.trimmed().isEmpty())
            QVERIFY(!identifier.contains(QString::fromLatin1(candidate.trimmed())));
    QVERIFY(!mainwindow::machine_identifier().isEmpty());
    // The identifier of this computer is the same on every call.
    QCOMPARE(mainwindow::machine_identifier(), mainwindow::machine_identifier());
}

QTEST_MAIN(TestSettingsBinding)
#include "test_settings_binding.moc"
