/*
 * Reads promotion rules from the server or the device and works out what a promotion takes off a
 * cart. Rules fetched online are written to the local promotions table, which the offline code
 * lookup and the automatic choice then read. A failure that counts as offline leads to those
 * stored rules, while others mostly reach the caller as an ApiException. The time of the last
 * catalogue refresh is shared by the process and spares bestAutomaticPromotion repeated requests
 * when no active rule is stored.
 */
#include "data/repositories/discount_repository.hpp"

#include <stdexcept>

#include "async/loop.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/models/customers/customer.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/promotions/local_promotions.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/local_time.hpp"
#include "data/services/page_walk.hpp"

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// The comparison is strict: a refresh 119 seconds old is still fresh, one exactly 120 seconds old
// is not.
constexpr auto kCatalogFreshFor = std::chrono::seconds(120);

// When the offline catalogue was last refreshed, for every repository of the process.
std::optional<async::TimePoint>& lastCatalogRefresh() {
  // Empty until the first refresh is marked. It is returned by reference, so that marking and
  // resetting change the one value all repositories see.
  static std::optional<async::TimePoint> at;
  return at;
}

std::vector<PromotionRule> rulesOf(std::vector<json> rows) {
  std::vector<PromotionRule> rules;
  rules.reserve(rows.size());
  for (const auto& row : rows) rules.push_back(PromotionRule::fromJson(row));
  return rules;
}

// No customer gives no type, not a default one, so a rule's evaluation can tell the two apart.
std::optional<std::string> customerTypeOf(const std::optional<json>& customer) {
  if (!customer) return std::nullopt;
  return std::string(customerTypeTable.wire(Customer::fromJson(*customer).customerType));
}

std::optional<std::int64_t> loyaltyOf(const std::optional<json>& customer) {
  if (!customer) return std::nullopt;
  return Customer::fromJson(*customer).loyaltyPoints;
}

json plainForm(const ojson& value) { return json::parse(value.dump()); }

// An answer that is no result object: failed as the repository fails on any other fault.
class UnreadableAnswer : public std::runtime_error {
 public:
  UnreadableAnswer() : std::runtime_error("The server's answer to the promotion code could not be read.") {}
};

}  // namespace

// The amount is zero and the payload an empty object, so a caller can read each field without
// asking first whether a promotion applied. It counts as offline because the choice is made on the
// device.
PromotionApplicationResult PromotionApplicationResult::none() {
  return {.isApplied = false, .discountAmount = 0, .promotion = std::nullopt, .isOffline = true,
          .message = "No automatic promotion applies to this cart.", .payload = ojson::object()};
}

// After this the next automatic choice that finds no active rule stored asks the server again, if
// online, however recent the last refresh was.
void DiscountRepository::resetCatalogFreshness() { lastCatalogRefresh().reset(); }

bool DiscountRepository::catalogRefreshIsFresh() {
  const auto& at = lastCatalogRefresh();
  return at && async::Loop::current().now() - *at < kCatalogFreshFor;
}

void DiscountRepository::markCatalogRefreshed() { lastCatalogRefresh() = async::Loop::current().now(); }

async::Task<std::vector<PromotionRule>> DiscountRepository::fetchPromotionPages(std::string path, json query,
                                                                                std::shared_ptr<bool> complete) {
  PageWalk walk{.path = std::move(path), .query = std::move(query), .pageSize = kPageSize, .maxPages = kMaxPages};
  const WalkedPages pages = co_await walkPages(std::move(walk));
  // The flag is shared with the caller because a coroutine's result carries only the rules. It is
  // written only once the walk has returned, so a walk that throws leaves the caller's starting
  // value; a null pointer means the caller does not ask.
  if (complete) *complete = pages.complete;
  std::vector<PromotionRule> rules;
  rules.reserve(pages.rows.size());
  for (const auto& row : pages.rows) rules.push_back(PromotionRule::fromJson(row));
  co_return rules;
}

async::Task<std::vector<PromotionRule>> DiscountRepository::storedRules(std::optional<std::string> status,
                                                                        std::optional<std::string> search) {
  co_return rulesOf(co_await localDb.area<LocalPromotions>().getPromotionRules(std::move(status), std::move(search)));
}

async::Task<std::optional<PromotionRule>> DiscountRepository::storedRule(std::int64_t id) {
  const auto row = co_await localDb.area<LocalPromotions>().getPromotionRule(id);
  if (!row) co_return std::nullopt;
  co_return PromotionRule::fromJson(*row);
}

