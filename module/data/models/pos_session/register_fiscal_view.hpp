#pragma once
// How the register screens read and word a register's link to the revenue authority's e-invoicing
// system: the loose readers of the server's bookkeeping (`mra_eis_config_versions`) and of the latest
// configuration the authority returned (`mra_eis_latest_config`), the labels of the link's status and of
// the certification checks, the offline-queue thresholds, the activation card's state, and the messages
// made from the replies of the fiscal tools. Plain functions; none fails on missing or odd values.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/pos_session/register.hpp"
#include "data/models/record_fields.hpp"

namespace register_fiscal {

// The meaning a status colour carries: green, amber, red, grey, or the page's normal text colour.
enum class Tone { neutral, green, amber, red, grey };

// ---- loose readers ----

// A boolean as it is; a number unless 0; a text that is "true", "1", "yes" or "y" (trimmed, any case).
bool truthy(const nlohmann::json& value);
// Text keys kept; any other value gives an empty map.
nlohmann::json safeMap(const nlohmann::json& value);
// The value's text, trimmed; empty for none.
std::string text(const nlohmann::json& value);
// The first value whose trimmed text is not empty.
std::string firstText(const std::vector<nlohmann::json>& values);
// A decimal number, none for an empty text or one that is not a number.
std::optional<double> rawDouble(const std::string& text);

// The latest configuration's `data` when that is a non-empty map, else the configuration itself.
nlohmann::json configSource(const Register& value);
// `camel` of the map, or `snake` when `camel` is absent or holds nothing (null, blank, empty).
nlohmann::json lookup(const nlohmann::json& map, const char* camel, const char* snake);
// A section of the configuration source; a section that is no map is empty.
nlohmann::json section(const Register& value, const char* camel, const char* snake);

// ---- certification readers ----

bool terminalReportedInactive(const Register& value);
std::string latestConfigActiveFlagLabel(const Register& value);
bool leviesLoaded(const Register& value);
bool taxRatesLoaded(const Register& value);
std::string offlineMaxAgeRaw(const Register& value);
std::string offlineMaxAmountRaw(const Register& value);
std::string fiscalSellingStatusLabel(const Register& value);
std::string offlineTimeLimitLabel(const Register& value);
std::string offlineAmountLimitLabel(const Register& value);
std::string configVersionsLabel(const Register& value);

// The device's queue of offline fiscal sales as the threshold check sees it.
struct QueueFigures {
  int count = 0;
  double amount = 0;
  std::optional<std::chrono::microseconds> oldestAge = {};
};
// "Checking local offline queue..." without figures, else the first rule that applies.
std::string offlineThresholdStatus(const Register& value, const std::optional<QueueFigures>& figures);
Tone thresholdTone(const std::string& status);
// "No queued offline fiscal sales", "1d 2h", "1h 30m", "45m".
std::string ageLabel(const std::optional<std::chrono::microseconds>& age);
// "1 sale", "3 sales".
std::string salesCount(int count);

struct Chip {
  std::string code = {};
  std::string label = {};
  Tone tone = Tone::green;
};
std::vector<Chip> certificationChips(const Register& value);

// ---- link status ----

struct Status {
  std::string label = {};
  std::string icon = {};
  Tone tone = Tone::neutral;
};
// The details' status box: "MRA reset required" ... "Not linked".
Status linkStatus(const Register& value);
// The registers list's chip of a linked register; none when the register has no local link.
std::optional<Status> listChip(const Register& value);

// ---- the activation card ----

struct ActivationCard {
  std::string mainLabel = {};
  std::string mainIcon = {};
  bool codeRequired = false;
  std::string hint = {};
  std::string help = {};
  bool alreadyActive = false;
  bool pending = false;
  bool freshCodeNeeded = false;
  bool linked = false;
  bool enabled = false;
  bool linkActionsOffered = false;
};
ActivationCard activationCard(const Register& value);

// ---- fiscal tool replies ----

// The message of a tool's reply: by its payload's keys, else the reply's message or details, else the
// fallback.
std::string toolMessage(const nlohmann::json& reply, const std::string& fallback);

// What a tool's answer shows of the invoice it names: keys of the answer's "data", of the "invoiceHeader"
// and "invoiceSummary" objects in it, and of the answer; and the raw answer as text.
#define TAVRIN_FISCAL_EVIDENCE_FIELDS(F, R) \
  F(R, std::string, invoiceNumber, {}, "invoiceNumber", headerText) \
  F(R, std::string, submitted, {}, "dateSubmitted", dataText) \
  F(R, std::string, buyerTin, {}, "buyerTIN", headerText) \
  F(R, std::string, invoiceTotal, {}, "invoiceTotal", summaryText) \
  F(R, std::string, totalVat, {}, "totalVAT", summaryText) \
  F(R, std::string, offlineSignature, {}, "offlineSignature", summaryText) \
  F(R, std::string, remark, {}, "remark", answerText) \
  F(R, std::string, rawJson, {}) /* indented by two spaces per level */
struct Evidence {
  TAVRIN_FISCAL_EVIDENCE_FIELDS(TAVRIN_RECORD_MEMBER, Evidence)
};
Evidence evidenceOf(const nlohmann::json& reply);

}  // namespace register_fiscal
