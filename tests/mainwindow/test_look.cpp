// What the window and its dialogs look like on screen, as opposed to what was asked of them: the
// fonts measured after polishing, and colours read back from rendered pixels. The dialogs are
// made with the window as parent, so they inherit its style sheet as they do in the program.
#include "app/constants.h"
#include "app/theme.h"
#include "tests/mainwindow/window_harness.h"
#include "widgets/busy_dialog.h"
#include "widgets/conditions_dialog.h"
#include "widgets/database_selector_dialog.h"
#include "widgets/journal_selector_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

// Returns the first QLabel child whose text matches exactly, or nullptr.
QLabel* label_with_text(const QWidget* parent, const QString& text) {
    for (QLabel* label : parent->findChildren<QLabel*>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

// The colour the user sees at `point` of `widget`, read from a picture of its whole window.
QColor painted_colour(const QWidget* widget, QPoint point) {
    QWidget* top = widget->window();
    // The grab is in device pixels, so the logical point is scaled. At ratio 2, point (10,5) reads
    // pixel (20,10).
    const qreal ratio = top->devicePixelRatioF();
    const QImage image = top->grab().toImage();
    const QPoint at = widget->mapTo(top, point);
    return image.pixelColor(QPoint(qRound(at.x() * ratio), qRound(at.y() * ratio)));
}

// The darkest pixel inside `area` of `widget`: the core of its text strokes.
QColor darkest_colour(const QWidget* widget, const QRect& area) {
    QWidget* top = widget->window();
    const QImage image = top->grab().toImage();
    const QRect rect(widget->mapTo(top, area.topLeft()), area.size());
    // Starting from white, a pixel replaces the current one only if it is strictly darker. An
    // empty area therefore returns white.
    QColor darkest(Qt::white);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.lightness() < darkest.lightness())
                darkest = colour;
        }
    }
    return darkest;
}

void show_and_settle(QWidget* widget) {
    widget->show();
    // Lets pending polish, layout and paint events run before anything is measured.
    QApplication::processEvents();
}

} // namespace

class TestLook : public QObject, harness::WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fonts_as_shown_data();
    void fonts_as_shown();
    void server_list_items_in_its_font();
    void card_colour_behind_data();
    void card_colour_behind();
    void journal_fields_look_disabled_data();
    void journal_fields_look_disabled();

private:
    std::unique_ptr<harness::WindowProbe> window_;
    std::unique_ptr<QDialog> dialog_;
    // The widget named by a row, in a shown window or dialog.
    QWidget* find(const QString& where, const QString& what);
};

// Stopping the timer keeps the start-up check from running. Two servers with the first as current
// give the pop-up list a non-current row.
void TestLook::init() {
    start();
    window_ = window_with();
    window_->autoload_timer->stop();
    window_->_apply_servers({QStringLiteral("SRV-COMPTA\\SAGE100"), QStringLiteral("SRV-PAIE")},
                            QStringLiteral("SRV-COMPTA\\SAGE100"));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

// The dialog goes before the window. It is a Qt child of the window, so deleting the window first
// would delete it again through its parent.
void TestLook::cleanup() {
    dialog_.reset();
    window_.reset();
    finish();
}

// A where that names a dialog builds and shows that dialog. Otherwise a tab with that title is
// selected, or the window itself is used for "title band". An unknown title keeps the current tab.
// Returns nullptr when nothing matches.
QWidget* TestLook::find(const QString& where, const QString& what) {
    QWidget* container = nullptr;
    if (where == QLatin1String("database chooser"))
        dialog_ =
            std::make_unique<widgets::DatabaseSelectorDialog>(window_.get(), QStringList{"COMPTA_DEMO"});
    else if (where == QLatin1String("journal chooser"))
        dialog_ = std::make_unique<widgets::JournalSelectorDialog>(
            window_.get(), QList<app::Journal>{{QStringLiteral("ACH"), QStringLiteral("Achats")}},
            QStringList{});
    else if (where == QLatin1String("terms dialog"))
        dialog_ = std::make_unique<widgets::ConditionsAcceptanceDialog>(window_.get());
    else if (where == QLatin1String("wait window"))
        dialog_ = std::make_unique<widgets::BusyDialog>(window_.get(), QStringLiteral("Connexion en cours"),
                                                        QStringLiteral("Vérification de la connexion…"));
    if (dialog_) {
        show_and_settle(dialog_.get());
        container = dialog_.get();
    } else {
        QTabWidget* tabs = window_->tabs;
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == where)
                tabs->setCurrentIndex(i);
        }
        QApplication::processEvents();
        container = where == QLatin1String("title band") ? static_cast<QWidget*>(window_.get())
                                                         : tabs->currentWidget();
    }

    if (what == QLatin1String("terms text"))
        return container->findChild<QPlainTextEdit*>();
    if (what == QLatin1String("server list")) {
        // The pop-up opens whatever the container. Callers close it with hidePopup.
        window_->server_combo->showPopup();
        QApplication::processEvents();
        return window_->server_combo->view();
    }
    if (what.startsWith(QLatin1String("button ")))
        for (QPushButton* button : container->findChildren<QPushButton*>()) {
            if (button->text() == what.mid(7))
                return button;
        }
    return label_with_text(container, what);
}

