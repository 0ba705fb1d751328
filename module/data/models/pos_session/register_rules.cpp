/*
 * Decides whether a register is in use and by whom, picks the one to propose to a user, and builds
 * the texts that present it. The functions keep no state. `isOpen` is the base, `belongsToUser`
 * requires an open register, and `canBeSelected` combines the two; the proposal, the subtitle and
 * the option label ask these same questions, so a change to `isOpen` reaches them all.
 */
#include "data/models/pos_session/register_rules.hpp"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"

namespace register_rules {

namespace {

std::string cashierText(const Register& value) { return lowerText(trimView(value.currentCashier.value_or(""))); }

// Dropping blank parts here keeps empty slots from appearing between the separators of the
// subtitle.
void addPart(std::vector<std::string>& parts, std::string_view part) {
  if (!trimView(part).empty()) parts.emplace_back(trimView(part));
}

}  // namespace

bool isOpen(const Register& value) {
  // The session id counts by its presence alone: a register with `isOpen` false but a current
  // session id is still open.
  if (value.isOpen.value_or(false) || value.currentSessionId) return true;
  const std::string status = lowerText(trimView(value.currentSessionStatus.value_or("")));
  return status == "open" || status == "paused";
}

bool belongsToUser(const Register& value, const User* user) {
  // Without a user nothing is owned, so `canBeSelected` then accepts only registers that are not
  // open.
  if (!isOpen(value) || !user) return false;
  const std::string cashier = cashierText(value);
  if (cashier.empty()) return false;
  for (const std::string& identity : {lowerText(trimView(user->email)), lowerText(trimView(user->name))}) {
    if (identity.empty()) continue;
    if (cashier == identity) return true;
  }
  return false;
}

bool canBeSelected(const Register& value, const User* user) { return !isOpen(value) || belongsToUser(value, user); }

// The result points into `registers`, so it is valid only while that vector lives and is not
// changed. Each pass below scans the whole list before the next one starts: the user's own
// register in last place still beats a free one in first place.
const Register* bestRegisterForUser(const std::vector<Register>& registers, const User* user,
                                    std::optional<std::int64_t> preferredId) {
  if (registers.empty()) return nullptr;
  if (preferredId) {
    const Register* preferred = &registers.front();
    for (const Register& value : registers) {
      if (value.id == preferredId) {
        preferred = &value;
        break;
      }
    }
    // When the preferred register is in use by someone else, the passes below decide as if no id
    // had been given.
    if (canBeSelected(*preferred, user)) return preferred;
  }
  for (const Register& value : registers) {
    if (belongsToUser(value, user)) return &value;
  }
  for (const Register& value : registers) {
    if (!trimView(value.deviceId).empty() && canBeSelected(value, user)) return &value;
  }
  for (const Register& value : registers) {
    if (!isOpen(value)) return &value;
  }
  // Reached when all registers are open and none is the user's, so a non-null result is no proof
  // that `canBeSelected` holds for it.
  return &registers.front();
}

std::string subtitle(const Register& value, const User* user) {
  std::vector<std::string> parts;
  addPart(parts, value.code);
  if (!trimView(value.branchName).empty()) {
    addPart(parts, "Branch: " + trimText(value.branchName));
  } else if (!trimView(value.storeName).empty()) {
    addPart(parts, "Branch: " + trimText(value.storeName));
  }
  if (!trimView(value.defaultWarehouseName).empty()) addPart(parts, "Stock: " + trimText(value.defaultWarehouseName));
  addPart(parts, value.location);
  // Ownership is tested before `isOpen` because the user's own register is open too and would
  // otherwise read as in use.
  if (belongsToUser(value, user)) {
    parts.emplace_back("Open by you - continue session");
  } else if (isOpen(value)) {
    const std::string cashier = trimText(value.currentCashier.value_or(""));
    parts.push_back(cashier.empty() ? std::string("In use by another cashier") : "In use by " + cashier);
  } else {
    parts.emplace_back("Available");
  }
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += " \u2022 ";
    joined += part;
  }
  return joined;
}

std::string optionLabel(const Register& value, const User* user) {
  std::string label = value.name + " (" + value.code;
  if (belongsToUser(value, user)) return label + ") - Your session";
  if (isOpen(value)) return label + ") - In use";
  return label + ")";
}

std::string searchText(const Register& value) {
  return value.name + " " + value.code + " " + value.location + " " + value.storeName + " " + value.branchName + " " +
         value.defaultWarehouseName + " " + value.currentCashier.value_or("") + " " + value.deviceId;
}

std::string floatText(double openingFloat) {
  if (std::isfinite(openingFloat) && openingFloat == std::floor(openingFloat)) return typedNumberText(openingFloat, 0);
  // Rounding once, on the total in cents, lets a carry reach the whole part: 12.999 becomes 1300
  // cents and "13.00", not "12.100". The sign is set aside first, since `floor` would pull a
  // negative amount down: -0.5 becomes 50 cents and "-0.50".
  const double cents = std::round(std::fabs(openingFloat) * 100.0);
  return inTypedForm(fmt::format("{}{:.0f}.{:02.0f}", openingFloat < 0 ? "-" : "", std::floor(cents / 100.0), std::fmod(cents, 100.0)));
}

std::optional<double> readOpeningCash(const std::string& text) {
  if (trimView(text).empty()) return 0.0;
  return readTypedNumber(text);
}

}  // namespace register_rules
