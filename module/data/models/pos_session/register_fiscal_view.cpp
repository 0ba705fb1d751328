/*
 * Turns a register's stored fiscal data into labels, tones, chips and card states. Configuration
 * readers go through `configSource`, `section` and `lookup`, which settle where a value sits and
 * which key spelling is used, and the label functions word what comes back. Link states come from
 * the getters of `Register`, tested in a fixed order where the first match decides the wording.
 * `toolMessage` and `evidenceOf` read a tool's reply instead of a register. Nothing here changes
 * its input, and the one shared object is the constant field table near the end.
 */
#include "data/models/pos_session/register_fiscal_view.hpp"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"

namespace register_fiscal {

namespace {

using json = nlohmann::json;

// Tells a real answer from a placeholder. Blank text and empty maps or lists count as nothing,
// while 0 and false count as something, so `lookup` keeps a camel-case key set to false and does
// not move on to the snake-case one.
bool holdsSomething(const json& value) {
  if (value.is_null()) return false;
  if (value.is_string()) return !trimView(value.get_ref<const std::string&>()).empty();
  if (value.is_object() || value.is_array()) return !value.empty();
  return true;
}

// The server's bookkeeping as a map even when the field holds another type, so callers can look up
// keys without a type check.
json versions(const Register& value) { return safeMap(value.mraEisConfigVersions); }

// Goes two levels down, from the terminal section to its offline limit. The outer `safeMap` turns
// a limit that is absent or no map into an empty one, and both raw limit readers then find nothing
// in it.
json offlineLimit(const Register& value) {
  return safeMap(lookup(section(value, "terminalConfiguration", "terminal_configuration"), "offlineLimit", "offline_limit"));
}

// Returned unconverted, because callers must tell false from absent and each accepts its own set
// of text forms.
json activeFlag(const Register& value) {
  return lookup(section(value, "terminalConfiguration", "terminal_configuration"), "isActiveTerminal", "is_active_terminal");
}

// True when at least one of the three states holds. The selling label and the activation card
// share this test, so a new state that needs a fresh code belongs here.
bool freshCodeNeeded(const Register& value) {
  return value.mraEisRequiresReactivation() || value.mraEisRequiresMraReset() || value.mraEisActivationOutcomeUnknown();
}

// The section's own version number comes first, then the bookkeeping keys in the order given. With
// `versionNo` 3 in the section and "global" 2 in the bookkeeping the result is "3"; without a
// section it is "2". Empty text means that no candidate had a value.
std::string versionOf(const Register& value, const char* camel, const char* snake, std::vector<const char*> keys) {
  const json part = section(value, camel, snake);
  const json marks = versions(value);
  std::vector<json> candidates{jsonMember(part, "versionNo"), jsonMember(part, "version_no")};
  for (const char* key : keys) candidates.push_back(jsonMember(marks, key));
  return firstText(candidates);
}

std::string hoursText(double hours) {
  if (hours == std::trunc(hours)) return fmt::format("{:.0f} {}", hours, countNoun(hours, "hour"));
  return PriceFormatter::formatWithoutSymbol(hours, 1) + " hours";
}

}  // namespace

// Null, maps, lists and unlisted texts are false, so a missing key reads as not set. Negative
// numbers and fractions are true, since the test is only for being different from 0.
bool truthy(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const std::string t = lowerText(trimView(value.get_ref<const std::string&>()));
    return t == "true" || t == "1" || t == "yes" || t == "y";
  }
  return false;
}

// Builds a new map, so the result stays valid after the value it was read from is gone.
json safeMap(const json& value) {
  if (!value.is_object()) return json::object();
  json out = json::object();
  for (const auto& [key, item] : value.items()) out[key] = item;
  return out;
}

// A value for which `json_value::text` gives nothing is shown as its JSON form, so a map or list
// still yields visible text. Null is caught first, since its JSON form would be the word "null".
std::string text(const json& value) {
  if (value.is_null()) return "";
  return trimText(json_value::text(value).value_or(value.dump()));
}

// Order is priority: callers list the preferred key first. Null and blank entries are passed over,
// so {null, "  ", "7"} gives "7".
std::string firstText(const std::vector<json>& values) {
  for (const auto& value : values) {
    if (value.is_null()) continue;
    std::string t = text(value);
    if (!t.empty()) return t;
  }
  return "";
}

