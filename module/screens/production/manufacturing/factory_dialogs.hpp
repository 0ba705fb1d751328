#pragma once
// The factory's two dialogs that the pages open: planning a new work order (from the dashboard, the
// products page with a bill of materials, the planning page with a bill and a quantity) and the costing
// settings (from the dashboard).
//
//   spawnFor(*this, openNewWorkOrder(*this, container(), recipe, 12.5), "planning a work order");
//   spawnFor(*this, openFactorySettings(context()), "opening the costing settings");

#include <array>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/production/production_records.hpp"
#include "state/container.hpp"
#include "ui/view.hpp"

// Opens the new work order dialog with `recipe` chosen and `quantity` filled in; once it closes with a
// planned order while `screen` is still shown, reloads the factory data and opens the order's page.
async::Task<void> openNewWorkOrder(const ui::StatefulView& screen, state::Container& providers, std::optional<Recipe> recipe = std::nullopt,
                                   std::optional<double> quantity = std::nullopt);

// The costing settings dialog; its save reloads the settings and says "Costing settings saved".
async::Task<void> openFactorySettings(ui::BuildContext& context);

// The settings fields in the dialog's order.
enum FactorySettingsField { kOverheadPerHour, kOverheadPerUnit, kDefaultLabourRate, kLotPrefix, kFactorySettingsFieldCount };
// The body of a settings save from the fields' texts: each amount with two decimals (empty: "0.00"), then
// the trimmed prefix or "LOT". None when an amount does not read as a number: nothing is saved then.
std::optional<nlohmann::ordered_json> factorySettingsBody(const std::array<std::string, kFactorySettingsFieldCount>& texts);
