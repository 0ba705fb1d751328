/*
 * Turns the refusal text and HTTP status of a queued write into a kind of problem, and that into a
 * title, an explanation and a list of fixes for the user. classifySyncError is the centre:
 * isPermanentSyncFailure uses it when there is no status, and SyncIssue::problem feeds it the
 * stored reason for describeSyncProblem. The other half words the write itself, from its entity
 * type, path, method and payload. Payload readers go through SyncIssue::body, which gives an
 * object whatever was stored, so odd payloads lead to shorter texts.
 */
#include "data/models/offline/sync_issue.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/utils/pack_units.hpp"
#include "core/utils/text.hpp"

namespace {

// Indexed by the enumerator's value, so the order must follow the declaration of SyncProblem; a
// new enumerator needs its name at the same position.
constexpr std::array<std::string_view, 11> kProblemNames{
    "terminalBlocked", "sessionClosed", "insufficientStock", "missingRecord", "duplicate", "permission",
    "signIn",          "validation",    "serverError",       "connection",    "unknown"};

// 401 is left out, so an expired sign-in does not count as final, and neither does a 5xx answer.
constexpr std::array<int, 7> kFinalStatuses{400, 403, 404, 405, 409, 410, 422};

}  // namespace

std::string toString(SyncProblem problem) {
  return "SyncProblem." + std::string(kProblemNames[static_cast<std::size_t>(problem)]);
}

bool isPermanentSyncFailure(std::optional<int> httpStatus, std::string_view message) {
  if (httpStatus) {
    for (int status : kFinalStatuses) {
      if (status == *httpStatus) return true;
    }
    return false;
  }
  // The terminal rule is the first one in classifySyncError, so other phrases in the same text
  // cannot hide a blocked terminal.
  return classifySyncError(message, std::nullopt) == SyncProblem::terminalBlocked;
}

// The rules run from top to bottom and the first match wins, so moving one changes results.
// Phrases are compared with the lower-cased text and must be written in lower case. A missing
// status becomes 0, which fails every status test.
SyncProblem classifySyncError(std::string_view message, std::optional<int> httpStatus) {
  const std::string text = lowerText(message);
  const int status = httpStatus.value_or(0);
  if (containsAny(text, {"blocked by mra", "terminal is blocked", "mra has blocked", "blocked this terminal"})) {
    return SyncProblem::terminalBlocked;
  }
  if (status == 401) return SyncProblem::signIn;
  if (containsAny(text, {"authentication credentials", "token is invalid", "not authenticated",
                         "session expired, please sign in"})) {
    return SyncProblem::signIn;
  }
  if (containsAny(text, {"session is closed", "session has been closed", "session is not open", "no open session",
                         "session was closed", "closed session"})) {
    return SyncProblem::sessionClosed;
  }
  if (containsAny(text, {"insufficient stock", "not enough stock", "out of stock", "exceeds available"})) {
    return SyncProblem::insufficientStock;
  }
  // Tested ahead of the general 4xx rule: a 400 with "Reference already exists" is a duplicate,
  // not a validation problem.
  if (containsAny(text, {"already exists", "duplicate", "already been", "already recorded", "unique"})) {
    return SyncProblem::duplicate;
  }
  // The bare status counts after the more telling phrases: a 403 saying "no open session" has
  // already been sorted as sessionClosed.
  if (status == 403) return SyncProblem::permission;
  if (containsAny(text, {"permission", "not allowed", "forbidden"})) return SyncProblem::permission;
  if (status == 404) return SyncProblem::missingRecord;
  if (containsAny(text, {"not found", "does not exist", "no longer exists", "invalid pk", "object does not exist"})) {
    return SyncProblem::missingRecord;
  }
  // Comes before the connection phrases, so a 504 with "Gateway timeout" is a server problem,
  // while the same text without a status is a connection problem.
  if (status >= 500) return SyncProblem::serverError;
  if (containsAny(text, {"connection", "timeout", "timed out", "socket", "host lookup", "network", "could not reach"})) {
    return SyncProblem::connection;
  }
  // Takes the 4xx answers no earlier rule claimed, such as a 409 whose text has none of the
  // phrases.
  if (status >= 400) return SyncProblem::validation;
  if (containsAny(text, {"server returned 5", "internal server error", "bad gateway", "service unavailable"})) {
    return SyncProblem::serverError;
  }
  // Unrecognised text still counts as a refusal with a reason to show; unknown is left for a blank
  // text with no status, or one below 400 other than 0.
  if (!trimView(message).empty()) return SyncProblem::validation;
  return SyncProblem::unknown;
}

// ---- the user's view of queued writes ----