// The text is wrapped as a JSON string so that the shared number parser applies its rules to it.
// The parentheses matter, as braces could build a one-element array instead.
std::optional<double> rawDouble(const std::string& raw) {
  if (trimView(raw).empty()) return std::nullopt;
  return json_value::number(json(raw));
}

// Accepts the configuration either bare or wrapped in `data`. An empty `data` is ignored, so
// {"data": {}, "terminalConfiguration": {...}} is read from the outer map.
json configSource(const Register& value) {
  const json config = safeMap(value.mraEisLatestConfig);
  const json& data = jsonMember(config, "data");
  // Returning by value copies the part out before the local `config` is destroyed.
  if (data.is_object() && !data.empty()) return data;
  return config;
}

// When `camel` holds nothing and `snake` is null, the first value is returned as it is, so the
// result can be null, blank or empty and callers still check its type. With `camel` {} and `snake`
// {"a": 1} the second one wins.
json lookup(const json& map, const char* camel, const char* snake) {
  const json& first = jsonMember(map, camel);
  if (holdsSomething(first)) return first;
  const json& second = jsonMember(map, snake);
  return second.is_null() ? first : second;
}

// Works on the configuration source anew at each call and returns a copy, so callers may keep the
// result but should not call it in a tight loop.
json section(const Register& value, const char* camel, const char* snake) {
  return safeMap(lookup(configSource(value), camel, snake));
}

// The server's own mark is asked first and settles the answer when true. Otherwise the
// configuration's flag must say false, as a boolean or as the text "false"; an absent flag, a
// number or another text does not make the terminal inactive.
bool terminalReportedInactive(const Register& value) {
  if (truthy(jsonMember(versions(value), "terminal_reported_inactive"))) return true;
  const json flag = activeFlag(value);
  if (flag.is_boolean()) return !flag.get<bool>();
  if (flag.is_string()) return lowerText(trimView(flag.get_ref<const std::string&>())) == "false";
  return false;
}

std::string latestConfigActiveFlagLabel(const Register& value) {
  const json flag = activeFlag(value);
  // Two variables are needed because an unreadable flag must not look like an inactive one.
  // `active` counts only when `known` is set.
  bool known = false;
  bool active = false;
  if (flag.is_boolean()) {
    known = true;
    active = flag.get<bool>();
  } else if (flag.is_string()) {
    const std::string t = lowerText(trimView(flag.get_ref<const std::string&>()));
    if (t == "true" || t == "1") known = active = true;
    // `active` keeps its initial false here, so the text "0" ends as known and inactive.
    if (t == "false" || t == "0") known = true;
  }
  if (!known) return "Not reported by latest config";
  return active ? "Active in latest config" : "Inactive in latest config only";
}

bool leviesLoaded(const Register& value) {
  const json levies = lookup(section(value, "taxpayerConfiguration", "taxpayer_configuration"), "activatedLevies",
                             "activated_levies");
  return levies.is_array() && !levies.empty();
}

// The first spelling present decides, even when its list is empty or it is no list; the later
// spellings are then not tried. With "taxrates" [] and "taxRates" [1] the result is false.
bool taxRatesLoaded(const Register& value) {
  const json global = section(value, "globalConfiguration", "global_configuration");
  for (const char* key : {"taxrates", "taxRates", "tax_rates"}) {
    // This check must come before the access below: `global` is const, and indexing a const JSON
    // map with an absent key is undefined.
    if (global.contains(key)) {
      const json& rates = global[key];
      return rates.is_array() && !rates.empty();
    }
  }
  return false;
}

// Gives text rather than a number so that labels can show a value that does not parse, while the
// threshold check converts it with `rawDouble`. Empty means no limit was received, which differs
// from a limit of 0.
std::string offlineMaxAgeRaw(const Register& value) {
  const json limit = offlineLimit(value);
  return firstText({jsonMember(limit, "maxTransactionAgeInHours"), jsonMember(limit, "max_transaction_age_in_hours")});
}

std::string offlineMaxAmountRaw(const Register& value) {
  const json limit = offlineLimit(value);
  // Both spellings of the key, with one m and with two, are accepted in either naming style, and
  // the first that has text wins.
  return firstText({jsonMember(limit, "maxCummulativeAmount"), jsonMember(limit, "maxCumulativeAmount"),
                    jsonMember(limit, "max_cummulative_amount"), jsonMember(limit, "max_cumulative_amount")});
}

