#pragma once

#include <QDialog>

namespace widgets {

// Shows the terms of use; it ends accepted only through "Accepter et continuer", which is
// enabled while the acceptance box is ticked. It stores nothing: the caller records the acceptance.
class ConditionsAcceptanceDialog : public QDialog {
    Q_OBJECT

public:
    explicit ConditionsAcceptanceDialog(QWidget* parent);
};

} // namespace widgets