// The code is looked up as given; applyPromotionCode has already trimmed and upper-cased it.
async::Task<std::optional<PromotionRule>> DiscountRepository::storedRuleByCode(std::string code) {
  const auto row = co_await localDb.area<LocalPromotions>().getPromotionRuleByCode(std::move(code));
  if (!row) co_return std::nullopt;
  co_return PromotionRule::fromJson(*row);
}

namespace {

std::vector<json> rowsOf(const std::vector<PromotionRule>& rules) {
  std::vector<json> rows;
  rows.reserve(rules.size());
  for (const auto& rule : rules) rows.push_back(json::parse(rule.toJson().dump()));
  return rows;
}

}  // namespace

// For lists that may be partial, such as a search result or a single rule, which say nothing of
// the rules they lack. The coroutine holds only a reference, so the caller's vector must live
// until the await is over.
async::Task<void> DiscountRepository::store(const std::vector<PromotionRule>& rules) {
  co_await localDb.area<LocalPromotions>().insertPromotionRules(rowsOf(rules));
}

// Only for a list known to be the whole catalogue: given a single page, it would drop the rules of
// all the others.
async::Task<void> DiscountRepository::storeOnly(const std::vector<PromotionRule>& rules) {
  co_await localDb.area<LocalPromotions>().replacePromotionRules(rowsOf(rules));
}

async::Task<std::optional<json>> DiscountRepository::localCustomer(std::optional<std::int64_t> id) {
  if (!id) co_return std::nullopt;
  for (auto& customer : co_await localDb.area<LocalCatalogue>().getCustomerModels()) {
    // The wanted id is known to be set here, so a customer whose own id cannot be read compares as
    // none and never matches.
    if (json_value::integer(jsonMember(customer, "id")) == id) co_return std::move(customer);
  }
  co_return std::nullopt;
}

async::Task<std::vector<PromotionRule>> DiscountRepository::getPromotions(std::string search,
                                                                          std::optional<std::string> status) {
  co_return (co_await readPromotions(std::move(search), std::move(status))).rules;
}

async::Task<PromotionRulesRead> DiscountRepository::readPromotions(std::string search, std::optional<std::string> status) {
  const std::string trimmed = trimText(search);
  // Captures by reference, so it must be awaited before readPromotions ends. The online attempt
  // below copies the status and the trimmed search into its query rather than moving them, which
  // leaves both intact for the fallback.
  auto local = [&]() -> async::Task<PromotionRulesRead> {
    auto rows = co_await localDb.area<LocalPromotions>().getPromotionRules(status, trimmed, 1, static_cast<int>(kListLimit));
    PromotionRulesRead read{.fromDevice = true};
    // The read is as recent as its newest row: rows saved at 09:00 and 11:30 give 11:30. Rows
    // without a readable time are passed over, and savedAt stays empty when none has one. This
    // must come before the rows are moved into rulesOf.
    for (const auto& row : rows) {
      const auto saved = row.find("last_synced_at");
      if (saved == row.end() || !saved->is_string()) continue;
      if (const auto at = parseIsoTimestamp(saved->get<std::string>()); at && (!read.savedAt || *at > *read.savedAt)) {
        read.savedAt = at;
      }
    }
    read.rules = rulesOf(std::move(rows));
    co_return read;
  };
  if (!co_await isOnline()) co_return co_await local();
  std::exception_ptr failure;
  try {
    json query = json::object();
    if (status && *status != "all") query["status"] = *status;
    if (!trimmed.empty()) query["search"] = trimmed;
    auto rules = co_await fetchPromotionPages(kPromotionsPath, std::move(query));
    // The walk may bring more rows than a list shows; the cap matches the one the device's query
    // uses.
    if (rules.size() > kListLimit) rules.resize(kListLimit);
    // The list may be filtered or cut, so it is added to the stored rules and does not replace
    // them.
    co_await store(rules);
    co_return PromotionRulesRead{.rules = std::move(rules)};
  } catch (...) {
    // Kept for later because a catch block cannot co_await, and the fallback has to.
    failure = std::current_exception();
  }
  if (!isOfflineFailure(failure)) throw ApiException(handleError(failure));
  co_return co_await local();
}

async::Task<std::optional<PromotionRule>> DiscountRepository::getPromotion(std::int64_t id) {
  // Offline, none means only that the device does not hold the rule, not that the server has no
  // such rule.
  if (!co_await isOnline()) co_return co_await storedRule(id);
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await apiService.get(std::string(kPromotionsPath) + std::to_string(id) + "/");
    // An answer that is no object is no rule: it fails the read rather than show or store one of fallbacks.
    PromotionRule rule = PromotionRule::fromJson(answerObject(answer));
    const std::vector<PromotionRule> stored{rule};
    co_await store(stored);
    co_return rule;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isOfflineFailure(failure)) throw ApiException(handleError(failure));
  co_return co_await storedRule(id);
}

