#pragma once
// The rules of the check screen that need no screen: the layout for a window width, what a check offers in
// its state, the pending line a new line joins, the add dialog's choice of options and its price, the bill
// lines, the cash received and what a chosen payment sends.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "data/models/restaurant/kitchen_station.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"

// ---- layout ----

struct CheckLayout {
  bool wide = false;        // menu and check side by side
  double panelWidth = 0;    // the check panel's width when wide
  bool compact = false;     // the app bar's actions in a row of their own (narrow only)
  bool operator==(const CheckLayout&) const = default;
};
// From 900 wide: side by side, the check panel 38 % of the width within 340..420; under 600 compact.
CheckLayout checkLayout(double width);

// ---- what the check offers ----

struct CheckOffers {
  bool open = false;          // open or billed
  bool canAdd = false;        // the menu may add
  bool send = false;          // "Send n" in place of the bill button
  int pending = 0;
  std::vector<int> fire = {};  // one "Fire" per held course, ascending
  bool bill = false;          // the bill button enabled
  std::string billLabel = {};  // "Print bill" or "Bill again"
  bool pay = false;
  bool guestsLeft = false;    // "Guests left - free the table" shown
  bool sendFirstNote = false;  // "Send the new items before taking payment."
  bool operator==(const CheckOffers&) const = default;
};
CheckOffers checkOffers(const ServiceCheck& check, bool busy, bool adding = false);

// Product id → the summed quantity over the live lines.
std::map<std::int64_t, double> quantitiesOnCheck(const ServiceCheck& check);

// A quantity as shown: "2" for 2.0, "1.5".
std::string checkQuantity(double quantity);

// ---- adding ----

// The first live pending line a new line joins instead of being added: known only here (a temporary id),
// or any line while the device is known to be offline; the same product, course, seat, note (absent as
// empty) and exactly the chosen options.
std::optional<CheckItem> joinablePendingLine(const ServiceCheck& check, const nlohmann::json& line, bool knownOffline);

// The add dialog's choice: group id (0 without one) → the chosen option ids in the order chosen.
using OptionSelection = std::map<std::int64_t, std::vector<std::int64_t>>;

std::int64_t groupKey(const ModifierGroupInfo& group);
// The active default options with an id of each group, in option order, at most `max_select` (0: all).
OptionSelection defaultSelection(const std::vector<ModifierGroupInfo>& groups);
// Chooses or unchooses an option: a group of at most one behaves as radio buttons; a full group takes no more.
void toggleOption(OptionSelection& selection, const ModifierGroupInfo& group, std::int64_t optionId);
// The first group with fewer chosen options than its minimum.
std::optional<std::string> missingGroup(const std::vector<ModifierGroupInfo>& groups, const OptionSelection& selection);
// The unit price with every chosen option's adjustment.
double selectionPrice(double base, const std::vector<ModifierGroupInfo>& groups, const OptionSelection& selection);
// The chosen option ids, group after group, each group's in the order chosen.
std::vector<std::int64_t> chosenOptions(const std::vector<ModifierGroupInfo>& groups, const OptionSelection& selection);
// The local copy's "_modifiers": one entry per chosen option in group and option order.
nlohmann::json chosenModifierEntries(const std::vector<ModifierGroupInfo>& groups, const std::vector<std::int64_t>& chosen);
struct AddButton {
  std::string label;
  bool enabled = false;
  bool operator==(const AddButton&) const = default;
};
AddButton addButton(const std::vector<ModifierGroupInfo>& groups, const OptionSelection& selection, double base);

// The edit dialog's starting quantity: rounded half away from zero, within 1..999.
int editQuantity(double quantity);

// ---- bill and payment ----

struct BillLine {
  std::string label;
  double quantity = 0;
  double amount = 0;
  bool operator==(const BillLine&) const = default;
};
// The live lines merged by label (name, or name and " (details)"), at the place of the first.
std::vector<BillLine> billLines(const ServiceCheck& check);

// The typed cash received under the business's separators; none when it does not read.
std::optional<double> cashReceived(std::string_view text);
// Whether the amount received covers the total within 0.004.
bool coversTotal(std::optional<double> received, double total);

// What the pay dialog closes with.
struct PaymentChoice {
  std::optional<ChargeableGuest> guest = std::nullopt;
  std::optional<PaymentMethodConfig> method = std::nullopt;
  double paid = 0;
  std::vector<nlohmann::json> tenders = {};
};
// The payment the repository writes for a choice and the cash session in use.
RestaurantServiceRepository::Payment paymentOf(const PaymentChoice& choice, std::optional<std::int64_t> sessionId);
// What the check says of a payment that waits in the outbox: the failure that found the server out of reach
// in its own words when it was sent (a gateway's refusal, a time-out), that there is no connection when the
// device knows it is offline, else that it waits for the check's earlier changes to be sent.
std::string queuedPaymentText(const RestaurantServiceRepository::Paid& paid, bool knownOffline);
// "Charged to room 12.", "Paid. The table is being cleared.", "Paid. The tab is closed." or "Paid.".
std::string paymentDoneText(const ServiceCheck& check, const PaymentChoice& choice);

// The distinct courses of the pending lines, ascending.
std::vector<int> pendingCourses(const ServiceCheck& check);
// The pending lines going out, in the check's order: of `fireCourses` only when given.
std::vector<CheckItem> linesGoingOut(const ServiceCheck& check, const std::optional<std::vector<int>>& fireCourses);
// Where the sent lines went, as "Sent to the " ends: "kitchen", "bar" or "kitchen and the bar". Each line
// goes where the server's answer puts it: to the bar when its station is a bar station, to the kitchen at any
// other station it names; a line at no station named (or a station not listed) goes to the check's own
// place, the bar for a tab and else the kitchen.
std::string sentDestination(const ServiceCheck& check, const std::vector<CheckItem>& going, const std::optional<ServiceCheck>& answered,
                            const std::vector<KitchenStationInfo>& stations);
