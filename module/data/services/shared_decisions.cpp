#include "data/services/shared_decisions.hpp"

#include <memory>

#include "core/utils/client_keys.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/write_outcome.hpp"

namespace {

std::unique_ptr<DecisionKeys>& keysSlot() {
  static std::unique_ptr<DecisionKeys> keys;
  return keys;
}

}  // namespace

SharedDecision::SharedDecision(net::Method method, const std::string& path, const nlohmann::json& body) {
  const BusinessScope scope = BusinessScope::capture();
  decision_ = scope.schema.value_or("") + "\n" + std::string(net::methodName(method)) + " " + path + "\n" + (body.is_null() ? "" : body.dump());
  key_ = keys().attempt(decision_);
}

void SharedDecision::settle(std::exception_ptr failure) const {
  keys().settle(decision_, failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
}

void SharedDecision::settle(int status) const { keys().settle(decision_, writeOutcomeOfStatus(status)); }

DecisionKeys& SharedDecision::keys() {
  auto& keys = keysSlot();
  if (!keys) keys = std::make_unique<DecisionKeys>([](const std::string&) { return newClientKey("decision"); });
  return *keys;
}

void SharedDecision::reset() { keysSlot().reset(); }