void TestLook::fonts_as_shown_data() {
    QTest::addColumn<QString>("where"); // a tab's title, or the dialog
    QTest::addColumn<QString>("what");  // a label's text, "terms text", "server list" or "button …"
    QTest::addColumn<int>("point_size");
    QTest::addColumn<int>("weight");

    const int bold = QFont::Bold;
    const int demi = QFont::DemiBold;
    QTest::addRow("control page heading") << "Contrôle"
                                          << "Contrôler les doublons de factures fournisseurs" << 16 << bold;
    QTest::addRow("criteria page heading") << "Critères de doublon"
                                           << "Critères de recherche des doublons" << 16 << bold;
    QTest::addRow("SQL page heading") << "Paramètres SQL"
                                      << "Connexion SQL Server" << 16 << bold;
    QTest::addRow("terms page heading") << "Conditions d’utilisation"
                                        << "Conditions d’utilisation" << 16 << bold;
    QTest::addRow("about page heading") << "À propos"
                                        << "Quelm Connect" << 16 << bold;
    QTest::addRow("database chooser heading") << "database chooser"
                                              << "Choisir une base de données" << 16 << bold;
    QTest::addRow("journal chooser heading") << "journal chooser"
                                             << "Choisir les journaux à analyser" << 16 << bold;
    QTest::addRow("terms dialog heading") << "terms dialog"
                                          << "Conditions d’utilisation" << 16 << bold;
    QTest::addRow("wait window heading") << "wait window"
                                         << "Connexion en cours" << 14 << demi;
    QTest::addRow("product name") << "title band"
                                  << "Quelm Connect" << 22 << bold;
    QTest::addRow("subtitle") << "title band" << app::APP_SUBTITLE << 14 << demi;
    QTest::addRow("terms text in the dialog") << "terms dialog"
                                              << "terms text" << 9 << int(QFont::Normal);
    QTest::addRow("terms text on the page") << "Conditions d’utilisation"
                                            << "terms text" << 9 << int(QFont::Normal);
    QTest::addRow("server pop-up list") << "Paramètres SQL"
                                        << "server list" << 11 << demi;
    QTest::addRow("form row label") << "Paramètres SQL"
                                    << "Serveur / Instance SQL" << 10 << demi;
    QTest::addRow("activity caption") << "Contrôle"
                                      << "Activité" << 10 << demi;
    QTest::addRow("button") << "Contrôle"
                            << "button Lancer le contrôle" << 10 << demi;
}

void TestLook::fonts_as_shown() {
    QFETCH(QString, where);
    QFETCH(QString, what);
    QFETCH(int, point_size);
    QFETCH(int, weight);

    QWidget* widget = find(where, what);
    QVERIFY2(widget, qPrintable(what));
    QVERIFY(widget->isVisible());
    // QFontInfo reports the font actually matched after polishing. Comparing its family with
    // QFontInfo of "Segoe UI" checks the same resolution on any machine.
    const QFontInfo shown(widget->font());
    QCOMPARE(shown.pointSize(), point_size);
    QCOMPARE(shown.weight(), weight);
    QCOMPARE(shown.family(), QFontInfo(QFont(QStringLiteral("Segoe UI"))).family());
    // The "server list" row leaves the pop-up open, so it is closed after each row.
    window_->server_combo->hidePopup();
}

// The list's font alone proves little: the combo box hands its items a font of its own. So the
// width of an item's inked text is compared with that text's width in the list's font.
void TestLook::server_list_items_in_its_font() {
    QWidget* view = find(QStringLiteral("Paramètres SQL"), QStringLiteral("server list"));
    QVERIFY(view && view->isVisible());
    auto* list = qobject_cast<QAbstractItemView*>(view);
    // Row 1 is SRV-PAIE. init made row 0 current.
    const QModelIndex index = list->model()->index(1, 0); // not the current one: dark on white
    const QString text = index.data().toString();
    QCOMPARE(text, QStringLiteral("SRV-PAIE"));

    QWidget* popup = view->window();
    const QImage image = popup->grab().toImage();
    const QRect row(list->viewport()->mapTo(popup, list->visualRect(index).topLeft()),
                    list->visualRect(index).size());
    // The bounds start crossed, so the first inked pixel sets both. If no pixel is inked, right
    // stays below left.
    int left = row.right();
    int right = row.left();
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            // Pixels with lightness under 160 count as ink.
            if (image.pixelColor(x, y).lightness() < 160) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    // Closed before the checks, which may return early.
    window_->server_combo->hidePopup();
    QVERIFY2(right >= left, "no text drawn");
    const int inked = right - left + 1;
    const int expected =
        QFontMetrics(QFont(QStringLiteral("Segoe UI"), 11, QFont::DemiBold)).boundingRect(text).width();
    // A two-pixel tolerance: inked 58 px against 60 px expected passes, 57 px fails.
    QVERIFY2(qAbs(inked - expected) <= 2,
             qPrintable(QStringLiteral("inked %1 px, %2 px expected").arg(inked).arg(expected)));
}

