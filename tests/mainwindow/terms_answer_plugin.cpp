// A Qt generic plugin that plays the user of the real program in a test: it declines the terms
// of use as soon as their dialog is shown, and writes down every modal window it meets. Loaded
// through QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS, so the program runs unchanged.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGenericPlugin>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

class TermsAnswer : public QObject {
public:
    TermsAnswer() {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { poll(); });
        timer->start(20);
    }

private:
    QPointer<QWidget> handled_;

    static QString current_tab() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* tabs = top->findChild<QTabWidget*>())
                return tabs->tabText(tabs->currentIndex());
        return {};
    }

    static void record(const QString& line) {
        QFile file(qEnvironmentVariable("QUELM_TEST_ANSWER_LOG"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write((line + QLatin1Char('\n')).toUtf8());
    }

    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == handled_)
            return;
        handled_ = modal;
        const QString name = QString::fromLatin1(modal->metaObject()->className());
        record(name + QLatin1Char('|') + modal->windowTitle() + QLatin1Char('|') + current_tab());
        if (name == QLatin1String("widgets::ConditionsAcceptanceDialog")) {
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("Fermer"))
                    button->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject(); // unexpected: recorded above, then dismissed so the run ends
        }
    }
};

} // namespace

class TermsAnswerPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "terms_answer_plugin.json")

public:
    QObject* create(const QString& key, const QString& parameters) override {
        Q_UNUSED(key);
        Q_UNUSED(parameters);
        return new TermsAnswer;
    }
};

#include "terms_answer_plugin.moc"