async::Task<std::vector<PromotionRule>> DiscountRepository::refreshOfflinePromotionCatalog() {
  // Returns without marking a refresh, so the server is still asked once the connection is back.
  if (!co_await isOnline()) co_return co_await storedRules("active", std::nullopt);
  std::vector<PromotionRule> rules;
  // Starts as false, so that only the walk's own word lets the stored catalogue be replaced.
  auto complete = std::make_shared<bool>(false);
  std::exception_ptr failure;
  try {
    rules = co_await fetchPromotionPages(kOfflineCatalogPath, json::object(), complete);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Out of reach, or any failure of the request itself (a refusal included): the stored catalogue.
    bool requestFailed = isOfflineFailure(failure);
    // Thrown again only to learn its type: an ApiException that carries a failure counts as a
    // failed request, and anything else leaves the flag as it was.
    try {
      std::rethrow_exception(failure);
    } catch (const ApiException& error) {
      requestFailed = requestFailed || error.failure().has_value();
    } catch (...) {
    }
    // What is left is no failed request, for example an exception of another type raised while
    // reading the rules. It reaches the caller, and the refresh time stays untouched.
    if (!requestFailed) throw ApiException(handleError(failure));
    // Marked although nothing came, so that a server refusing the request is not asked again by
    // each automatic choice within the next 120 seconds.
    markCatalogRefreshed();
    co_return co_await storedRules("active", std::nullopt);
  }
  markCatalogRefreshed();
  // The whole catalogue is what the till may apply: a stored rule it no longer lists is not given any more.
  if (*complete) {
    co_await storeOnly(rules);
  } else {
    co_await store(rules);
  }
  co_return rules;
}

// Any failure ends here, so that a caller cannot take a failed refresh for a failed write. The
// stored rules then stay in use until a later refresh succeeds.
async::Task<void> DiscountRepository::refreshAfterRuleWrite() {
  try {
    co_await refreshOfflinePromotionCatalog();
  } catch (...) {
  }
}

async::Task<PromotionApplicationResult> DiscountRepository::applyPromotionCode(std::string code,
                                                                               std::optional<std::int64_t> customerId,
                                                                               std::vector<CartItem> items,
                                                                               double orderTotal) {
  // " save10 " becomes "SAVE10", the form both the server and the stored rules are asked with.
  // This and the two checks below come before the connection is looked at, so their messages are
  // the same online and offline.
  code = upperAscii(trimView(code));
  if (code.empty()) throw ApiException("Enter a promotion code.");
  if (items.empty()) throw ApiException("Add items before applying a promotion.");
  if (!co_await isOnline()) co_return co_await applyPromotionCodeOffline(code, customerId, std::move(items), orderTotal);

  std::exception_ptr failure;
  try {
    json lines = json::array();
    for (const auto& line : items) {
      // A line whose product has no id cannot be named to the server and is left out, while
      // orderTotal goes out just as the caller gave it.
      if (!line.product.id) continue;
      const auto category = line.product.category ? line.product.category->id : std::nullopt;
      lines.push_back({{"product_id", *line.product.id}, {"quantity", line.quantity}, {"unit_price", line.unitPrice},
                       {"category_id", category ? json(*category) : json(nullptr)}});
    }
    const json body = {{"promotion_code", code},
                       {"customer_id", customerId ? json(*customerId) : json(nullptr)},
                       {"order_total", orderTotal},
                       {"items", std::move(lines)}};
    const ApiResponse answer = co_await apiService.post(kApplyPath, body);
    const ojson& result = answer.data;
    if (!result.is_object()) throw UnreadableAnswer();
    // A missing or unreadable amount counts as 0, so the "applied" flag alone then decides whether
    // the promotion holds.
    const double amount = json_value::number(plainForm(jsonMember(result, "discount_amount"))).value_or(0);
    std::optional<PromotionRule> rule;
    const ojson& promotion = jsonMember(result, "promotion");
    if (promotion.is_object() && !jsonMember(promotion, "id").is_null()) {
      // The server names the rule by id, and the device's copy is what the result carries. A rule
      // not stored yet is looked for once more, by its code, after a refresh; if it is still not
      // found, the result has no promotion but keeps the server's amount.
      rule = co_await storedRule(json_value::integer(plainForm(jsonMember(promotion, "id"))).value_or(0));
      if (!rule) {
        co_await refreshOfflinePromotionCatalog();
        rule = co_await storedRuleByCode(code);
      }
    }
    const ojson& applied = jsonMember(result, "applied");
    const ojson& message = jsonMember(result, "message");
    PromotionApplicationResult outcome;
    // Either sign is enough: an amount of 5 without the flag counts as applied, and so does the
    // flag with an amount of 0, as for a benefit that takes nothing off the total.
    outcome.isApplied = (applied.is_boolean() && applied.get<bool>()) || amount > 0;
    outcome.discountAmount = amount;
    outcome.promotion = std::move(rule);
    outcome.isOffline = false;
    outcome.message = message.is_null() ? "Promotion applied" : json_value::text(plainForm(message)).value_or(message.dump());
    outcome.payload = result;
    co_return outcome;
  } catch (...) {
    failure = std::current_exception();
  }
  // A server's refusal of the code must reach the caller and not be overruled by a stored rule, so
  // only a failure that counts as offline goes on. The items were only read above, never moved,
  // and are still whole for the second attempt.
  if (!isOfflineFailure(failure)) throw ApiException(handleError(failure));
  co_return co_await applyPromotionCodeOffline(code, customerId, std::move(items), orderTotal);
}

