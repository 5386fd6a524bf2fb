/*
 * Moves settings between the stored configuration document and the main window's fields, and
 * tracks acceptance of the terms of use. Loading reads the db, ui and window sections leniently:
 * lists may be comma-separated text or arrays, and a damaged geometry is ignored. Saving rebuilds
 * the whole document from the fields but copies the conditions record unchanged, so writing
 * settings never drops an acceptance. An acceptance counts only when the stored record matches the
 * current terms version, effective date and this machine's identifier. save_and_apply only starts
 * a connection check, and the settings are written once that check succeeds.
 */
#include "mainwindow/duplicate_control_app.h"

#include "app/config_store.h"
#include "app/constants.h"
#include "mainwindow/document_members.h"
#include "mainwindow/machine_identifier.h"
#include "mainwindow/prompts.h"
#include "widgets/animated_button.h"
#include "widgets/conditions_dialog.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <exception>

namespace mainwindow {

namespace {

using Json = app::SettingsDocument;

// Used when dup_fields is missing, malformed, or holds no known code.
const QStringList DEFAULT_DUPLICATE_FIELDS = {QStringLiteral("date"), QStringLiteral("ct_num"),
                                              QStringLiteral("ec_montant")};

// Splits on commas and drops blank pieces; for example, " a, ,b " gives ["a", "b"].
QStringList split_comma_text(const QString& text) {
    QStringList items;
    for (const QString& item : text.split(QLatin1Char(',')))
        if (!item.trimmed().isEmpty())
            items.append(item.trimmed());
    return items;
}

QStringList trimmed_items(const Json& list) {
    QStringList items;
    for (const Json& item : list)
        if (!_json_text(item).trimmed().isEmpty())
            items.append(_json_text(item).trimmed());
    return items;
}

// Value of one hexadecimal digit in either case, or -1 for any other character.
int hex_digit(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Two digits a byte, white space allowed between bytes only. Qt's own fromHex skips bad digits
// silently, which would restore a geometry from a damaged text.
std::optional<QByteArray> decode_hex(const QString& text) {
    QByteArray bytes;
    int i = 0;
    // Spaces are skipped only before a pair of digits. So "0a 1B" decodes to two bytes, while "0
    // a" or an odd number of digits fails the whole decode.
    while (i < text.size()) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return std::nullopt;
        const int high = hex_digit(text.at(i));
        const int low = hex_digit(text.at(i + 1));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    return bytes;
}

// Builds a JSON array holding the strings in their original order.
Json json_list(const QStringList& items) {
    Json list = Json::array();
    for (const QString& item : items)
        list.push_back(item.toStdString());
    return list;
}

} // namespace

// Accepts either form the ui.journals entry may take; any other type yields no journals.
QStringList DuplicateControlApp::_configured_journals() const {
    const Json raw = _member(config, "ui", "journals");
    if (raw.is_string())
        return split_comma_text(_json_text(raw));
    if (raw.is_array())
        return trimmed_items(raw);
    return {};
}

QStringList DuplicateControlApp::_configured_duplicate_fields() const {
    Json raw = _member(config, "ui", "dup_fields");
    if (raw.is_null())
        return DEFAULT_DUPLICATE_FIELDS;
    // Comma-separated text is turned into an array, so both forms pass through the same filter.
    if (raw.is_string())
        raw = json_list(split_comma_text(_json_text(raw)));
    if (!raw.is_array())
        return DEFAULT_DUPLICATE_FIELDS;
    QStringList codes;
    for (const Json& item : raw) {
        const QString code = _json_text(item).trimmed();
        // Unknown codes are dropped. If none remain, the defaults are returned instead of an empty
        // list.
        if (app::DUPLICATE_FIELD_LABELS.contains(code))
            codes.append(code);
    }
    return codes.isEmpty() ? DEFAULT_DUPLICATE_FIELDS : codes;
}

void DuplicateControlApp::_restore_geometry() {
    const QString geometry = _member_text(config, "window", "geometry");
    if (geometry.isEmpty())
        return;
    // A geometry text that fails strict decoding is skipped, and the window keeps its current
    // geometry.
    const std::optional<QByteArray> bytes = decode_hex(geometry);
    if (bytes)
        restoreGeometry(*bytes);
}

void DuplicateControlApp::_load_config_into_ui() {
    const QString saved_server = _member_text(config, "db", "server").trimmed();
    const QString saved_database = _member_text(config, "db", "database").trimmed();
    // _last_server_value is set first so that _server() agrees with the combo. The combo is filled
    // with its signals blocked, so the change handler does not set the value.
    _last_server_value = saved_server;
    // The saved server and database start as the only listed entries. An empty saved name leaves
    // its list empty.
    _apply_servers({saved_server}, saved_server);
    user_input->setText(_member_text(config, "db", "user"));
    _apply_databases({saved_database}, saved_database);
    date_start_input->setText(_member_text(config, "ui", "date_debut"));
    date_end_input->setText(_member_text(config, "ui", "date_fin"));
    // If either date is blank, both are replaced: the start with "0101" and the end with "3112",
    // each followed by the last two digits of the current year, zero-padded.
    if (date_start_input->text().trimmed().isEmpty() || date_end_input->text().trimmed().isEmpty()) {
        const QString year =
            QStringLiteral("%1").arg(QDate::currentDate().year() % 100, 2, 10, QLatin1Char('0'));
        date_start_input->setText(QStringLiteral("0101") + year);
        date_end_input->setText(QStringLiteral("3112") + year);
    }
    _refresh_journals_summary();
    _refresh_database_badge();
}

app::SettingsDocument DuplicateControlApp::_gather_config() const {
    Json document = Json::object();
    document["db"] = Json::object();
    document["db"]["server"] = _server().toStdString();
    document["db"]["database"] = _database().toStdString();
    document["db"]["user"] = _user().toStdString();
    document["ui"] = Json::object();
    document["ui"]["date_debut"] = date_start_input->text().trimmed().toStdString();
    document["ui"]["date_fin"] = date_end_input->text().trimmed().toStdString();
    // Journals and duplicate fields are always written as arrays, whichever form was read.
    document["ui"]["journals"] = json_list(_selected_journal_codes);
    document["ui"]["dup_fields"] = json_list(_selected_duplicate_fields());
    document["window"] = Json::object();
    // Geometry is stored as hex text, which _restore_geometry decodes on the next start.
    document["window"]["geometry"] = saveGeometry().toHex().toStdString();
    // The conditions record is copied from the current config, since no field of the window holds
    // it.
    document["conditions"] = _conditions_data();
    return document;
}

// Returns the conditions object, or an empty object when config is not an object or the entry is
// missing or of another type.
app::SettingsDocument DuplicateControlApp::_conditions_data() const {
    if (config.is_object()) {
        const auto it = config.find("conditions");
        if (it != config.end() && it->is_object())
            return *it;
    }
    return Json::object();
}

bool DuplicateControlApp::_conditions_are_accepted() const {
    const Json record = _conditions_data();
    const auto text = [&record](const char* key) {
        const auto it = record.find(key);
        return it == record.end() ? QString() : _json_text(*it);
    };
    // Every part must match. A record for another terms version, effective date or machine, or one
    // without an acceptance time, counts as not accepted.
    return text("version") == app::TERMS_VERSION && text("effective_date") == app::TERMS_EFFECTIVE_DATE &&
           text("machine_id") == machine_identifier() && !text("accepted_at").trimmed().isEmpty();
}

void DuplicateControlApp::_refresh_conditions_status() {
    // The label may be absent, in which case there is nothing to update.
    if (!conditions_status_label)
        return;
    if (_conditions_are_accepted()) {
        const Json record = _conditions_data();
        const auto it = record.find("accepted_at");
        conditions_status_label->setText(QStringLiteral("<b>Conditions acceptées</b><br>Version : ") +
                                         app::TERMS_IDENTIFIER +
                                         QStringLiteral("<br>Acceptées localement le : ") +
                                         (it == record.end() ? QString() : _json_text(*it)));
        accept_conditions_button->setText(QStringLiteral("Relire et accepter à nouveau"));
    } else {
        conditions_status_label->setText(
            QStringLiteral("<b>Conditions à accepter</b><br>La version ") + app::TERMS_IDENTIFIER +
            QStringLiteral(" doit être acceptée avant toute utilisation de l’utilitaire."));
        accept_conditions_button->setText(QStringLiteral("Lire et accepter les conditions"));
    }
}

bool DuplicateControlApp::open_conditions_dialog() {
    {
        // The dialog is closed and destroyed before the record is written; rejecting it changes
        // nothing and returns false.
        widgets::ConditionsAcceptanceDialog dialog(this);
        if (prompts().run_dialog(dialog) != QDialog::Accepted)
            return false;
    }
    const Json previous = _conditions_data();
    Json record = Json::object();
    record["version"] = app::TERMS_VERSION.toStdString();
    record["effective_date"] = app::TERMS_EFFECTIVE_DATE.toStdString();
    record["accepted_at"] =
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toStdString();
    record["machine_id"] = machine_identifier().toStdString();
    // The new record replaces any earlier one and is saved immediately, separately from the other
    // settings.
    config["conditions"] = record;
    try {
        app::ConfigStore::save(config);
    } catch (const std::exception& error) {
        // After a failed save, the earlier record is put back in memory, so the acceptance state
        // is what it was before the dialog.
        config["conditions"] = previous;
        prompts().message(this, MessageKind::Critical, QStringLiteral("Conditions d’utilisation"),
                          QStringLiteral("Les conditions ont été acceptées, mais leur enregistrement local a "
                                         "échoué.\n\n") +
                              QString::fromUtf8(error.what()));
        return false;
    }
    _refresh_conditions_status();
    _set_status(QStringLiteral("Conditions d’utilisation acceptées."), QStringLiteral("ok"));
    return true;
}

// Switches to the conditions tab before asking, and returns whether the terms are accepted
// afterwards.
bool DuplicateControlApp::ensure_conditions_accepted() {
    if (_conditions_are_accepted())
        return true;
    tabs->setCurrentWidget(tab_conditions);
    return open_conditions_dialog();
}

void DuplicateControlApp::save_and_apply() {
    if (_sql_busy)
        return;
    // Saving waits for a successful connection check; in "save" mode, _on_sql_finished gathers and
    // writes the settings.
    _start_connection_check(QStringLiteral("save"), false);
}

// With a server and a database, a silent connection check runs. With only a server, the databases
// are loaded silently. With no server, nothing starts.
void DuplicateControlApp::_autoload() {
    if (!_server().isEmpty() && !_database().isEmpty())
        _start_connection_check(QStringLiteral("autoload"), true);
    else if (!_server().isEmpty())
        load_databases(true);
}

} // namespace mainwindow
