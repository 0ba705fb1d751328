#include "screens/promotions/promotion_rule_saver.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "core/utils/client_keys.hpp"
#include "data/repositories/discount_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/failure_text.hpp"
#include "screens/shared/keyed_create.hpp"

using json = nlohmann::json;

namespace {

}  // namespace

PromotionRuleSaver::PromotionRuleSaver(std::optional<std::int64_t> ruleId)
    : ruleId_(ruleId) {}

async::Task<std::int64_t> PromotionRuleSaver::save(nlohmann::ordered_json body, std::vector<PromotionTargetCall> calls) {
  ApiService& api = ApiService::instance();
  const json sent = json(body);
  if (!ruleId_) {
    const KeyedCreate create = keyedCreate(createKey_, sent);
    if (!create.key) throw std::runtime_error(kCreateMayHaveBeenRecorded);
    ApiCall call;
    call.options.headers.set("X-Idempotency-Key", *create.key);
    ApiResponse answer;
    try {
      answer = co_await api.post(kPromotionsPath, sent, std::move(call));
    } catch (...) {
      settleCreate(createKey_, std::current_exception());
      throw;
    }
    const auto& data = answer.data;
    const auto id = data.is_object() ? data.find("id") : data.end();
    if (!data.is_object() || id == data.end() || !id->is_number()) {
      throw std::runtime_error("The server's answer names no discount rule");
    }
    ruleId_ = id->is_number_integer() ? id->get<std::int64_t>() : static_cast<std::int64_t>(id->get<double>());
    settleCreate(createKey_, nullptr);
    acceptedTargets_.clear();
  } else {
    co_await api.patch(std::string(kPromotionsPath) + std::to_string(*ruleId_) + "/", sent);
  }
  const std::int64_t ruleId = *ruleId_;
  std::exception_ptr firstFailure;
  for (const PromotionTargetCall& target : calls) {
    const auto accepted = acceptedTargets_.find(target.action);
    if (accepted != acceptedTargets_.end() && accepted->second == target.ids) continue;
    acceptedTargets_.erase(target.action);
    try {
      const json targetBody = {{target.key, target.ids}};
      co_await api.post(std::string(kPromotionsPath) + std::to_string(ruleId) + "/" + target.action, targetBody);
      acceptedTargets_[target.action] = target.ids;
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  if (firstFailure) throw std::runtime_error(failureText(firstFailure));
  // The till applies the rules of its own copy: bring it up to date now.
  DiscountRepository repository;
  co_await repository.refreshAfterRuleWrite();
  co_return ruleId;
}
