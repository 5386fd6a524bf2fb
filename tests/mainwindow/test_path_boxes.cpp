// The message boxes that show the report's path, shown for real by the default prompts, as the
// window shows them: their label lays a path out whole or breaks it only right after a folder
// separator, and every copy out of the box gives the text the window passed, unchanged.
#include "jobs/results.h"
#include "tests/mainwindow/window_harness.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The folder names break where Qt would break words: at spaces and hyphens.
const QString LONG_PATH = QStringLiteral(
    "C:\\Users\\Jean-Baptiste Dupont-Martin\\OneDrive - Fiduciaire Dupont & Associés SA\\Téléchargements\\"
    "Doublons_fournisseurs_20261214_190355.pdf");
// One word for Qt after the drive: the box used to show "C:" alone on its line.
const QString SHORT_PATH = QStringLiteral(
    "C:\\Users\\jdupont\\Documents\\Téléchargements\\Doublons_fournisseurs_20261214_190355.pdf");
// Longer than the widest box Qt allows: it must wrap.
const QString DEEP_PATH = QStringLiteral(
    "C:\\Users\\Jean-Baptiste Dupont-Martin\\OneDrive - Fiduciaire Dupont & Associés SA\\Clients\\"
    "Exercice 2026\\Contrôles fournisseurs\\Téléchargements\\Doublons_fournisseurs_20261214_190355.pdf");
// The widest folder comes first: the box is as wide as it, and the drive must stay with it.
const QString WIDE_FOLDER_PATH = QStringLiteral(
    "C:\\Dossiers partagés de la Fiduciaire Dupont & Associés SA - Clients 2026\\Téléchargements\\"
    "Doublons_fournisseurs_20261214_190355.pdf");
#ifndef Q_OS_WIN
// The window shows paths in native form: this one where the program runs on Linux.
const QString LINUX_PATH = QStringLiteral("/home/jean-baptiste/OneDrive - Fiduciaire Dupont & Associés SA/"
                                          "Téléchargements/Doublons_fournisseurs_20261214_190355.pdf");
#endif

// The texts the window composes around the path: the box of a written report, and the critical
// box of a failed check with the report writer's errors.
QString report_written_text(const QString& path) {
    return QStringLiteral(
               "Contrôle terminé.\n\nÉcritures concernées : 12\nGroupes de doublons détectés : 5\n\n"
               "Rapport PDF :\n") +
           path;
}

QString write_error_text(const QString& path) {
    return QStringLiteral("Impossible d’écrire le rapport PDF « %1 » : Accès refusé.").arg(path);
}

QString folder_error_text(const QString& path) {
    return QStringLiteral("Impossible de créer le dossier du rapport « %1 ».").arg(path);
}

// The text as the user reads it: without the characters that take no room, and a no-break space
// read as a space.
QString visible(const QString& text) {
    QString kept;
    for (QChar c : text) {
        if (c.category() != QChar::Other_Format)
            kept.append(c == QChar::Nbsp ? QChar(u' ') : c);
    }
    return kept;
}

// The lines of `label` as it lays its text out at its width, as the user reads them: read from
// the text document the selectable label draws, so that they follow Qt's own choices.
struct LaidOut {
    QStringList lines;
    qreal widest = 0; // the widest line's text, which the label clips past its width
};

LaidOut laid_out(const QLabel& label) {
    LaidOut laid;
    const auto* document = label.findChild<QTextDocument*>();
    for (QTextBlock block = document ? document->begin() : QTextBlock(); block.isValid();
         block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            laid.lines << visible(block.text().mid(line.textStart(), line.textLength()));
            laid.widest = qMax(laid.widest, line.naturalTextWidth());
        }
    }
    return laid;
}

// The places inside `path`, counted in its characters, where one of `lines` ends.
QList<qsizetype> breaks_inside(const QStringList& lines, const QString& path) {
    const qsizetype start = lines.join(QString()).indexOf(path);
    QList<qsizetype> breaks;
    qsizetype end = 0;
    for (const QString& line : lines) {
        end += line.size();
        if (start >= 0 && end > start && end < start + path.size())
            breaks << end - start;
    }
    return breaks;
}

