#pragma once
// The sales operations desk's server side, as far as the till uses it: a customer's deposit balance.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "async/task.hpp"
#include "data/repositories/base_repository.hpp"

class SalesOperationsRepository : public BaseRepository {
 public:
  static constexpr const char* kDepositBalancePath = "/api/orders/customer-deposits/balance/";

  using BaseRepository::BaseRepository;

  // The customer's unallocated deposit balance; 0 offline, for an answer that cannot be read, and on any
  // failure (the till then offers no deposit). Never fails.
  async::Task<double> getDepositBalance(std::int64_t customerId);
  // The "balance" of such an answer as a number or a decimal text; 0 otherwise.
  static double readBalance(const nlohmann::json& answer);
};
