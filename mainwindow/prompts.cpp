#include "mainwindow/prompts.h"

#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace mainwindow {

Prompts default_prompts() {
    Prompts defaults;
    defaults.message = [](QWidget* parent, MessageKind kind, const QString& title, const QString& text) {
        switch (kind) {
        case MessageKind::Information:
            QMessageBox::information(parent, title, text);
            break;
        case MessageKind::Warning:
            QMessageBox::warning(parent, title, text);
            break;
        case MessageKind::Critical:
            QMessageBox::critical(parent, title, text);
            break;
        }
    };
    defaults.run_dialog = [](QDialog& dialog) { return dialog.exec(); };
    defaults.text_input = [](QWidget* parent, const QString& title, const QString& label,
                             const QString& text) -> std::optional<QString> {
        bool confirmed = false;
        const QString typed =
            QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &confirmed);
        if (!confirmed)
            return std::nullopt;
        return typed;
    };
    return defaults;
}

Prompts& prompts() {
    static Prompts current = default_prompts();
    return current;
}

} // namespace mainwindow
