#pragma once
// What the check screen's "More" menu offers and the dialogs behind it: the entries by kind and status,
// the guest-count prompt, the split dialog with its seat and line choice, the split result, and the
// one-line pickers of a table to move to and a check to merge in. None writes anything itself: the guest
// count, the split and the pickers send through the screen's write while they stay open.
//
//   const auto entries = checkMoreEntries(check, restaurantModuleActive(read(activeBusinessModuleKeysProvider)));
//   const bool split = co_await showSplitDialog(context(), check, send);

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/restaurant/restaurant_floor.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/ui.hpp"

struct CheckMoreEntry {
  std::string key;  // "customer", "guests", "transfer", "split", "merge", "reopen", "void"
  std::string text;
  std::string icon;
  bool danger = false;
  bool operator==(const CheckMoreEntry&) const = default;
};

// A business without a list of module keys counts as having the restaurant module.
bool restaurantModuleActive(const std::optional<std::set<std::string>>& moduleKeys);
std::vector<CheckMoreEntry> checkMoreEntries(const ServiceCheck& check, bool restaurantActive);

// The distinct seats of the live lines, ascending.
std::vector<int> splitSeats(const ServiceCheck& check);
// The lines shown ticked: with seats chosen, exactly the lines of those seats; otherwise those ticked by hand.
std::set<std::int64_t> splitTickedLines(const std::vector<CheckItem>& live, const std::set<int>& seats,
                                        const std::set<std::int64_t>& ticked);

// The tables no open check stands on, in the order given.
std::vector<DiningTable> freeTables(const std::vector<DiningTable>& tables, const std::vector<ServiceCheck>& openChecks);

// "Table 4 · 6 seats".
std::string moveTableLabel(const DiningTable& table);
// "Table 4 · C-12 · Rs 40.00".
std::string mergeCheckLabel(const ServiceCheck& check);

// The page a check split off on the screen at `currentPath` opens on: a bar tab from the bar, else a check.
std::string splitCheckRoute(const std::string& currentPath, std::int64_t newCheckId);

// The guest-count prompt, which sends the count by `send` while it stays open (a failure is said inside it and
// keeps the count); true once sent, false when cancelled.
async::Task<bool> askGuestCount(ui::BuildContext& context, int current, SaveOf<int> send);

struct SplitChoice {
  std::vector<std::int64_t> lineIds;  // empty when seats were chosen
  std::vector<int> seats;
};
// Sends the choice by `send` while it stays open (a failure is said inside it and keeps the choice); true once
// sent, false when cancelled.
async::Task<bool> showSplitDialog(ui::BuildContext& context, ServiceCheck check, SaveOf<SplitChoice> send);
// "Open it" gives true, "Stay here" (or closing) false.
async::Task<bool> showSplitResult(ui::BuildContext& context, ServiceCheck newCheck);

// A row of an action sheet: an icon and a label; a tap closes the sheet with `answer`.
ui::Node sheetEntry(ui::Key key, std::string icon, std::string label, std::string answer, std::optional<ui::Color> color);
// A sheet with a handle over `rows` (stretched, `gap` apart, within `padding`): the answer of the entry
// tapped; none when it was dismissed.
async::Task<std::optional<std::string>> showActionSheet(ui::BuildContext& context, ui::Nodes rows, ui::EdgeInsets padding,
                                                        double gap);

struct PickOption {
  std::int64_t id = 0;
  std::string label;
};
// A simple dialog listing `options`, keyed `keyPrefix` + the id, which sends the id tapped by `send` while it
// stays open (a failure is said inside it, keyed `keyPrefix` + "failure", and another option can be tapped);
// true once sent, false when cancelled.
async::Task<bool> pickAndSend(ui::BuildContext& context, std::string title, std::vector<PickOption> options, std::string keyPrefix,
                              SaveOf<std::int64_t> send);