async::Task<PromotionApplicationResult> DiscountRepository::applyPromotionCodeOffline(
    std::string code, std::optional<std::int64_t> customerId, std::vector<CartItem> items, double orderTotal) {
  const auto rule = co_await storedRuleByCode(code);
  if (!rule) throw ApiException("Promotion code not available offline. Reconnect once to sync approved promotions.");
  // A customer the device does not hold gives no loyalty points and no type, yet the id itself is
  // still passed to the evaluation.
  const auto customer = co_await localCustomer(customerId);
  const PromotionEvaluation evaluation =
      rule->evaluate(customerId, loyaltyOf(customer), customerTypeOf(customer), items, orderTotal);
  // The rule's own reason for not applying becomes the error shown, unlike the automatic choice,
  // which passes over such a rule silently.
  if (!evaluation.isApplied) throw ApiException(evaluation.message);
  co_return PromotionApplicationResult{.isApplied = true, .discountAmount = evaluation.discountAmount, .promotion = rule,
                                       .isOffline = true, .message = rule->name + " applied offline",
                                       .payload = rule->toJson()};
}

async::Task<PromotionApplicationResult> DiscountRepository::bestAutomaticPromotion(
    std::optional<std::int64_t> customerId, std::vector<CartItem> items, double subtotal) {
  const auto customer = co_await localCustomer(customerId);
  std::vector<PromotionRule> candidates = co_await storedRules("active", std::nullopt);
  // The server is asked only when no active rule is stored, and then at most once in 120 seconds
  // if the refresh was marked. Without that limit, a shop with no promotions would send a request
  // for every cart. The connection is not even checked while there are candidates.
  if (candidates.empty() && co_await isOnline() && !catalogRefreshIsFresh()) {
    candidates = co_await refreshOfflinePromotionCatalog();
  }
  const auto loyalty = loyaltyOf(customer);
  const auto type = customerTypeOf(customer);
  // Taken once, so that all the rules are judged at the same moment, even if one starts or ends
  // during the loop.
  const Timestamp now = wallClockNow();
  std::optional<PromotionEvaluation> best;
  for (const auto& rule : candidates) {
    if (!rule.canApplyAutomatically()) continue;
    PromotionEvaluation evaluation = rule.evaluate(customerId, loyalty, type, items, subtotal, now);
    if (!evaluation.isApplied) continue;
    // The larger discount wins, and on a tie the lower priority number. After 5.00 at priority 2,
    // a rule giving 5.00 at priority 1 takes its place, and one giving 6.00 at priority 9 beats
    // both. With amount and priority equal, the earlier candidate stays.
    if (!best || evaluation.discountAmount > best->discountAmount ||
        (evaluation.discountAmount == best->discountAmount && rule.priority < best->rule.priority)) {
      best = std::move(evaluation);
    }
  }
  if (!best) co_return PromotionApplicationResult::none();
  // Marked as offline even with a connection, since the amount was worked out on the device and
  // not confirmed by the server.
  co_return PromotionApplicationResult{.isApplied = true, .discountAmount = best->discountAmount, .promotion = best->rule,
                                       .isOffline = true, .message = best->rule.name + " applied",
                                       .payload = best->rule.toJson()};
}