QLabel* text_label(QMessageBox& box) {
    return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
}

// Paints the box, as the screen would, and keeps the picture when asked for.
void paint(QMessageBox& box, const QString& name) {
    const QPixmap picture = box.grab();
    const QString folder = qEnvironmentVariable("QUELM_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

class ReportProbe : public harness::WindowProbe {
public:
    using DuplicateControlApp::_on_report_failed;
    using DuplicateControlApp::_on_report_finished;
};

} // namespace

// Takes what the desktop would open after the report's box.
class UrlSink : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl&) {}
};

class TestPathBoxes : public QObject, harness::WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void path_breaks_after_separators_only_data();
    void path_breaks_after_separators_only();
    void label_copies_give_the_text_data();
    void label_copies_give_the_text();
    void box_copy_gives_the_text_data();
    void box_copy_gives_the_text();

private:
    UrlSink opened_;
    std::unique_ptr<ReportProbe> window_;

    void add_box_rows();
    // Shows the box of the row's outcome through the window and the default prompts, hands it to
    // `read` while it is shown, then closes it. False when no box came.
    bool with_box(const std::function<void(QMessageBox&)>& read);
};

void TestPathBoxes::initTestCase() {
    // As the program does: with it the box's label is selectable.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened_, "open");
}

void TestPathBoxes::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestPathBoxes::init() {
    start();
    folder_->write_settings(harness::accepted_settings());
    window_ = std::make_unique<ReportProbe>();
    window_->autoload_timer->stop();
    window_->show();
    mainwindow::prompts().message = mainwindow::default_prompts().message;
}

void TestPathBoxes::cleanup() {
    window_.reset();
    finish();
}

void TestPathBoxes::add_box_rows() {
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addRow("report written, long path") << false << LONG_PATH << report_written_text(LONG_PATH);
    QTest::addRow("report written, short path") << false << SHORT_PATH << report_written_text(SHORT_PATH);
    QTest::addRow("report written, deep path") << false << DEEP_PATH << report_written_text(DEEP_PATH);
    QTest::addRow("report written, wide first folder")
        << false << WIDE_FOLDER_PATH << report_written_text(WIDE_FOLDER_PATH);
#ifndef Q_OS_WIN
    QTest::addRow("report written, Linux path") << false << LINUX_PATH << report_written_text(LINUX_PATH);
#endif
    QTest::addRow("write error, long path") << true << LONG_PATH << write_error_text(LONG_PATH);
    QTest::addRow("write error, short path") << true << SHORT_PATH << write_error_text(SHORT_PATH);
    QTest::addRow("write error, deep path") << true << DEEP_PATH << write_error_text(DEEP_PATH);
    const QString folder = QStringLiteral("C:\\Users\\Jean-Baptiste Dupont-Martin\\OneDrive - Fiduciaire "
                                          "Dupont & Associés SA\\Téléchargements");
    QTest::addRow("folder not created") << true << folder << folder_error_text(folder);
}

bool TestPathBoxes::with_box(const std::function<void(QMessageBox&)>& read) {
    QFETCH(bool, failed);
    QFETCH(QString, path);
    QFETCH(QString, text);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = true;
        read(*box);
        box->accept();
    });
    QTimer::singleShot(5000, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    if (failed)
        window_->_on_report_failed(text);
    else
        window_->_on_report_finished(jobs::ReportResult{12, 5, path});
    return seen;
}

void TestPathBoxes::path_breaks_after_separators_only_data() {
    add_box_rows();
}

