#pragma once
// The farm workspaces: sixteen lines of farm business, each a value built afresh from its key, with the
// record lists it shows as tabs, its numbered process steps, its analysis and its links to the core
// modules. Also the row actions every record kind builds its menu from, the record sources the offline
// prefetch keeps on the device, and the record lists of each kind.
//
//   const auto crops = agriWorkspaceFor("crops", submodules);   // Plantings, Field work, Harvests
//   if (agriWorkspaceAvailable("farms", submodules)) ...
//   AgriAction finished = _patchAction("Finished", "check_circle_outline", "crop-cycles",
//                                      [] { return nlohmann::json{{"status", "completed"}}; }, isGrowing);

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

struct AgriProcessStep {
  std::string label;
  // The index of the tab (in the workspace's `lists`) the step opens.
  std::size_t list = 0;
  bool operator==(const AgriProcessStep&) const = default;
};

struct AgriCoreLink {
  std::string label;
  std::string icon;
  std::string route;
  // Shown only while this module is switched on for the business.
  std::string module;
  bool operator==(const AgriCoreLink&) const = default;
};

struct AgriWorkspace {
  std::string title;
  std::string subtitle;
  std::string icon;
  std::uint32_t color = 0;  // ARGB
  std::vector<AgriProcessStep> steps;
  std::vector<AgriList> lists;
  // The analysis shown on the "Analysis" tab; none: no such tab.
  std::optional<std::string> analysisName;
  std::vector<AgriCoreLink> links;
};

// The switched-on agribusiness submodules of the business: keys trimmed and lower-cased.
using AgriSubmodules = std::set<std::string>;

// The sixteen workspace keys, in the order of the catalogue.
const std::vector<std::string>& agriWorkspaceKeys();
// The submodules that make the workspace `key` available (any one suffices); empty for a key that names
// no workspace.
const std::vector<std::string>& agriWorkspaceSubmodules(const std::string& key);
// At least one of the workspace's submodules is switched on.
bool agriWorkspaceAvailable(const std::string& key, const AgriSubmodules& submodules);

// The workspace of one of the sixteen keys (exact case), or none.
std::optional<AgriWorkspace> agriWorkspaceFor(const std::string& key, const AgriSubmodules& submodules);

// The record sources whose rows the offline prefetch keeps on the device, in the catalogue's order.
std::vector<AgriRecordSource> agriChoiceSources();

// ---- after a write ----

// The record kinds whose records the server moves stock for when they are saved or removed: harvests,
// deliveries, pickings and honey put produce into stock; input uses, feed from stock and a mushroom
// batch's filling take it out.
bool agriMovesStock(std::string_view resource);
// A record of `resource` was written, perhaps written (no answer came) or refused as it had moved on: the
// farm lists read again, and for a kind that moves stock the stock figures and the open stock lists too,
// from the server, now and once the writes waiting on the device have been sent.
void agriRecordsWritten(state::Container& container, std::string_view resource);

// ---- row actions ----

// The named server action on the row (POST <resource>/<id>/<action>/); `expect` is what the row shows
// while the action waits to be sent. Needs the change right of the list's model.
AgriAction _serverAction(std::string label, std::string icon, std::string resource, std::string action,
                         std::function<bool(const AgriRow&)> when, nlohmann::json expect = nlohmann::json::object(),
                         std::optional<std::string> step = std::nullopt);
// A PATCH of the row with the body `body` gives when the action runs. Needs the change right.
AgriAction _patchAction(std::string label, std::string icon, std::string resource, std::function<nlohmann::json()> body,
                        std::function<bool(const AgriRow&)> when);
// Opens `form` for a new record with the start values `start` gives for the row. Needs `permission`.
AgriAction _formAction(std::string label, std::string icon, std::function<AgriForm()> form, std::string permission,
                       std::function<AgriValues(const AgriRow&)> start, std::function<bool(const AgriRow&)> when = {},
                       std::optional<std::string> step = std::nullopt);
// Opens the expense form for the row's farm (none when it is missing or no whole number) with the row's
// tags (the entries that are not null). Offered on every row to users who may add expenses.
AgriAction _expenseAction(std::string label, std::function<nlohmann::json(const AgriRow&)> tags,
                          std::function<nlohmann::json(const AgriRow&)> farm);

// ---- cells several record kinds share ----

// The planting a row is for ("crop_cycle_name"), else its mushroom batch ("mushroom_batch_code"); empty
// when it names neither.
std::string agriPlantingOrBatch(const AgriRow& row);
// "Top field, Home farm": the row's field and farm names that are there.
std::string agriFieldAndFarm(const AgriRow& row);

// ---- crop farming ----

AgriList farmsList();
AgriList fieldsList();
AgriList seasonsList();
AgriList plantingsList();
AgriList fieldWorkList();
AgriList harvestsList();
