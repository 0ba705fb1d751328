#pragma once
// The sales operations desk's repository, as the till's payment panel reads a customer's deposit from it,
// and the keys of the decisions on quotations that the desk and a quotation's page share.

#include <memory>
#include <string>

#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "providers/auth_provider.hpp"
#include "state/provider.hpp"

inline const state::Provider salesOperationsRepositoryProvider{
    [](state::Ref&) { return std::make_shared<SalesOperationsRepository>(); }, {.name = "salesOperationsRepository"}};

// The keys of the decisions on quotations ("quotation-accept:9", "quotation-reject:9", "quotation-cancel:9",
// "quotation-mark-sent:9"), each "<decision>-" and 16 hexadecimal digits: one holder for the business, so an
// acceptance pressed on the desk after a lost answer on the quotation's page (or the other way round) goes
// under the key of its first press. Made anew for every business and sign-out.
inline const state::Provider<std::shared_ptr<DecisionKeys>> quotationDecisionKeysProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<DecisionKeys>(
          [](const std::string& decision) { return decision.substr(0, decision.find(':')) + "-" + randomHex(8); });
    },
    {.name = "quotationDecisionKeys"}};
