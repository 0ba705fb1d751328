#pragma once
// Saving a discount rule from the editor: the rule itself, then its three target lists, then the till's
// copy of the rules. A saver lives as long as the editor and makes repeated saves safe:
// - a save (the rule's create or edit with its target lists) is one write under one idempotency key: the
//   rule's call goes under it and each target call under it followed by "-" and the call's name, and a
//   retry of the same rule and lists goes under the same keys until every call is accepted; after an
//   outcome that is not known, a changed rule or list is not sent (`PromotionSaveHeldBack`);
// - once a create is accepted the saver goes on as an update of the new rule, so saving again never makes
//   a second;
// - every target call is tried even after one fails, and a later save repeats only the calls that
//   failed (or whose list changed since it was accepted);
// - a save's calls all go to the business it began in: once that is left, the calls still to come fail
//   unsent. A save may outlive the saver (its editor closed meanwhile): it keeps what it works on.
//
//   PromotionRuleSaver saver(ruleId);
//   const std::int64_t id = co_await saver.save(promotionPayload(form), promotionTargetCalls(form));

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "screens/promotions/promotion_rule_form.hpp"

// A save not sent: an earlier save of other content has an outcome that is not known. Its text says so.
class PromotionSaveHeldBack : public std::runtime_error {
 public:
  PromotionSaveHeldBack();
};

class PromotionRuleSaver {
 public:
  static constexpr const char* kPromotionsPath = "/api/discounts/promotions/";

  explicit PromotionRuleSaver(std::optional<std::int64_t> ruleId = std::nullopt);

  // The rule the saver updates: the one it was given, or the one its create made.
  std::optional<std::int64_t> ruleId() const { return state_->ruleId; }
  // Creates or updates the rule with `body`, then sends the target calls; the rule's id. Once every call
  // was tried, throws on the failure of one whose outcome is not known, else on the first failure, as it
  // came. Refreshing the till's copy afterwards is best effort.
  async::Task<std::int64_t> save(nlohmann::ordered_json body, std::vector<PromotionTargetCall> calls);

 private:
  struct State {
    std::optional<std::int64_t> ruleId;
    WriteKey key{"promotion"};
    std::map<std::string, std::vector<std::int64_t>> acceptedTargets;  // by action, for `ruleId`
  };
  std::shared_ptr<State> state_;
};
