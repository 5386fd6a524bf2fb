// Qt's own texts in the window's prompts: French when Qt's translation is found at start-up, and
// Qt's English, with nothing else changed, when it is not.
#include "app/startup.h"
#include "mainwindow/prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

struct Seen {
    QString ok;
    QString cancel;
    QStringList menu; // the line edit's context menu, without separators
};

QString without_mnemonic(QString text) {
    return text.remove(u'&');
}

// Opens the manual server entry as the window does and reads its buttons and its field's context
// menu before cancelling it. A prompt that never appears ends the wait after five seconds.
Seen read_manual_server_prompt() {
    Seen seen;
    QWidget parent;
    parent.show();
    QTimer::singleShot(0, [&seen] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!prompt)
            return;
        auto* buttons = prompt->findChild<QDialogButtonBox*>();
        seen.ok = without_mnemonic(buttons->button(QDialogButtonBox::Ok)->text());
        seen.cancel = without_mnemonic(buttons->button(QDialogButtonBox::Cancel)->text());
        const std::unique_ptr<QMenu> menu(prompt->findChild<QLineEdit*>()->createStandardContextMenu());
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator())
                seen.menu << without_mnemonic(action->text()).section(u'\t', 0, 0);
        }
        prompt->reject();
    });
    QTimer::singleShot(5000, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    const std::optional<QString> answer =
        mainwindow::default_prompts().text_input(&parent, QStringLiteral("Saisir une instance SQL"),
                                                 QStringLiteral("Serveur / instance SQL :"), QString());
    if (answer)
        seen.ok.clear(); // accepted: something other than the test answered the prompt
    return seen;
}

} // namespace

class TestQtTranslation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void prompt_texts_data();
    void prompt_texts();

private:
    QTemporaryDir data_;
};

void TestQtTranslation::initTestCase() {
    QVERIFY(data_.isValid());
    // As at start-up: on Windows the file is looked for beside the program.
    app::set_paths(app::_executable_dir(), data_.path());
}

void TestQtTranslation::prompt_texts_data() {
    QTest::addColumn<bool>("file_present");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("copy");
    QTest::addRow("Qt's French translation found") << true << "OK"
                                                   << "Annuler"
                                                   << "Copier";
    QTest::addRow("translation missing: Qt's English") << false << "OK"
                                                       << "Cancel"
                                                       << "Copy";
}

void TestQtTranslation::prompt_texts() {
    QFETCH(bool, file_present);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    QFETCH(QString, copy);

    QTemporaryDir empty;
    const QString file =
        file_present ? app::qt_translation_file() : empty.filePath(QStringLiteral("qtbase_fr.qm"));
    QPointer<QTranslator> translator = app::install_qt_translation(file);
    QCOMPARE(translator != nullptr, file_present);

    const Seen seen = read_manual_server_prompt();
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    QCOMPARE(seen.ok, ok);
    QCOMPARE(seen.cancel, cancel);
    QVERIFY2(seen.menu.contains(copy), qPrintable(seen.menu.join(QStringLiteral(" | "))));
}

QTEST_MAIN(TestQtTranslation)
#include "test_qt_translation.moc"
