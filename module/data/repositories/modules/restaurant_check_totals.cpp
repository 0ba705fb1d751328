// The local totals and counts of a check document, and the tables this device's waiting checks affect.

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/services/offline_docs.hpp"

namespace {

using json = nlohmann::json;

// A number from its text form; absent, null or unparsable reads 0.
double checkNumber(const json& line, const char* key) {
  const auto found = line.find(key);
  if (found == line.end()) return 0;
  return json_value::number(*found).value_or(0);
}

// Nothing when the product is absent or not a whole number; such a line can neither free another
// dish nor be freed.
std::optional<std::int64_t> checkProductOf(const json& line) {
  const auto found = line.find("product");
  if (found == line.end()) return std::nullopt;
  return json_value::wholeInteger(*found);
}

// The value of the lines given free with other dishes on the check; none when a live line has no
// "free_with" list (the server's figure then stands).
std::optional<double> freeWithValue(const std::vector<const json*>& live) {
  struct Line {
    std::int64_t product;
    double quantity;
    double unitPrice;
    std::vector<std::int64_t> triggers;
  };
  std::vector<Line> lines;
  lines.reserve(live.size());
  std::map<std::int64_t, double> onCheck;
  for (const json* line : live) {
    const auto list = line->find("free_with");
    // One line without the list ends the whole calculation, even a line that has no product. An
    // empty list is enough: that dish is not made free itself but can still free others.
    if (list == line->end() || !list->is_array()) return std::nullopt;
    const auto product = checkProductOf(*line);
    if (!product) continue;
    const double quantity = checkNumber(*line, "quantity");
    // Quantities are summed per product before any matching, so a trigger split over several lines
    // counts in full wherever its lines stand.
    onCheck[*product] += quantity;
    Line entry{.product = *product, .quantity = quantity, .unitPrice = checkNumber(*line, "unit_price"), .triggers = {}};
    for (const auto& trigger : *list) {
      if (auto id = json_value::wholeInteger(trigger)) entry.triggers.push_back(*id);
    }
    lines.push_back(std::move(entry));
  }
  // Dearest first; equal prices keep their order on the check.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.unitPrice > b.unitPrice; });

  double value = 0;
  // Keyed by the pair, so one trigger can free its full quantity of each different product, but
  // two lines of the same product share that allowance.
  std::map<std::pair<std::int64_t, std::int64_t>, double> freedBy;  // (trigger, freed product) → quantity
  std::map<std::int64_t, std::set<std::int64_t>> madeFreeBy;        // freed product → its triggers
  for (const Line& line : lines) {
    double remaining = line.quantity;
    for (const std::int64_t trigger : line.triggers) {
      // A dish that lists itself would otherwise make itself free.
      if (trigger == line.product) continue;
      // Of two dishes listing each other, the one made free first does not free the other.
      if (const auto freed = madeFreeBy.find(trigger); freed != madeFreeBy.end() && freed->second.contains(line.product)) {
        continue;
      }
      const auto count = onCheck.find(trigger);
      // What the trigger can still free of this product. With 2 of the trigger and a line of 3 at
      // 4.00, 2 are freed, worth 8.00, and 1 stays to be paid unless another trigger covers it. A
      // later line of the same product finds 0 left with this trigger.
      const double available = (count == onCheck.end() ? 0 : count->second) - freedBy[{trigger, line.product}];
      const double free = std::min(available, remaining);
      if (!(free > 0)) continue;
      freedBy[{trigger, line.product}] += free;
      madeFreeBy[line.product].insert(trigger);
      remaining -= free;
      value += free * line.unitPrice;
    }
  }
  return value;
}

}  // namespace

// Rebuilds the figures from the lines, leaving out voided ones, and must run after each change to
// a line's quantity, price or status. Without an item list the subtotal and counts become 0.
void RestaurantServiceRepository::recount(json& document) {
  if (!document.is_object()) return;
  // These point into the document's own lines, so the figures are read through them before
  // anything is written back.
  std::vector<const json*> live;
  if (const auto items = document.find("items"); items != document.end() && items->is_array()) {
    for (const auto& line : *items) {
      if (line.is_object() && JsonFields(line).text("status") != "voided") live.push_back(&line);
    }
  }
  // Starts from the totals already there, because the service charge rate and the fallback for the
  // free dishes are read from them, and other keys in them are kept.
  json totals = document.contains("totals") && document["totals"].is_object() ? document["totals"] : json::object();
  double subtotal = 0;
  for (const json* line : live) subtotal += checkNumber(*line, "line_total");
  const double rate = checkNumber(totals, "service_charge_percent");
  const double freeWith = freeWithValue(live).value_or(checkNumber(totals, "free_with"));
  // A percentage times an amount is already in hundredths, so rounding to a whole number and
  // dividing by 100 gives the charge to two decimals. At 12.5 on 33.30 that is 416.25, then 416,
  // then 4.16.
  const double charge = roundHalfAwayFromZero(rate * (subtotal - freeWith), 0) / 100;

  int pending = 0, held = 0, inKitchen = 0, ready = 0;
  for (const json* line : live) {
    const std::string status = JsonFields(*line).text("status");
    if (status == "pending") ++pending;
    if (status == "held") ++held;
    // A ready line counts here and under `ready` as well, so the counts overlap and need not add
    // up to the number of items.
    if (status == "sent" || status == "ready" || status == "served") ++inKitchen;
    if (status == "ready") ++ready;
  }
  totals["subtotal"] = subtotal;
  totals["free_with"] = freeWith;
  totals["service_charge"] = charge;
  totals["total"] = subtotal - freeWith + charge;
  document["totals"] = std::move(totals);
  document["counts"] = json{{"items", static_cast<int>(live.size())}, {"pending", pending}, {"held", held},
                            {"in_kitchen", inKitchen}, {"ready", ready}};
  document["_offline"] = true;
}

// Reads each stored check document that has a whole-number table: paid gives "cleaning", open or
// billed gives "occupied". Other statuses add no entry, so the caller can tell an unaffected table
// by its absence.
async::Task<std::map<std::int64_t, std::string>> RestaurantServiceRepository::tablesChangedHere() {
  std::map<std::int64_t, std::string> tables;
  for (const json& document : co_await OfflineDocs::instance().all(kCheckEntityType)) {
    const auto table = document.find("table");
    if (table == document.end() || !table->is_number_integer()) continue;
    const std::string status = JsonFields(document).text("status");
    if (status == "paid") {
      tables[table->get<std::int64_t>()] = "cleaning";
    } else if (status == "open" || status == "billed") {
      tables[table->get<std::int64_t>()] = "occupied";
    }
  }
  co_return tables;
}
