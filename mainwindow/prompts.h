#pragma once

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace mainwindow {

enum class MessageKind { Information, Warning, Critical };

// Every modal question the main window asks goes through here, so that a test can watch and
// answer it in place of a person. The defaults show the real boxes and dialogs.
struct Prompts {
    // A message box with one OK button.
    std::function<void(QWidget* parent, MessageKind kind, const QString& title, const QString& text)> message;
    // Runs a dialog made by the window modally and returns its result code.
    std::function<int(QDialog& dialog)> run_dialog;
    // A one-line text prompt: the confirmed text, or nothing when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& label,
                                         const QString& text)>
        text_input;
};

// The prompts in force; tests replace them and put default_prompts() back afterwards.
Prompts& prompts();
Prompts default_prompts();

} // namespace mainwindow
