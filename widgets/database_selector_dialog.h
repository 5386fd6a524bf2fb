#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;

namespace widgets {

class AnimatedButton;

// Picks exactly one database from the names the caller has loaded. Read selected_database only
// after exec() returned QDialog::Accepted; it is then a non-empty, trimmed name.
class DatabaseSelectorDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString selected_database READ selected_database)

public:
    DatabaseSelectorDialog(QWidget* parent, const QStringList& databases,
                           const QString& selected = QString());

    QString selected_database() const { return _selected_database; }

    QLineEdit* search_input = nullptr;
    QLabel* count_label = nullptr;
    QListWidget* database_list = nullptr;
    AnimatedButton* choose_button = nullptr;

public slots:
    void _apply_filter(const QString& search_text, const QString& preferred = QString());
    void _update_buttons(int _row = -1);
    void _accept_selection();

private:
    QStringList _all_databases;
    QString _selected_database;
};

} // namespace widgets
