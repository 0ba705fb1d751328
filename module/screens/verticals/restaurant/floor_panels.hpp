#pragma once
// The floor plan's two modal panels: the actions of a tapped table (seat guests, its open check, marks,
// its QR code, edit, delete) and the table form that adds or edits a table, with its area drop-down. The
// marks set the table's local override only once the server accepted them. Snack bars are shown only
// while the floor plan that opened the panel is still there.
//
//   FloorHost host{.screen = this, .providers = &container(), .opener = &opener_};
//   spawnFor(*this, _showTableActions(context(), host, table));

#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/models/restaurant/restaurant_floor.hpp"
#include "screens/verticals/restaurant/restaurant_seating.hpp"
#include "state/container.hpp"
#include "ui/ui.hpp"

struct FloorHost {
  const ui::StatefulView* screen = nullptr;  // the floor plan
  state::Container* providers = nullptr;
  CheckOpener* opener = nullptr;  // seats one table at a time
};

async::Task<void> _showTableActions(ui::BuildContext& context, FloorHost host, DiningTable table);
// A new table in `section` (the chosen area), or `table` edited.
async::Task<void> _showTableForm(ui::BuildContext& context, std::optional<std::string> section, std::optional<DiningTable> table);
