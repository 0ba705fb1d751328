#pragma once
// The promotion rules: the promotion screens' lists, the till's coupon codes and its best automatic
// promotion. Every operation works without the server: rules read from it are kept in the local promotion
// table, an offline catalogue of the rules the till may apply is downloaded on demand (at most every 120
// seconds when nothing is stored), and codes and automatic promotions are evaluated on the device when the
// server cannot be asked. Automatic promotions are always chosen on the device.
//
//   DiscountRepository repository;
//   auto result = co_await repository.applyPromotionCode(" save5 ", customerId, cart.items, summary.subtotal);
//   if (result.isApplied) ... result.discountAmount, result.promotion, result.isOffline ...

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/discounts/promotion.hpp"
#include "data/repositories/base_repository.hpp"

struct PromotionApplicationResult {
  bool isApplied = false;
  double discountAmount = 0;
  std::optional<PromotionRule> promotion = {};
  bool isOffline = true;  // computed on the device
  std::string message = {};
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();  // the server's answer, or the rule's form

  // Nothing applies: not applied, 0, no rule, on the device, "No automatic promotion applies to this cart.".
  static PromotionApplicationResult none();
};

// A rule list and where it came from: the server, or the copy kept on the device (offline, or the server
// out of reach), with the time that copy was last saved (none when it holds no rule).
struct PromotionRulesRead {
  std::vector<PromotionRule> rules = {};
  bool fromDevice = false;
  std::optional<Timestamp> savedAt = {};
};

class DiscountRepository : public BaseRepository {
 public:
  static constexpr const char* kPromotionsPath = "/api/discounts/promotions/";
  static constexpr const char* kOfflineCatalogPath = "/api/discounts/promotions/offline-catalog/";
  static constexpr const char* kApplyPath = "/api/discounts/apply-promotion/";
  static constexpr int kPageSize = 100;
  static constexpr int kMaxPages = 1000;
  static constexpr std::size_t kListLimit = 1000;

  using BaseRepository::BaseRepository;

  // Online: every page from the server (at most 1000 rules), stored locally; offline or out of reach: the
  // stored rules. `status` "all" or none lists every status.
  async::Task<std::vector<PromotionRule>> getPromotions(std::string search, std::optional<std::string> status);
  // The same, saying whether the rules are the device's copy and how old it is.
  async::Task<PromotionRulesRead> readPromotions(std::string search, std::optional<std::string> status);
  // None only when offline and not stored.
  async::Task<std::optional<PromotionRule>> getPromotion(std::int64_t id);
  // The rules the till may use offline: downloaded and stored when online, else the stored active rules.
  async::Task<std::vector<PromotionRule>> refreshOfflinePromotionCatalog();
  // After a rule was written (made, changed, switched or deleted) or may have been: the catalogue downloaded
  // now, so that the till gives what the server holds; a failure leaves it to the next download.
  async::Task<void> refreshAfterRuleWrite();
  // The server's result when it can be asked, else the stored rule evaluated on the device. Fails with a
  // message for an empty code or cart, a code not stored on the device, or a refused offline evaluation.
  async::Task<PromotionApplicationResult> applyPromotionCode(std::string code, std::optional<std::int64_t> customerId,
                                                             std::vector<CartItem> items, double orderTotal);
  // The automatic rule giving the largest discount (then the lower priority number, then the first stored).
  async::Task<PromotionApplicationResult> bestAutomaticPromotion(std::optional<std::int64_t> customerId,
                                                                 std::vector<CartItem> items, double subtotal);

  // Forgets when the catalogue was last refreshed (tests; the time is shared by every instance).
  static void resetCatalogFreshness();

  // Every page of a rule list: `page` and `page_size` 100 added to `query`, until `next` is empty and the
  // count is reached, a short or empty page, or page 1000.
  // With `complete`, says whether the walk reached the last page (no refusal, no page limit).
  async::Task<std::vector<PromotionRule>> fetchPromotionPages(std::string path, nlohmann::json query,
                                                              std::shared_ptr<bool> complete = nullptr);

 private:
  async::Task<std::vector<PromotionRule>> storedRules(std::optional<std::string> status, std::optional<std::string> search);
  async::Task<std::optional<PromotionRule>> storedRule(std::int64_t id);
  async::Task<std::optional<PromotionRule>> storedRuleByCode(std::string code);
  async::Task<void> store(const std::vector<PromotionRule>& rules);
  // The rules of a complete catalogue, and no other stored rule.
  async::Task<void> storeOnly(const std::vector<PromotionRule>& rules);
  async::Task<std::optional<nlohmann::json>> localCustomer(std::optional<std::int64_t> id);
  async::Task<PromotionApplicationResult> applyPromotionCodeOffline(std::string code, std::optional<std::int64_t> customerId,
                                                                    std::vector<CartItem> items, double orderTotal);
  static bool catalogRefreshIsFresh();
  static void markCatalogRefreshed();
};