// Blocking states are tested before the operational ones, so a blocked register with 12 submitted
// transactions still reads as blocked. A pending confirmation likewise goes ahead of a needed
// reactivation.
std::string fiscalSellingStatusLabel(const Register& value) {
  if (value.mraEisBlocked()) return "Blocked by MRA - check block message";
  if (value.mraEisConfirmationPending()) return "Activation confirmation pending";
  if (freshCodeNeeded(value)) return "Reactivation required before fiscal selling";
  if (value.mraEisLastTransactionCount > 0) return "Operational - fiscal sales have been submitted";
  if (value.mraEisEnabled && value.hasMraEisLocalLink()) return "Operational - fiscal selling link is active";
  if (value.hasMraEisLocalLink()) return "Ready locally - use sale or block check to confirm";
  return "Not fiscalized";
}

std::string offlineTimeLimitLabel(const Register& value) {
  const std::string raw = offlineMaxAgeRaw(value);
  if (raw.empty()) return "Not received from MRA";
  const auto hours = rawDouble(raw);
  // Text that is not a number is shown as received instead of being hidden.
  if (!hours) return raw;
  // A limit of 0 is a real setting that forbids offline sales by time, so it gets its own wording,
  // apart from the missing limit above.
  if (*hours == 0) return "0 hours - offline fiscal sales disabled by time";
  return hoursText(*hours);
}

// Follows the same steps as the time limit: missing, not a number, zero, then a formatted amount.
std::string offlineAmountLimitLabel(const Register& value) {
  const std::string raw = offlineMaxAmountRaw(value);
  if (raw.empty()) return "Not received from MRA";
  const auto amount = rawDouble(raw);
  if (!amount) return raw;
  if (*amount == 0) return PriceFormatter::format(0) + " - offline fiscal sales disabled by amount";
  return PriceFormatter::format(*amount);
}

// Parts without a version are left out. With global 3 and terminal 5 and no taxpayer version the
// label is "Global 3 / Terminal 5".
std::string configVersionsLabel(const Register& value) {
  std::vector<std::string> parts;
  const std::string global = versionOf(value, "globalConfiguration", "global_configuration",
                                       {"global_config_version", "global", "global_version"});
  const std::string taxpayer = versionOf(value, "taxpayerConfiguration", "taxpayer_configuration",
                                         {"taxpayer_config_version", "taxpayer", "taxpayer_version"});
  const std::string terminal = versionOf(value, "terminalConfiguration", "terminal_configuration",
                                         {"terminal_config_version", "terminal", "terminal_version"});
  if (!global.empty()) parts.push_back("Global " + global);
  if (!taxpayer.empty()) parts.push_back("Taxpayer " + taxpayer);
  if (!terminal.empty()) parts.push_back("Terminal " + terminal);
  if (parts.empty()) return "Not received from MRA";
  std::string out;
  // `out` is empty only before the first part, so the separator goes between parts and not in
  // front.
  for (const auto& part : parts) out += (out.empty() ? "" : " / ") + part;
  return out;
}

// The opening words of these texts are read by `thresholdTone`, so a change of wording here can
// change the colour there.
std::string offlineThresholdStatus(const Register& value, const std::optional<QueueFigures>& figures) {
  if (!figures) return "Checking local offline queue...";
  // An empty queue is ready whatever the limits are, so this comes before the limits are read.
  if (figures->count <= 0) return "Ready - no queued offline fiscal sales";
  const auto hours = rawDouble(offlineMaxAgeRaw(value));
  const auto amount = rawDouble(offlineMaxAmountRaw(value));
  // Both limits must be numbers. One missing limit stops the check, since the queue cannot be
  // judged on the other alone.
  if (!hours || !amount) return "Sync MRA settings before certifying offline thresholds";
  constexpr const char* kBlocked = "Blocked until online sync - MRA offline threshold exceeded";
  if (figures->oldestAge) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(*figures->oldestAge).count();
    // The age is cut down to whole minutes and must exceed the limit, not just reach it. A limit
    // of 24 hours is 1440 minutes: an age of 1440 minutes 59 seconds passes and 1441 minutes
    // blocks. Without an oldest age this test is skipped and the amount alone decides.
    if (static_cast<double>(minutes) > std::round(*hours * 60)) return kBlocked;
  }
  // A total equal to the limit is still within it; with a limit of 0, a total above 0 blocks.
  if (figures->amount > *amount) return kBlocked;
  return "Within stored MRA offline limits";
}

