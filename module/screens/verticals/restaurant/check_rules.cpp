/*
 * Decides what the check screen may show and send, as plain functions that keep no state between
 * calls. A new line is first compared with the pending ones; an option choice starts from the
 * defaults, changes one toggle at a time and is then tested for missing groups and a negative
 * price. Billing merges the live lines, and paying turns the dialog's choice into the repository's
 * payment. The send helpers pick the courses and lines beforehand and name the destination from
 * the answer afterwards.
 */
#include "screens/verticals/restaurant/check_rules.hpp"

#include <algorithm>
#include <cmath>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/restaurant/kitchen_slip.hpp"
#include "data/services/failure_text.hpp"

namespace {

using json = nlohmann::json;

// A seat that is null or not a whole number reads as no seat, so such a line can match a check
// line without one.
std::optional<int> jsonSeat(const json& line) {
  const json& seat = JsonFields(line).value("seat");
  if (seat.is_null()) return std::nullopt;
  const auto whole = json_value::wholeInteger(seat);
  return whole ? std::optional<int>(static_cast<int>(*whole)) : std::nullopt;
}

std::vector<std::int64_t> jsonIds(const json& list) {
  std::vector<std::int64_t> ids;
  if (!list.is_array()) return ids;
  for (const auto& entry : list) {
    if (const auto id = json_value::wholeInteger(entry)) ids.push_back(*id);
  }
  return ids;
}

bool chosen(const OptionSelection& selection, const ModifierGroupInfo& group, std::int64_t id) {
  const auto found = selection.find(groupKey(group));
  return found != selection.end() && std::find(found->second.begin(), found->second.end(), id) != found->second.end();
}

}  // namespace

// At a width of 1000 the panel takes 380; at 900 the share gives 342, and at 1200 it would give
// 456, so the upper bound holds it at 420.
CheckLayout checkLayout(double width) {
  if (width >= 900) return {.wide = true, .panelWidth = std::clamp(width * 0.38, 340.0, 420.0), .compact = false};
  return {.wide = false, .panelWidth = 0, .compact = width < 600};
}

CheckOffers checkOffers(const ServiceCheck& check, bool busy, bool adding) {
  CheckOffers offers;
  offers.open = check.isOpen();
  // A closed check keeps the defaults: nothing is offered and the bill label stays empty.
  if (!offers.open) return offers;
  const bool live = !check.liveItems().empty();
  offers.pending = check.counts.pending;
  offers.canAdd = !busy && !adding;
  // Pending lines hold back both the bill and the payment: with 2 pending, the send and the note
  // are on while bill and pay are off. With none pending, both still need a live line and no write
  // under way.
  offers.send = offers.pending >= 1;
  offers.fire = check.heldCourses();
  offers.billLabel = check.isBilled() ? "Bill again" : "Print bill";
  offers.bill = !offers.send && !busy && live;
  offers.pay = !busy && live && offers.pending < 1;
  offers.guestsLeft = check.counts.inKitchen == 0;
  offers.sendFirstNote = offers.pending > 0;
  return offers;
}

std::map<std::int64_t, double> quantitiesOnCheck(const ServiceCheck& check) {
  std::map<std::int64_t, double> quantities;
  for (const CheckItem& item : check.items) {
    // Lines without a product id have no key to count under and are left out. The rest add up, so
    // 1 and 2 of a product on separate lines give 3.
    if (item.isVoided() || !item.product) continue;
    quantities[*item.product] += item.quantity;
  }
  return quantities;
}

std::string checkQuantity(double quantity) { return slipQuantity(quantity); }

// Both option lists are sorted copies, so the order of choosing does not matter: 7 then 3 matches
// a line carrying 3 and 7, but not one with 3 alone. A course missing from the new line counts as
// 1.
std::optional<CheckItem> joinablePendingLine(const ServiceCheck& check, const json& line, bool knownOffline) {
  const auto product = json_value::wholeInteger(JsonFields(line).value("product"));
  const auto course = json_value::wholeInteger(JsonFields(line).value("course")).value_or(1);
  const auto seat = jsonSeat(line);
  const std::string notes = JsonFields(line).text("notes");
  std::vector<std::int64_t> options = jsonIds(JsonFields(line).value("modifiers"));
  std::sort(options.begin(), options.end());
  for (const CheckItem& item : check.items) {
    if (item.isVoided() || !item.isPending()) continue;
    // Temporary ids are negative. Unless the device is known to be offline, lines with an id of 0
    // or more are passed over even when everything else matches.
    if (!knownOffline && item.id >= 0) continue;
    if (item.product != product || item.course != course || item.seat != seat || item.notes != notes) continue;
    std::vector<std::int64_t> carried;
    for (const CheckModifier& modifier : item.modifiers) carried.push_back(modifier.id);
    std::sort(carried.begin(), carried.end());
    if (carried != options) continue;
    return item;
  }
  return std::nullopt;
}

