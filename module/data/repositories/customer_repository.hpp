#pragma once
// The client's door to the server's customer endpoints, with the saved copies of its answers as the
// answer when the server cannot be reached.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "data/models/customers/customer.hpp"
#include "data/repositories/base_repository.hpp"

class CustomerRepository : public BaseRepository {
 public:
  static constexpr const char* kCustomersPath = "/api/customers/customers/";

  using BaseRepository::BaseRepository;

  struct ListQuery {
    std::optional<std::string> search = {};
    int page = 1;
    int pageSize = 20;
    std::optional<std::string> customerType = {};
    std::optional<bool> isActive = {};
    std::optional<std::string> loyaltyTier = {};
  };

  // One page of the customer list in the server's order; offline (or when the server is out of reach)
  // the saved copy of the same query. Fails with "Failed to load customers" on another status.
  async::Task<std::vector<CustomerListItem>> getCustomers(ListQuery query);
  // The full record; offline its saved copy. Fails with "Customer not found" on another status.
  async::Task<Customer> getCustomer(std::int64_t id);
  // Registers a customer from the body's keys; never queued. Fails with "Failed to create customer" on a
  // status other than 201 and "Invalid customer response" when the answer holds no customer.
  async::Task<Customer> createCustomer(nlohmann::json body);

  // The query of a list call: "page", "page_size", "search" when not empty, and the filters given.
  static nlohmann::json listQueryParameters(const ListQuery& query);

 private:
  async::Task<std::vector<CustomerListItem>> savedCustomers(nlohmann::json queryParameters, std::exception_ptr failure);
  async::Task<Customer> savedCustomer(std::int64_t id, std::exception_ptr failure);
};