void TestLook::card_colour_behind_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("what");

    QTest::addRow("criterion box") << "Critères de doublon"
                                   << "Date comptable";
    QTest::addRow("journals field row") << "Contrôle"
                                        << "journals row";
    QTest::addRow("database field row") << "Paramètres SQL"
                                        << "database row";
    QTest::addRow("Tous les journaux") << "journal chooser"
                                       << "Tous les journaux";
    QTest::addRow("terms acceptance box") << "terms dialog"
                                          << "J’ai lu et j’accepte les conditions d’utilisation.";
}

// Each sampled point lies inside the widget but off its text, indicator and children, where only
// its own background (if it paints one) covers the white of the card or dialog.
void TestLook::card_colour_behind() {
    QFETCH(QString, where);
    QFETCH(QString, what);

    QWidget* widget = nullptr;
    QPoint point;
    if (what.endsWith(QLatin1String(" row"))) {
        // An empty what only opens the tab or dialog. The return value is not needed.
        find(where, QString());
        QLineEdit* field =
            what.startsWith(QLatin1String("journals")) ? window_->journals_summary : window_->database_input;
        widget = field->parentWidget();
        // The gap between the field and its "Choisir…" button.
        point = QPoint(field->geometry().right() + 5, widget->height() / 2);
    } else {
        find(where, QString());
        QWidget* container = dialog_ ? static_cast<QWidget*>(dialog_.get()) : window_->tabs->currentWidget();
        for (QCheckBox* box : container->findChildren<QCheckBox*>()) {
            if (box->text() == what)
                widget = box;
        }
        QVERIFY(widget);
        // More than 10 px of spare width ensures the point 4 px from the right edge lies past the
        // caption.
        QVERIFY2(widget->width() > widget->sizeHint().width() + 10, "no room right of the caption");
        point = QPoint(widget->width() - 4, widget->height() / 2);
    }
    QVERIFY(widget && widget->isVisible());
    // name() gives #rrggbb, so alpha plays no part in the comparison.
    QCOMPARE(painted_colour(widget, point).name(), QColor(app::CARD_BG).name());
}

void TestLook::journal_fields_look_disabled_data() {
    QTest::addColumn<bool>("all_journals");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("text");
    QTest::addRow("Tous les journaux ticked: grey") << true << app::PAGE_BG << "#64748b";
    QTest::addRow("unticked: as the other fields") << false << "#ffffff" << app::TEXT;
}

void TestLook::journal_fields_look_disabled() {
    QFETCH(bool, all_journals);
    QFETCH(QString, background);
    QFETCH(QString, text);

    // An empty selection comes with all_checkbox ticked and the list disabled, as the checks below
    // confirm.
    auto dialog = std::make_unique<widgets::JournalSelectorDialog>(
        window_.get(), QList<app::Journal>{{QStringLiteral("ACH"), QStringLiteral("Achats fournisseurs")}},
        all_journals ? QStringList{} : QStringList{QStringLiteral("ACH")});
    // Typed text gives the search field strokes for darkest_colour to find.
    dialog->search_input->setText(QStringLiteral("achats"));
    show_and_settle(dialog.get());
    QCOMPARE(dialog->all_checkbox->isChecked(), all_journals);
    QCOMPARE(dialog->journal_list->isEnabled(), !all_journals);

    QLineEdit* search = dialog->search_input;
    QListWidget* list = dialog->journal_list;
    // Inside the borders, clear of the text.
    QCOMPARE(painted_colour(search, QPoint(search->width() - 40, search->height() / 2)).name(),
             QColor(background).name());
    QCOMPARE(painted_colour(list, QPoint(list->width() / 2, list->height() - 20)).name(),
             QColor(background).name());
    // The text itself: the darkest stroke of the typed search and of the journal's label.
    const QRect typed = search->rect().adjusted(8, 8, -search->width() / 2, -8);
    QCOMPARE(darkest_colour(search, typed).name(), QColor(text).name());
    // visualItemRect is in viewport coordinates, so it is shifted by the viewport's position. The
    // first 30 px are skipped to leave out the check indicator.
    const QRect item = list->visualItemRect(list->item(0)).translated(list->viewport()->pos());
    QCOMPARE(darkest_colour(list, item.adjusted(30, 0, 0, 0)).name(), QColor(text).name());
}

QTEST_MAIN(TestLook)
#include "test_look.moc"
