/*
 * Builds the terms-of-use dialog: a title, a note that acceptance is kept locally, the read-only
 * terms, an acceptance check box and a row with "Fermer" and "Accepter et continuer". Three
 * connections carry the logic: "Fermer" rejects, the accept button accepts, and the box's toggled
 * state drives whether that button is enabled. Nothing is written here; the caller acts on
 * exec()'s result.
 */
#include "widgets/conditions_dialog.h"

#include "app/constants.h"
#include "app/theme.h"
#include "widgets/animated_button.h"
#include "widgets/own_style.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace widgets {

ConditionsAcceptanceDialog::ConditionsAcceptanceDialog(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("Conditions d’utilisation"));
    resize(820, 690);
    setMinimumSize(720, 560);
    setStyleSheet(QStringLiteral("QDialog { background:white; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Conditions d’utilisation"));
    title->setStyleSheet(QStringLiteral("color:") + app::TEXT + u';');
    set_shown_font(title, QFont(QStringLiteral("Segoe UI"), 16, QFont::Bold));
    layout->addWidget(title);

    auto* note =
        new QLabel(QStringLiteral("Avant d’utiliser l’utilitaire, lisez ces conditions. L’acceptation "
                                  "est enregistrée localement pour cet ordinateur."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#1E3A8A; background:#EFF6FF; border:1px solid #BFDBFE; "
                                       "border-radius:6px; padding:10px;"));
    layout->addWidget(note);

    auto* terms = new QPlainTextEdit;
    // The user can scroll and select the terms but not alter them.
    terms->setReadOnly(true);
    terms->setPlainText(app::TERMS_TEXT);
    set_shown_font(terms, QFont(QStringLiteral("Segoe UI"), 9, QFont::Normal));
    // Stretch factor 1 gives the terms all the extra height when the dialog is enlarged.
    layout->addWidget(terms, 1);

    auto* checkbox = new QCheckBox(QStringLiteral("J’ai lu et j’accepte les conditions d’utilisation."));
    checkbox->setStyleSheet(QStringLiteral("QCheckBox { color:") + app::TEXT +
                            QStringLiteral("; font-weight:600; }"));
    show_parent_background(checkbox);
    layout->addWidget(checkbox);

    auto* row = new QHBoxLayout;
    // White base, light grey hover, dark text and a grey border: the secondary look. Since
    // AnimatedButton is never auto-default, Enter in the terms or on the box does not press it.
    auto* close_button = new AnimatedButton(QStringLiteral("Fermer"), QStringLiteral("#FFFFFF"),
                                            QStringLiteral("#F3F4F6"), app::TEXT, QStringLiteral("#D1D5DB"));
    auto* accept_button =
        new AnimatedButton(QStringLiteral("Accepter et continuer"), app::BLUE_DARK, app::BLUE_HOVER);
    // toggled is emitted only on a change, so without this the button would be usable before the
    // box is ever ticked.
    accept_button->setEnabled(false);
    row->addWidget(close_button);
    row->addStretch(1);
    row->addWidget(accept_button);
    layout->addLayout(row);

    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept_button, &QPushButton::clicked, this, &QDialog::accept);
    // toggled(bool) feeds the new state straight into setEnabled, so unticking the box disables
    // the button again.
    connect(checkbox, &QCheckBox::toggled, accept_button, &QWidget::setEnabled);
}

} // namespace widgets
