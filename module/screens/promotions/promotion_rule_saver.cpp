#include "screens/promotions/promotion_rule_saver.hpp"

#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "core/utils/client_keys.hpp"
#include "data/repositories/discount_repository.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/keyed_create.hpp"

using json = nlohmann::json;

namespace {

// The rule and its target lists, which one key is for.
json saveContent(const json& rule, const std::vector<PromotionTargetCall>& calls) {
  json targets = json::array();
  for (const PromotionTargetCall& call : calls) targets.push_back({call.action, call.ids});
  return {{"rule", rule}, {"targets", std::move(targets)}};
}

ApiCall keyedCall(std::string key, const BusinessScope& scope) {
  ApiCall call{.scope = scope};
  call.options.headers.set("X-Idempotency-Key", std::move(key));
  return call;
}

// The key of one target call of the save under `key`: "set_products/" goes under `key` + "-set_products".
std::string targetKey(const std::string& key, std::string_view action) {
  if (action.ends_with('/')) action.remove_suffix(1);
  return key + "-" + std::string(action);
}

}  // namespace

PromotionSaveHeldBack::PromotionSaveHeldBack() : std::runtime_error(kCreateMayHaveBeenRecorded) {}

PromotionRuleSaver::PromotionRuleSaver(std::optional<std::int64_t> ruleId)
    : state_(std::make_shared<State>()) {
  state_->ruleId = ruleId;
}

async::Task<std::int64_t> PromotionRuleSaver::save(nlohmann::ordered_json body, std::vector<PromotionTargetCall> calls) {
  ApiService& api = ApiService::instance();
  const std::shared_ptr<State> state = state_;
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const json sent = json(body);
  const KeyedCreate keyed = keyedCreate(state->key, saveContent(sent, calls));
  if (!keyed.key) throw PromotionSaveHeldBack();
  const std::string key = *keyed.key;
  // What the form reads again after a lost answer: the rule once it has one, else the list of rules.
  const auto readBack = [state] {
    return state->ruleId ? std::string(kPromotionsPath) + std::to_string(*state->ruleId) + "/" : std::string(kPromotionsPath);
  };
  try {
    if (!state->ruleId) {
      const ApiResponse answer = co_await api.post(kPromotionsPath, sent, keyedCall(key, scope));
      const auto& data = answer.data;
      const auto id = data.is_object() ? data.find("id") : data.end();
      // Taken, with no rule to go on from: it may be there, and the same save goes again under its key.
      if (!data.is_object() || id == data.end() || !id->is_number()) throw AnsweredWithoutRecord(answer.status);
      state->ruleId = id->is_number_integer() ? id->get<std::int64_t>() : static_cast<std::int64_t>(id->get<double>());
      state->acceptedTargets.clear();
    } else {
      co_await api.patch(std::string(kPromotionsPath) + std::to_string(*state->ruleId) + "/", sent, keyedCall(key, scope));
    }
  } catch (...) {
    settleCreate(state->key, std::current_exception(), readBack());
    throw;
  }
  const std::int64_t ruleId = *state->ruleId;
  std::exception_ptr firstFailure;
  std::exception_ptr unknownFailure;  // the first failure whose outcome is not known
  for (const PromotionTargetCall& target : calls) {
    const auto accepted = state->acceptedTargets.find(target.action);
    if (accepted != state->acceptedTargets.end() && accepted->second == target.ids) continue;
    state->acceptedTargets.erase(target.action);
    try {
      const json targetBody = {{target.key, target.ids}};
      co_await api.post(std::string(kPromotionsPath) + std::to_string(ruleId) + "/" + target.action, targetBody,
                        keyedCall(targetKey(key, target.action), scope));
      state->acceptedTargets[target.action] = target.ids;
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
      if (!unknownFailure && writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown) unknownFailure = std::current_exception();
    }
  }
  // A list whose answer never came may be set: the save stays under its key until that is known.
  const std::exception_ptr failure = unknownFailure ? unknownFailure : firstFailure;
  settleCreate(state->key, failure, readBack());
  if (failure) std::rethrow_exception(failure);
  // The till applies the rules of its own copy: bring it up to date now.
  DiscountRepository repository;
  co_await repository.refreshAfterRuleWrite();
  co_return ruleId;
}
