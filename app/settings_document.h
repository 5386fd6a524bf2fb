#pragma once

#include <nlohmann/json.hpp>

namespace app {

// The settings document: an order-preserving JSON object with the sections db, ui, window and
// conditions. Order matters because the stored file lists members in document order.
using SettingsDocument = nlohmann::ordered_json;

} // namespace app