void TestPathBoxes::path_breaks_after_separators_only() {
    QFETCH(QString, path);
    QFETCH(QString, text);
    LaidOut laid;
    int width = 0;
    bool word_wrap = false;
    QVERIFY(with_box([&](QMessageBox& box) {
        QLabel* label = text_label(box);
        QVERIFY(label);
        paint(box, QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_'));
        word_wrap = label->wordWrap();
        width = label->contentsRect().width();
        laid = laid_out(*label);
    }));
    const QStringList& lines = laid.lines;
    const QString shown = lines.join(u'\n');

    // Nothing visible is added or lost: the lines hold the text, broken where the label breaks it.
    QCOMPARE(lines.join(QString()), QString(text).remove(u'\n'));
    // The row is meant to make the box wrap its text, and no line may run past the label's edge.
    QVERIFY(word_wrap);
    QVERIFY2(laid.widest <= width,
             qPrintable(QStringLiteral("a line is cut at %1 pixels:\n").arg(width) + shown));
    const qsizetype root = path.indexOf(path.startsWith(u'/') ? u'/' : u'\\') + 1;
    for (qsizetype at : breaks_inside(lines, path)) {
        QVERIFY2(at > root, qPrintable(QStringLiteral("a line ends with the drive:\n") + shown));
        QVERIFY2(path.at(at - 1) == u'\\' || path.at(at - 1) == u'/',
                 qPrintable(QStringLiteral("the path breaks after \"%1\":\n").arg(path.left(at)) + shown));
    }
}

void TestPathBoxes::label_copies_give_the_text_data() {
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole_text");
    QTest::addColumn<bool>("by_keys");
    QTest::addRow("report written: Ctrl+C on the whole label")
        << false << LONG_PATH << report_written_text(LONG_PATH) << true << true;
    QTest::addRow("report written: Ctrl+C on the path")
        << false << LONG_PATH << report_written_text(LONG_PATH) << false << true;
    QTest::addRow("write error: Ctrl+C on the path")
        << true << LONG_PATH << write_error_text(LONG_PATH) << false << true;
    // As X11's selection does, or the label's context menu in later Qt versions.
    QTest::addRow("report written: the path copied by Qt another way")
        << false << LONG_PATH << report_written_text(LONG_PATH) << false << false;
    QTest::addRow("write error: the whole label copied by Qt another way")
        << true << LONG_PATH << write_error_text(LONG_PATH) << true << false;
}

void TestPathBoxes::label_copies_give_the_text() {
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(bool, whole_text);
    QFETCH(bool, by_keys);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    // Windows reports a change of the clipboard only later, through a message: a copy by keys must
    // be right at once.
    const QSignalBlocker reported_later(by_keys ? clipboard : nullptr);
    QVERIFY(with_box([&](QMessageBox& box) {
        QLabel* label = text_label(box);
        QVERIFY(label);
        // The path is the last line of the report's box, or stands between the guillemets.
        const QString shown = label->text();
        qsizetype start = 0;
        qsizetype end = shown.size();
        if (!whole_text) {
            const qsizetype opening = shown.indexOf(QStringLiteral("« "));
            start = opening >= 0 ? opening + 2 : shown.lastIndexOf(u'\n') + 1;
            end = opening >= 0 ? shown.indexOf(QStringLiteral(" »")) : shown.size();
        }
        label->setFocus();
        label->setSelection(int(start), int(end - start));
        if (by_keys)
            QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        else // the plain text Qt makes of a selection: line ends, and spaces for no-break spaces
            clipboard->setText(
                label->selectedText().replace(QChar::ParagraphSeparator, u'\n').replace(QChar::Nbsp, u' '));
    }));
    QCOMPARE(clipboard->text(), whole_text ? text : path);
}

// Qt copies a whole message box with Ctrl+C on Windows only: its title, text and buttons.
void TestPathBoxes::box_copy_gives_the_text_data() {
#ifndef Q_OS_WIN
    QSKIP("Qt's message box copies itself with Ctrl+C on Windows only");
#endif
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addRow("report written") << false << LONG_PATH << report_written_text(LONG_PATH);
    QTest::addRow("write error") << true << LONG_PATH << write_error_text(LONG_PATH);
}

void TestPathBoxes::box_copy_gives_the_text() {
    QFETCH(QString, text);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    // As above: the copy must be right before the clipboard reports it.
    const QSignalBlocker reported_later(clipboard);
    QVERIFY(with_box([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier); }));
    const QString copied = clipboard->text();
    QVERIFY2(copied.contains(text), qPrintable(copied));
    QCOMPARE(visible(copied), copied);
}

QTEST_MAIN(TestPathBoxes)
#include "test_path_boxes.moc"