namespace {

using json = nlohmann::json;

// Indexed by the value of SyncFix, so it must keep that enumeration's order.
constexpr std::array<std::string_view, 5> kFixNames{"retry", "discard", "openRegisters", "openStock", "signIn"};

struct EntityLabel {
  std::string_view type;
  std::string_view label;
};

// Types are in lower case because the lookup lower-cases its input. The size must equal the number
// of rows: a spare empty row would match an empty entity type and give an empty label before the
// path is tried.
constexpr std::array<EntityLabel, 21> kEntityLabels{{
    {"restaurant_check", "Restaurant check"}, {"kitchen_ticket", "Kitchen ticket"}, {"hotel_stay", "Hotel check-in"},
    {"hotel_room", "Room status"},            {"order", "Sale"},                    {"customer", "Customer"},
    {"product", "Product"},                   {"payment", "Payment"},               {"cash_movement", "Cash movement"},
    {"pos_session", "Till session"},          {"session", "Till session"},          {"stock_adjustment", "Stock adjustment"},
    {"stock_take", "Stock count"},            {"stock_transfer", "Stock transfer"}, {"expense", "Expense"},
    {"invoice", "Invoice"},                   {"held_order", "Held order"},         {"purchase_order", "Purchase order"},
    {"goods_receipt", "Goods receipt"},       {"supplier", "Supplier"},             {"category", "Category"},
}};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// One leading sign is allowed, but digits must follow: "12" and "-3" pass, while "", "+" and "12a"
// do not.
bool isWholeNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A value's plain text: a text unchanged, anything else as JSON.
std::string plainText(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// A figure as the user reads it: a number without a trailing ".0" ("200", "25.5"), a text unchanged.
std::string figureText(const json& value) {
  return value.is_number() ? formatQuantity(value.get<double>()) : plainText(value);
}

// A null member counts as missing. The pointer leads into the given object, so that object must
// outlive its use.
const json* present(const json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string saleSummary(const json& body) {
  std::vector<std::string> parts;
  for (const auto key : {"total", "total_amount", "paid_amount"}) {
    if (const json* value = present(body, key)) {
      parts.push_back("Total " + figureText(*value));
      break;
    }
  }
  // An "items" key, even a null one, keeps "order_items" from being looked at.
  const json* items = body.contains("items") ? present(body, "items") : present(body, "order_items");
  if (items && items->is_array()) {
    parts.push_back(std::to_string(items->size()) + " item" + (items->size() == 1 ? "" : "s"));
  }
  if (const json* method = present(body, "payment_method")) {
    const std::string text = replaceAll(plainText(*method), "_", " ");
    if (!text.empty()) parts.push_back(text);
  }
  std::string summary;
  for (const auto& part : parts) summary += (summary.empty() ? "" : " \u00b7 ") + part;
  return summary;
}

}  // namespace

std::string toString(SyncFix fix) { return "SyncFix." + std::string(kFixNames[static_cast<std::size_t>(fix)]); }

// Tries the "farm:" prefix, then the table, then the type's own words, and uses the path last.
std::string syncEntityLabel(std::string_view entityType, std::string_view path) {
  const std::string type = lowerText(entityType);
  if (startsWith(type, "farm:")) return "Farm record";
  for (const auto& entry : kEntityLabels) {
    if (entry.type == type) return std::string(entry.label);
  }
  if (!type.empty() && type != "generic") return capitalised(replaceAll(type, "_", " "));
  std::string last;
  std::size_t start = 0;
  // Remembers the last segment that is neither empty nor a number: "/orders/15/mark-sent/" passes
  // "orders", skips "15" and ends with "mark-sent", shown as "Mark sent". At the last segment the
  // end is the path's size, so the next start lies beyond it and the loop stops.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && !isWholeNumber(segment)) last = std::string(segment);
    start = end + 1;
  }
  if (last.empty()) return "Change";
  return capitalised(replaceAll(replaceAll(last, "-", " "), "_", " "));
}

// The slashes on both sides matter: "/purchase-orders/3/" does not contain "/orders/" and is no
// sale.
bool SyncIssue::isSale() const { return entityType == "order" || path.find("/orders/") != std::string::npos; }

std::string SyncIssue::operationLabel() const {
  const std::string method = upper(action);
  if (method == "POST") return "New";
  if (method == "PUT" || method == "PATCH") return "Change";
  if (method == "DELETE") return "Delete";
  return method;
}

std::string SyncIssue::kindLabel() const { return syncEntityLabel(entityType, path); }

// A write that has not failed and has no reason is just waiting, so its status is not consulted. A
// failed one with a blank reason is still classified by its status, such as 503 as serverError.
SyncProblem SyncIssue::problem() const {
  if (trimView(reason).empty() && !isFailed()) return SyncProblem::unknown;
  return classifySyncError(reason, httpStatus);
}

json SyncIssue::body() const {
  if (data.is_object()) return data;
  if (data.is_string() && startsWith(trimView(data.get_ref<const std::string&>()), "{")) {
    // With exceptions switched off, malformed text gives a discarded value that is not an object,
    // so the empty object below is returned.
    json parsed = json::parse(data.get_ref<const std::string&>(), nullptr, false);
    if (parsed.is_object()) return parsed;
  }
  return json::object();
}

std::string SyncIssue::summary() const {
  // Held in a local because the pointers from present() lead into it.
  const json payload = body();
  if (isSale()) return saleSummary(payload);
  // A device-only label the writer gave the queued write (never sent).
  if (const json* label = present(payload, "_label"); label && label->is_string() && !trimView(label->get_ref<const std::string&>()).empty()) {
    return label->get<std::string>();
  }
  // The first field with visible text wins, so a blank "name" lets "title" answer; the amount is
  // used when none of them has any.
  for (const auto key : {"name", "title", "full_name", "first_name", "description", "reference", "invoice_number",
                         "receipt_number"}) {
    if (const json* value = present(payload, key)) {
      const std::string text = plainText(*value);
      if (!trimView(text).empty()) return text;
    }
  }
  if (const json* amount = present(payload, "amount")) return "Amount " + figureText(*amount);
  return {};
}

std::string SyncIssue::detailsText() const {
  // The ordered type keeps the keys in the order they are added here, where plain json would sort
  // them by name.
  nlohmann::ordered_json report;
  report["what"] = operationLabel() + " " + kindLabel();
  report["created_at"] = formatIsoTimestamp(createdAt);
  report["status"] = status;
  report["attempts"] = attempts;
  report["reason"] = reason;
  if (httpStatus) report["http_status"] = *httpStatus;
  report["request"] = upper(action) + " " + path;
  // A payload stored as text is shown parsed, or as an empty object when it holds none; other
  // kinds are shown unchanged.
  report["data"] = data.is_string() ? body() : data;
  return report.dump(2);
}

// The order of the fixes carries meaning, as the first is the main one. Discard leads where the
// text advises discarding, for a missing record or a duplicate, and is not offered for signIn,
// connection or unknown.
SyncProblemInfo describeSyncProblem(const SyncIssue& issue) {
  const std::string word = issue.isSale() ? "sale" : "change";
  using F = SyncFix;
  switch (issue.problem()) {
    case SyncProblem::terminalBlocked:
      return {"Register blocked by MRA",
              "MRA has blocked this register's fiscal terminal, so the server refuses its sales. Contact MRA to have it "
              "unblocked, check the status under Settings > Registers, then retry.",
              {F::openRegisters, F::retry, F::discard}};
    case SyncProblem::sessionClosed:
      return {"Till session already closed",
              issue.isSale() ? "This sale belongs to a till session that was closed before the sale reached the server. Ask "
                               "a manager to reopen or adjust the session, or record the sale again in an open session and "
                               "discard this one."
                             : "The till session this belongs to was closed before it synced.",
              {F::retry, F::discard}};
    case SyncProblem::insufficientStock:
      return {"Not enough stock on the server",
              "The server does not have enough stock for this. Receive or adjust the stock, then retry.",
              {F::openStock, F::retry, F::discard}};
    case SyncProblem::missingRecord:
      return {"Something it refers to was deleted",
              "A product, customer or record this " + word +
                  " uses no longer exists on the server. Re-enter it with current data, then discard this item.",
              {F::discard, F::retry}};
    case SyncProblem::duplicate:
      return {"Already on the server",
              "The server already has this (it was probably saved earlier). It is usually safe to discard.",
              {F::discard, F::retry}};
    case SyncProblem::permission:
      return {"Not allowed for this account",
              "The account signed in on this device is not allowed to do this. Ask an administrator for the permission, "
              "then retry - or discard it.",
              {F::retry, F::discard}};
    case SyncProblem::signIn:
      return {"Sign in again", "The sign-in on this device has expired. Sign in again and the item will sync.",
              {F::signIn, F::retry}};
    case SyncProblem::validation:
      return {"The server refused it",
              "The server did not accept this " + word +
                  " - see the reason below. Fix the cause and retry, or discard it and enter it again.",
              {F::retry, F::discard}};
    case SyncProblem::serverError:
      return {"Server problem",
              "The server had a temporary problem. It is safe to retry; if it keeps failing, contact support with the "
              "details.",
              {F::retry, F::discard}};
    case SyncProblem::connection:
      return {"Could not reach the server",
              "The connection dropped while sending. It will be sent again automatically when the device is online.",
              {F::retry}};
    // Leaves the switch for the waiting text below, which is what a pending write without a reason
    // gets.
    case SyncProblem::unknown:
      break;
  }
  return {"Waiting to sync", "It will be sent automatically when the device is online.", {F::retry}};
}