// Judges by the start of the text made by `offlineThresholdStatus`. The "Checking" text matches no
// prefix and stays neutral.
Tone thresholdTone(const std::string& status) {
  if (status.starts_with("Blocked")) return Tone::red;
  if (status.starts_with("Sync")) return Tone::amber;
  if (status.starts_with("Within") || status.starts_with("Ready")) return Tone::green;
  return Tone::neutral;
}

std::string ageLabel(const std::optional<std::chrono::microseconds>& age) {
  if (!age) return "No queued offline fiscal sales";
  // A negative age, as a clock set back could give, is raised to 0 and shows as "0m".
  const auto minutesTotal = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::minutes>(*age).count());
  const std::int64_t days = minutesTotal / (24 * 60);
  const std::int64_t hours = minutesTotal / 60;
  // Minutes are dropped once there is a full day: 1590 minutes are 26 hours, shown as "1d 2h".
  if (days >= 1) return fmt::format("{}d {}h", days, hours % 24);
  if (hours >= 1) return fmt::format("{}h {}m", hours, minutesTotal % 60);
  return fmt::format("{}m", minutesTotal);
}

std::string salesCount(int count) { return std::to_string(count) + (count == 1 ? " sale" : " sales"); }

// The chips come back in a fixed order. Those built with `either` depend on the register, while
// those built with `green`, and the hardware walkthrough, are constant.
std::vector<Chip> certificationChips(const Register& value) {
  // Activation needs credentials, at least one of the two terminal ids, a terminal position and a
  // taxpayer id. Ids and positions made of spaces alone do not count.
  const bool activated = value.mraEisHasCredentials &&
                         (!trimView(value.mraEisTerminalId).empty() || !trimView(value.mraEisGlobalTerminalId).empty()) &&
                         !trimView(value.mraEisTerminalPosition).empty() && !value.mraEisTaxpayerId().empty();
  const auto either = [](bool ok, const char* yes, const char* no) {
    return Chip{.label = ok ? yes : no, .tone = ok ? Tone::green : Tone::amber};
  };
  // Takes the chip by value, so the code can be filled in on the copy before it is returned.
  auto chip = [](const char* code, Chip base) {
    base.code = code;
    return base;
  };
  const auto green = [](const char* label) { return Chip{.label = label, .tone = Tone::green}; };
  const bool stored = !value.mraEisLatestConfig.empty();
  return {
      chip("TC-INV001", either(activated, "Terminal activated", "Needs activation")),
      chip("TC-INV002", green("Catalogue sync")),
      chip("TC-INV003", green("B2C/B2B sales")),
      chip("TC-INV003-A", green("Buyer TIN check")),
      chip("TC-INV003-B", green("Auth code check")),
      chip("TC-TAX-005", either(taxRatesLoaded(value), "MRA tax rates loaded", "Sync required")),
      chip("TC-TAX-006", either(leviesLoaded(value), "Levies loaded", "When MRA config has levy")),
      chip("TC-OFF-007", green("Offline queue/sync")),
      chip("TC-OFF-008", either(!offlineMaxAgeRaw(value).empty(), "Time limit loaded", "Sync required")),
      chip("TC-OFF-009", either(!offlineMaxAmountRaw(value).empty(), "Amount limit loaded", "Sync required")),
      chip("TC-CONF010", either(stored, "Versions stored", "Sync required")),
      chip("TC-REC-011", green("QR receipt support")),
      chip("TC-REC-012", green("Validation URL/signature")),
      chip("TC-REC-012-A", green("Void request")),
      chip("TC-REC-012-B", green("Void list")),
      chip("TC-SALE-ONLINE", green("Last online sale")),
      chip("TC-SALE-OFFLINE", green("Last offline sale")),
      chip("TC-INV-013", green("Fiscal sequence")),
      chip("TC-INV-014", green("MRA invoice format")),
      chip("TC-RS-015", green("Relief supply")),
      chip("TC-RS-016", green("VAT5 validation")),
      chip("TC-UT-017", Chip{.label = "Hardware walkthrough", .tone = Tone::amber}),
  };
}