std::int64_t groupKey(const ModifierGroupInfo& group) { return group.id.value_or(0); }

// Each group gets an entry, empty when it has no defaults. With a maximum of 2 and defaults 4, 5
// and 6, the choice starts as 4 and 5.
OptionSelection defaultSelection(const std::vector<ModifierGroupInfo>& groups) {
  OptionSelection selection;
  for (const ModifierGroupInfo& group : groups) {
    auto& ids = selection[groupKey(group)];
    for (const ModifierOption& option : group.modifiers) {
      if (!option.id || !option.isActive || !option.isDefault) continue;
      if (group.maxSelect != 0 && static_cast<int>(ids.size()) >= group.maxSelect) break;
      ids.push_back(*option.id);
    }
  }
  return selection;
}

// Removal is tested first, so a chosen option can be taken off a full group, and pressing the
// chosen one of a radio group leaves it empty; missingGroup then reports a group that needs one.
// With a maximum of 1, choosing 5 replaces 4; with 2 of 2 chosen, a third press changes nothing.
void toggleOption(OptionSelection& selection, const ModifierGroupInfo& group, std::int64_t optionId) {
  auto& ids = selection[groupKey(group)];
  if (const auto at = std::find(ids.begin(), ids.end(), optionId); at != ids.end()) {
    ids.erase(at);
    return;
  }
  if (group.maxSelect == 1) {
    ids.assign(1, optionId);
    return;
  }
  if (group.maxSelect != 0 && static_cast<int>(ids.size()) >= group.maxSelect) return;
  ids.push_back(optionId);
}

std::optional<std::string> missingGroup(const std::vector<ModifierGroupInfo>& groups, const OptionSelection& selection) {
  for (const ModifierGroupInfo& group : groups) {
    const auto found = selection.find(groupKey(group));
    const int count = found == selection.end() ? 0 : static_cast<int>(found->second.size());
    if (count < group.minSelect) return group.name;
  }
  return std::nullopt;
}

// A chosen id that no group lists adds nothing. Adjustments can lower the price: 10 with +1.5 and
// -2 gives 9.5.
double selectionPrice(double base, const std::vector<ModifierGroupInfo>& groups, const OptionSelection& selection) {
  double price = base;
  for (const ModifierGroupInfo& group : groups) {
    for (const ModifierOption& option : group.modifiers) {
      if (option.id && chosen(selection, group, *option.id)) price += option.price;
    }
  }
  return price;
}

std::vector<std::int64_t> chosenOptions(const std::vector<ModifierGroupInfo>& groups, const OptionSelection& selection) {
  std::vector<std::int64_t> ids;
  for (const ModifierGroupInfo& group : groups) {
    if (const auto found = selection.find(groupKey(group)); found != selection.end()) {
      ids.insert(ids.end(), found->second.begin(), found->second.end());
    }
  }
  return ids;
}

json chosenModifierEntries(const std::vector<ModifierGroupInfo>& groups, const std::vector<std::int64_t>& chosenIds) {
  json entries = json::array();
  for (const ModifierGroupInfo& group : groups) {
    for (const ModifierOption& option : group.modifiers) {
      if (!option.id) continue;
      if (std::find(chosenIds.begin(), chosenIds.end(), *option.id) == chosenIds.end()) continue;
      entries.push_back({{"id", *option.id}, {"group", group.name}, {"name", option.name}, {"price", option.price}});
    }
  }
  return entries;
}

AddButton addButton(const std::vector<ModifierGroupInfo>& groups, const OptionSelection& selection, double base) {
  if (const auto missing = missingGroup(groups, selection)) return {.label = "Choose " + lowerText(*missing), .enabled = false};
  if (selectionPrice(base, groups, selection) < 0) return {.label = "Price cannot be negative", .enabled = false};
  return {.label = "Add", .enabled = true};
}

// 2.5 starts as 3, 0.4 rounds to 0 and is raised to 1, and 1500 is lowered to 999. Clamping before
// the cast keeps the value within an int.
int editQuantity(double quantity) {
  const double rounded = std::round(quantity);  // halves away from zero
  return static_cast<int>(std::clamp(rounded, 1.0, 999.0));
}

