/*
 * Builds the modal wait window: a heading repeating the title, the wrapped message and a fixed
 * note asking the user to wait, on a white background 460 pixels wide. The title bar loses its
 * close button and reject does nothing, so the dialog stays up until its owner calls accept().
 */
#include "widgets/busy_dialog.h"

#include "app/theme.h"
#include "widgets/own_style.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace widgets {

BusyDialog::BusyDialog(QWidget* parent, const QString& title, const QString& message) : QDialog(parent) {
    setModal(true);
    setWindowTitle(title);
    setFixedWidth(460);
    // Without the button the user has no close control; a close request that still arrives goes to
    // reject.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setStyleSheet(QStringLiteral("QDialog { background:white; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(10);

    auto* heading = new QLabel(title);
    heading->setStyleSheet(QStringLiteral("color:") + app::TEXT + u';');
    set_shown_font(heading, QFont(QStringLiteral("Segoe UI"), 14, QFont::DemiBold));
    layout->addWidget(heading);

    auto* detail = new QLabel(message);
    detail->setWordWrap(true);
    detail->setStyleSheet(QStringLiteral("color:") + app::MUTED + u';');
    layout->addWidget(detail);

    auto* note = new QLabel(QStringLiteral("Veuillez patienter. Le résultat s’affichera automatiquement."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#1E3A8A; background:#EFF6FF; border:1px solid #BFDBFE; "
                                       "border-radius:6px; padding:9px;"));
    layout->addWidget(note);
}

// QDialog::reject is not called, so done() is never reached from here and the result stays unset.
void BusyDialog::reject() {}

} // namespace widgets
