#pragma once

#include "app/records.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace widgets {

// Picks the journals a duplicate check analyses, or all of them. Read selected_codes only after
// exec() returned QDialog::Accepted; an empty list then means all journals.
class JournalSelectorDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QStringList selected_codes READ selected_codes)

public:
    // An empty `selected_codes` means all journals.
    JournalSelectorDialog(QWidget* parent, const QList<app::Journal>& journals,
                          const QStringList& selected_codes);

    QStringList selected_codes() const { return _selected_codes; }

    QCheckBox* all_checkbox = nullptr;
    QLineEdit* search_input = nullptr;
    QLabel* count_label = nullptr;
    QListWidget* journal_list = nullptr;

public slots:
    void _toggle_all(bool checked);
    void _apply_filter(const QString& search_text);
    void _on_item_changed(QListWidgetItem* item);
    void _capture_visible_checks();
    void _accept_selection();

private:
    QList<app::Journal> _all_journals;
    // Ticks remembered across filtering; may hold codes the list lacks, which are never returned.
    QSet<QString> _selection;
    QStringList _selected_codes;
};

} // namespace widgets
