#pragma once

#include <QDateTime>
#include <QString>

namespace database {

// The typed day (JJMMAA or JJ.MM.AAAA, separators ".", "/" and "-" ignored) at 00:00:00, or at
// 23:59:59 with end_of_day, as a wall-clock value (app::wall_clock). Throws app::UserError
// with the message for the user.
QDateTime parse_date_input(const QString& value, bool end_of_day = false);

} // namespace database