Status linkStatus(const Register& value) {
  // The label is chosen first and the tone in a second chain. Each assignment below replaces the
  // whole `Status` and resets its tone to neutral, so the tone must be set afterwards.
  Status status;
  if (value.mraEisRequiresMraReset()) {
    status = {"MRA reset required", "warning"};
  } else if (value.mraEisActivationOutcomeUnknown()) {
    status = {"MRA status needs checking", "help"};
  } else if (value.mraEisRequiresReactivation()) {
    status = {"MRA reactivation required", "warning"};
  } else if (value.mraEisEnabled) {
    status = {"Linked to MRA EIS", "verified"};
  } else if (value.mraEisConfirmationPending()) {
    status = {"MRA confirmation pending", "pending"};
  } else if (value.hasMraEisLocalLink()) {
    status = {"MRA link paused", "link_off"};
  } else {
    status = {"Not linked", "link_off"};
  }
  // The tone has its own order of tests. A register that is not enabled, not pending and needs no
  // reactivation keeps the neutral tone, whether its link is paused or absent.
  if (value.mraEisRequiresReactivation() || value.mraEisActivationOutcomeUnknown()) {
    status.tone = Tone::red;
  } else if (value.mraEisEnabled) {
    status.tone = Tone::green;
  } else if (value.mraEisConfirmationPending()) {
    status.tone = Tone::amber;
  }
  return status;
}

// Tests run in the order of `linkStatus`, but only after the local link is confirmed. A paused
// link is amber here, where the status box leaves it neutral.
std::optional<Status> listChip(const Register& value) {
  if (!value.hasMraEisLocalLink()) return std::nullopt;
  if (value.mraEisRequiresMraReset()) return Status{"MRA reset required", "warning", Tone::red};
  if (value.mraEisActivationOutcomeUnknown()) return Status{"MRA status needs checking", "help", Tone::red};
  if (value.mraEisRequiresReactivation()) return Status{"MRA reactivation required", "warning", Tone::red};
  if (value.mraEisEnabled) {
    const std::string id = trimText(value.mraEisTerminalId);
    // With a terminal id of " T5 " the label is "MRA T5"; a blank id falls back to the general
    // wording.
    return Status{id.empty() ? "MRA linked" : "MRA " + id, "verified", Tone::green};
  }
  if (value.mraEisConfirmationPending()) return Status{"MRA confirmation pending", "pending", Tone::amber};
  return Status{"MRA link paused", "link", Tone::amber};
}

// The flags are set before the wording, and the branches below use them. A pending confirmation is
// tested first because it asks for the code used earlier, whereas the next two branches ask for a
// fresh one.
ActivationCard activationCard(const Register& value) {
  ActivationCard card;
  card.pending = value.mraEisConfirmationPending();
  card.freshCodeNeeded = freshCodeNeeded(value);
  card.linked = value.hasMraEisLocalLink();
  card.enabled = value.mraEisEnabled;
  card.codeRequired = !card.linked || card.pending || card.freshCodeNeeded;
  // Exactly the opposite of `codeRequired`: one of the two is true and the other false. Change
  // both together.
  card.linkActionsOffered = card.linked && !card.pending && !card.freshCodeNeeded;
  if (card.pending) {
    card.mainLabel = "Complete Confirmation";
    card.mainIcon = "pending_actions";
    card.hint = "Paste the same TAC used earlier";
    card.help = "Paste the same TAC used earlier. This completes the final MRA confirmation step.";
  } else if (value.mraEisRequiresMraReset()) {
    card.mainLabel = "Activate New TAC";
    card.mainIcon = "restart_alt";
    card.hint = "Paste the reset/reissued TAC";
    card.help = "Use a fresh TAC only after MRA resets or reissues this terminal.";
  } else if (value.mraEisRequiresReactivation() || value.mraEisActivationOutcomeUnknown()) {
    card.mainLabel = "Reactivate Terminal";
    card.mainIcon = "restart_alt";
    card.hint = "Paste a fresh TAC from MRA";
    card.help = "A fresh TAC is required before fiscal sales can resume on this register.";
  } else if (!card.linked) {
    card.mainLabel = "Activate Terminal";
    card.mainIcon = "verified";
    card.hint = "Paste the code issued by MRA";
    card.help = "Paste the TAC issued by MRA after this terminal is approved in the MRA portal.";
  } else if (!card.enabled) {
    // From here on the register is linked, not pending and needs no fresh code, so `codeRequired`
    // is false and the hint and help stay empty.
    card.mainLabel = "Enable Link";
    card.mainIcon = "link";
  } else {
    card.mainLabel = "Already Active";
    card.mainIcon = "link";
    card.alreadyActive = true;
  }
  return card;
}

