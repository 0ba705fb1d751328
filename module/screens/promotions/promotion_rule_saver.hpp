#pragma once
// Saving a discount rule from the editor: the rule itself, then its three target lists, then the till's
// copy of the rules. A saver lives as long as the editor and makes repeated saves safe:
// - a create carries one idempotency key across presses and retries of the same rule until the server
//   accepts it (a changed rule after a lost answer is not sent: it may have been made), and once accepted
//   the saver goes on as an update of the new rule, so saving again never makes a second;
// - every target call is tried even after one fails, and a later save repeats only the calls that
//   failed (or whose list changed since it was accepted).
//
//   PromotionRuleSaver saver(ruleId);
//   const std::int64_t id = co_await saver.save(promotionPayload(form), promotionTargetCalls(form));

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "screens/promotions/promotion_rule_form.hpp"

class PromotionRuleSaver {
 public:
  static constexpr const char* kPromotionsPath = "/api/discounts/promotions/";

  explicit PromotionRuleSaver(std::optional<std::int64_t> ruleId = std::nullopt);

  // The rule the saver updates: the one it was given, or the one its create made.
  std::optional<std::int64_t> ruleId() const { return ruleId_; }
  // Creates or updates the rule with `body`, then sends the target calls; the rule's id. Fails with the
  // first failure's message once every call was tried. Refreshing the till's copy afterwards is best
  // effort.
  async::Task<std::int64_t> save(nlohmann::ordered_json body, std::vector<PromotionTargetCall> calls);

 private:
  std::optional<std::int64_t> ruleId_;
  WriteKey createKey_{"promotion"};
  std::map<std::string, std::vector<std::int64_t>> acceptedTargets_;  // by action, for `ruleId_`
};
