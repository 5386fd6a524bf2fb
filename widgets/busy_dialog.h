#pragma once

#include <QDialog>
#include <QString>

namespace widgets {

// The modal wait window shown while a background job runs. The user cannot dismiss it:
// only its owner closes it, with accept().
class BusyDialog : public QDialog {
    Q_OBJECT

public:
    BusyDialog(QWidget* parent, const QString& title, const QString& message);

public slots:
    // Esc and the window system's close request end here and change nothing.
    void reject() override;
};

} // namespace widgets