std::vector<BillLine> billLines(const ServiceCheck& check) {
  std::vector<BillLine> lines;
  for (const CheckItem& item : check.liveItems()) {
    const std::string details = item.details();
    std::string label = details.empty() ? item.name : item.name + " (" + details + ")";
    // Labels must be equal, details included: "Soup" 1 for 4 and "Soup" 2 for 8 become 3 for 12,
    // while "Soup (no salt)" keeps its own line.
    const auto same = std::find_if(lines.begin(), lines.end(), [&](const BillLine& line) { return line.label == label; });
    if (same != lines.end()) {
      same->quantity += item.quantity;
      same->amount += item.lineTotal;
      continue;
    }
    lines.push_back({.label = std::move(label), .quantity = item.quantity, .amount = item.lineTotal});
  }
  return lines;
}

std::optional<double> cashReceived(std::string_view text) { return readTypedNumber(text); }

// With a total of 20, 19.997 covers it and 19.99 does not. An amount that did not read covers
// nothing, not even a total of 0.
bool coversTotal(std::optional<double> received, double total) { return received && *received + 0.004 >= total; }

// A choice with tenders goes as "split" before anything else is looked at; a guest comes next, and
// with neither a guest nor a method the payment falls back to "cash". A guest's name and stay take
// the place of the method's, whose config id is then left out.
RestaurantServiceRepository::Payment paymentOf(const PaymentChoice& choice, std::optional<std::int64_t> sessionId) {
  RestaurantServiceRepository::Payment payment;
  if (!choice.tenders.empty()) {
    payment.method = "split";
  } else if (choice.guest) {
    payment.method = "room_charge";
  } else {
    payment.method = choice.method ? choice.method->methodType : "cash";
  }
  if (!choice.guest && choice.method) payment.methodConfigId = choice.method->id;
  if (choice.guest) {
    payment.methodName = "Room " + choice.guest->roomNumber + " - " + choice.guest->guestName;
    payment.roomStayId = choice.guest->id;
  } else if (choice.method) {
    payment.methodName = choice.method->name;
  }
  payment.tenders = choice.tenders;
  payment.amount = choice.paid;
  payment.sessionId = sessionId;
  return payment;
}

std::string paymentDoneText(const ServiceCheck& check, const PaymentChoice& choice) {
  if (choice.guest) return "Charged to room " + choice.guest->roomNumber + ".";
  if (check.table) return "Paid. The table is being cleared.";
  if (check.isTab()) return "Paid. The tab is closed.";
  return "Paid.";
}

std::vector<int> pendingCourses(const ServiceCheck& check) {
  std::vector<int> courses;
  for (const CheckItem& item : check.items) {
    if (item.isPending()) courses.push_back(item.course);
  }
  // Sorting has to come first, as unique drops equal neighbours: 3, 1, 3 becomes 1, 3. The send
  // takes the front as the first course.
  std::sort(courses.begin(), courses.end());
  courses.erase(std::unique(courses.begin(), courses.end()), courses.end());
  return courses;
}

std::vector<CheckItem> linesGoingOut(const ServiceCheck& check, const std::optional<std::vector<int>>& fireCourses) {
  std::vector<CheckItem> lines;
  for (const CheckItem& item : check.items) {
    if (!item.isPending()) continue;
    // No list lets every pending line through, while an empty list lets none through.
    if (fireCourses && std::find(fireCourses->begin(), fireCourses->end(), item.course) == fireCourses->end()) continue;
    lines.push_back(item);
  }
  return lines;
}

std::string sentDestination(const ServiceCheck& check, const std::vector<CheckItem>& going, const std::optional<ServiceCheck>& answered,
                            const std::vector<KitchenStationInfo>& stations) {
  bool kitchen = false, bar = false;
  for (const CheckItem& line : going) {
    std::optional<bool> toBar;
    if (answered) {
      for (const CheckItem& sent : answered->items) {
        if (sent.id != line.id || sent.station.empty()) continue;
        for (const KitchenStationInfo& station : stations) {
          if (station.name == sent.station) toBar = station.isBar;
        }
      }
    }
    if (toBar.value_or(check.isTab())) {
      bar = true;
    } else {
      kitchen = true;
    }
  }
  if (kitchen && bar) return "kitchen and the bar";
  if (bar || (!kitchen && check.isTab())) return "bar";
  return "kitchen";
}

std::string queuedPaymentText(const RestaurantServiceRepository::Paid& paid, bool knownOffline) {
  if (paid.unreached) {
    return failureText(paid.unreached) + " This payment waits on this device and reaches your sales, till and books once it is sent.";
  }
  if (knownOffline) return "No connection: this payment reaches your sales, till and books when you are back online.";
  return "Waiting to sync: this payment reaches your sales, till and books once the check's earlier changes are sent.";
}
