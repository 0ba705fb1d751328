#include "data/repositories/sales_operations_repository.hpp"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utils/text.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"

double SalesOperationsRepository::readBalance(const nlohmann::json& answer) {
  if (!answer.is_object()) return 0;
  const auto found = answer.find("balance");
  if (found == answer.end()) return 0;
  double value = 0;
  if (found->is_number()) {
    value = found->get<double>();
  } else if (found->is_string()) {
    const std::string text = trimText(found->get<std::string>());
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) return 0;
  }
  return std::isfinite(value) ? value : 0;
}

async::Task<double> SalesOperationsRepository::getDepositBalance(std::int64_t customerId) {
  if (connectivity.knownOffline()) co_return 0.0;
  try {
    ApiCall call;
    call.queryParameters = nlohmann::json{{"customer", std::to_string(customerId)}};
    const ApiResponse answer = co_await apiService.get(kDepositBalancePath, std::move(call));
    if (answer.status != 200) co_return 0.0;
    co_return readBalance(nlohmann::json(answer.data));
  } catch (const std::exception&) {
    co_return 0.0;
  }
}