// The kind of tool is inferred from the keys present in the payload, and the first known key
// decides. A payload with none of them, or a reply without one, falls through to the reply's own
// texts.
std::string toolMessage(const json& reply, const std::string& fallback) {
  const json& response = jsonMember(reply, "response");
  const json& payload = jsonMember(response, "data");
  if (response.is_object() && payload.is_object()) {
    // Accepts a JSON boolean only; the text "true" or the number 1 counts as not true.
    const auto isTrue = [&](const char* key) {
      const json& v = jsonMember(payload, key);
      return v.is_boolean() && v.get<bool>();
    };
    if (payload.contains("requiresAuthorizationCode")) {
      const std::string tin = text(jsonMember(payload, "tin"));
      // An unknown TIN is reported before the authorization answer is looked at. A missing
      // `tinExists` also reads as not found.
      if (!isTrue("tinExists")) return "Buyer TIN " + tin + " was not found by MRA.";
      if (isTrue("requiresAuthorizationCode")) return "Buyer TIN " + tin + " requires an MRA authorization code.";
      return "Buyer TIN " + tin + " does not require an authorization code.";
    }
    if (payload.contains("isValidAuthorizationCode")) {
      return isTrue("isValidAuthorizationCode") ? "Buyer authorization code is valid." : "Buyer authorization code is not valid.";
    }
    if (payload.contains("isBlocked")) {
      if (!isTrue("isBlocked")) return "Fiscal terminal is not blocked.";
      const std::string reason = text(jsonMember(payload, "blockingReason"));
      return reason.empty() ? "Fiscal terminal is blocked by MRA." : "Fiscal terminal is blocked: " + reason;
    }
    if (payload.contains("isUnblocked")) {
      return isTrue("isUnblocked") ? "Fiscal terminal has been unblocked by MRA." : "Fiscal terminal is not yet unblocked.";
    }
    if (const json& items = jsonMember(payload, "items"); items.is_array()) {
      const json& total = jsonMember(payload, "totalCount");
      // The reported total is preferred over the length of the list, which may hold fewer entries:
      // 10 items with a `totalCount` of 25 give "25". The list length is used when the total is
      // absent or null.
      const std::string count = total.is_null() ? std::to_string(items.size()) : text(total);
      return "MRA returned " + count + " fiscal void request" + (count == "1" ? "" : "s") + ".";
    }
    if (payload.contains("approvalStatus")) {
      const std::string status = text(jsonMember(payload, "approvalStatus"));
      return status.empty() ? "Fiscal receipt cancellation request submitted."
                            : "Fiscal receipt cancellation submitted. Status: " + status + ".";
    }
    if (const json& header = jsonMember(payload, "invoiceHeader"); header.is_object()) {
      const std::string number = text(jsonMember(header, "invoiceNumber"));
      return number.empty() ? "MRA returned the last fiscal transaction." : "MRA returned fiscal invoice " + number + ".";
    }
  }
  for (const char* key : {"message", "details"}) {
    const std::string t = text(jsonMember(reply, key));
    if (!t.empty()) return t;
  }
  return fallback;
}

namespace {

// Readers built from one another: each wraps `answerText` in the objects to enter first, so
// `headerText` looks in "data", then in "invoiceHeader", then reads the key. The rows of the
// evidence macro use these names, so they must be declared before the table.
const auto answerText = onValue([](const json& value) { return text(value); });
const auto dataText = inObject("data", answerText);
const auto headerText = inObject("data", inObject("invoiceHeader", answerText));
const auto summaryText = inObject("data", inObject("invoiceSummary", answerText));

const auto kEvidenceFields = std::tuple{TAVRIN_FISCAL_EVIDENCE_FIELDS(TAVRIN_RECORD_FIELD, Evidence)};

}  // namespace

// The answer is the reply's "response" when it holds one, else the reply itself.
Evidence evidenceOf(const json& reply) {
  // A null "response" counts as absent, so a reply that carries "data" at its top level is read
  // directly.
  const json& response = jsonMember(reply, "response");
  const json& answer = response.is_null() ? reply : response;
  Evidence evidence = readFields<Evidence>(answer, kEvidenceFields);
  // The row of `rawJson` names no key, so it is filled here, after `readFields` has produced the
  // whole record. It holds the same part of the reply that the fields were read from.
  evidence.rawJson = answer.dump(2);
  return evidence;
}

}  // namespace register_fiscal
