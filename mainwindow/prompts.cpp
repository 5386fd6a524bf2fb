#include "mainwindow/prompts.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace mainwindow {

namespace {

const QChar WORD_JOINER(0x2060);
const QChar ZERO_WIDTH_SPACE(0x200B);

// A path, as the window's messages show one: a drive ("C:\"), two backslashes or a slash at the
// start of a line or after an opening guillemet, up to the end of the line or the closing one.
const QRegularExpression PATH_IN_TEXT(
    QStringLiteral("(?<=^|«[ \\x{a0}\\x{202f}])(?:[A-Za-z]:[\\\\/]|\\\\\\\\|/).*?(?=[ \\x{a0}\\x{202f}]»|$)"),
    QRegularExpression::MultilineOption);

// A message as its box shows it: in each path the spaces are no-break spaces and invisible marks
// are added, so that the label breaks the path only right after a folder separator.
struct ShownText {
    QString text;
    // For each character of `text`: the message's character it shows, or a null one for a mark.
    QString source;

    void append(QChar shown, QChar original) {
        text.append(shown);
        source.append(original);
    }

    // The message's characters behind `length` characters of `text` from `from`.
    QString original(qsizetype from, qsizetype length) const {
        QString kept;
        for (QChar original : QStringView(source).mid(from, length)) {
            if (!original.isNull())
                kept.append(original);
        }
        return kept;
    }

    // The same for a copy Qt made of the characters of `text` from `from`: it has as many
    // characters, some of them already changed back by Qt (line ends, no-break spaces).
    QString original_of_copy(qsizetype from, const QString& copied) const {
        QString kept;
        for (qsizetype i = 0; i < copied.size(); ++i) {
            if (copied.at(i) != text.at(from + i))
                kept.append(copied.at(i));
            else if (!source.at(from + i).isNull())
                kept.append(source.at(from + i));
        }
        return kept;
    }
};

bool _is_windows_separator(QChar c) {
    return c == u'\\' || c == u'/';
}

bool _is_posix_separator(QChar c) {
    return c == u'/';
}

// The drive and the separators after it ("C:\", "\\", "/"): no line ends inside or right after it.
qsizetype _root_length(const QString& path, bool (*is_separator)(QChar)) {
    qsizetype length = path.size() > 1 && path.at(1) == u':' ? 2 : 0;
    while (length < path.size() && is_separator(path.at(length)))
        ++length;
    return length;
}

// Qt breaks a line after any space but a no-break one, and elsewhere where Unicode allows it:
// after the drive's colon or a hyphen, but never after a backslash before a letter. So the path's
// spaces become no-break spaces, a word joiner goes at each other break Qt would take, and a
// zero-width space after each separator that offers none.
void _append_path(ShownText& shown, const QString& path) {
    const bool windows = path.startsWith(QLatin1String("\\\\")) || (path.size() > 1 && path.at(1) == u':');
    bool (*is_separator)(QChar) = windows ? _is_windows_separator : _is_posix_separator;
    const qsizetype root = _root_length(path, is_separator);
    const QString unbroken = QString(path).replace(u' ', QChar::Nbsp);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, unbroken);
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (i > 0) {
            breaks.setPosition(i);
            const bool after_separator =
                i > root && is_separator(path.at(i - 1)) && !is_separator(path.at(i));
            if (after_separator && !breaks.isAtBoundary())
                shown.append(ZERO_WIDTH_SPACE, QChar());
            else if (!after_separator && breaks.isAtBoundary())
                shown.append(WORD_JOINER, QChar());
        }
        shown.append(unbroken.at(i), path.at(i));
    }
}

ShownText _shown_text(const QString& text) {
    ShownText shown;
    qsizetype done = 0;
    QRegularExpressionMatchIterator paths = PATH_IN_TEXT.globalMatch(text);
    while (paths.hasNext()) {
        const QRegularExpressionMatch path = paths.next();
        for (; done < path.capturedStart(); ++done)
            shown.append(text.at(done), text.at(done));
        _append_path(shown, path.captured());
        done = path.capturedEnd();
    }
    for (; done < text.size(); ++done)
        shown.append(text.at(done), text.at(done));
    return shown;
}

// The message box of the default prompts. Its label shows the marks of ShownText, and every copy
// out of the box gets the message's own text back: a pasted path must be the real one. Qt's
// Ctrl+C (of the whole box on Windows, of the label's selection) is mended at once; its other
// copies (X11's selection, the label's context menu in later Qt) when the clipboard reports them,
// which on Windows comes only later, through a message.
class PromptMessageBox : public QMessageBox {
public:
    PromptMessageBox(Icon icon, const QString& title, const QString& text, QWidget* parent)
        : QMessageBox(icon, title, QString(), QMessageBox::Ok, parent), _text(text),
          _shown(_shown_text(text)) {
        setText(_shown.text);
        if (_shown.text == _text)
            return;
        _label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!_label)
            return;
        _label->installEventFilter(this);
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, &PromptMessageBox::_restore_plain);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QMessageBox::keyPressEvent(event);
        if (_label && event->matches(QKeySequence::Copy))
            _restore_plain(QClipboard::Clipboard);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _label && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) && _label->hasSelectedText()) {
            QGuiApplication::clipboard()->setText(
                _shown.original(_label->selectionStart(), _label->selectedText().size()));
            return true;
        }
        return QMessageBox::eventFilter(watched, event);
    }

private:
    // Puts the message's text in place of what the box has just copied: the whole label text
    // inside Qt's copy of the box, or the label's selection.
    void _restore_plain(QClipboard::Mode mode) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString copied = clipboard->text(mode);
        QString plain;
        if (copied.contains(_shown.text))
            plain = QString(copied).replace(_shown.text, _text);
        else if (_label->hasSelectedText() && copied.size() == _label->selectedText().size())
            plain = _shown.original_of_copy(_label->selectionStart(), copied);
        if (!plain.isNull() && plain != copied)
            clipboard->setText(plain, mode);
    }

    const QString _text;
    const ShownText _shown;
    QLabel* _label = nullptr; // only where there are marks to take out
};

QMessageBox::Icon _icon_of(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}
} // namespace

Prompts default_prompts() {
    Prompts defaults;
    defaults.message = [](QWidget* parent, MessageKind kind, const QString& title, const QString& text) {
        PromptMessageBox box(_icon_of(kind), title, text, parent);
        box.exec();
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
