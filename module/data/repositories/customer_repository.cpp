#include "data/repositories/customer_repository.hpp"

#include <stdexcept>

#include "data/services/api_service.hpp"

namespace {

using json = nlohmann::json;

std::string customerPath(std::int64_t id) { return std::string(CustomerRepository::kCustomersPath) + std::to_string(id) + "/"; }

std::vector<CustomerListItem> itemsOf(const json& entries) {
  std::vector<CustomerListItem> items;
  for (const auto& entry : entries) {
    if (entry.is_object()) items.push_back(CustomerListItem::fromJson(entry));
  }
  return items;
}

// The customer object of a create answer: the answer itself, or the object under one of the keys
// servers wrap it in; none when it has none of "id", "first_name" and "email".
std::optional<json> createdCustomer(const json& answer) {
  auto isCustomer = [](const json& value) {
    return value.is_object() && (value.contains("id") || value.contains("first_name") || value.contains("email"));
  };
  if (isCustomer(answer)) return answer;
  if (answer.is_object()) {
    for (const char* key : {"customer", "profile", "data", "result"}) {
      if (answer.contains(key) && isCustomer(answer.at(key))) return answer.at(key);
    }
  }
  return std::nullopt;
}

}  // namespace

json CustomerRepository::listQueryParameters(const ListQuery& query) {
  json parameters{{"page", query.page}, {"page_size", query.pageSize}};
  if (query.search && !query.search->empty()) parameters["search"] = *query.search;
  if (query.customerType) parameters["customer_type"] = *query.customerType;
  if (query.isActive) parameters["is_active"] = *query.isActive;
  if (query.loyaltyTier) parameters["loyalty_tier"] = *query.loyaltyTier;
  return parameters;
}

async::Task<std::vector<CustomerListItem>> CustomerRepository::getCustomers(ListQuery query) {
  json parameters = listQueryParameters(query);
  if (!co_await isOnline()) co_return co_await savedCustomers(std::move(parameters), nullptr);
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = parameters;
    call.options.acceptStatus = [](int status) { return status != 401; };
    const ApiResponse answer = co_await apiService.get(kCustomersPath, std::move(call));
    if (answer.status != 200) throw std::runtime_error("Failed to load customers");
    const json entries = listEntries(answer.data);
    const std::string key = co_await offlineCacheKey(kCustomersPath, parameters);
    co_await cacheOfflineData(key, entries);
    co_return itemsOf(entries);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isOfflineFailure(failure)) rethrowTyped(failure);
  co_return co_await savedCustomers(std::move(parameters), failure);
}

async::Task<std::vector<CustomerListItem>> CustomerRepository::savedCustomers(json queryParameters,
                                                                              std::exception_ptr failure) {
  const std::string key = co_await offlineCacheKey(kCustomersPath, std::move(queryParameters));
  if (auto saved = co_await getOfflineData(key, json::value_t::array)) co_return itemsOf(*saved);
  if (failure) rethrowTyped(failure);
  co_return std::vector<CustomerListItem>{};
}

async::Task<Customer> CustomerRepository::getCustomer(std::int64_t id) {
  if (!co_await isOnline()) co_return co_await savedCustomer(id, nullptr);
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.options.acceptStatus = [](int status) { return status != 401; };
    const ApiResponse answer = co_await apiService.get(customerPath(id), std::move(call));
    if (answer.status != 200) throw std::runtime_error("Customer not found");
    const json record = answer.data;
    const std::string key = co_await offlineCacheKey(customerPath(id));
    co_await cacheOfflineData(key, record);
    co_return Customer::fromJson(record);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isOfflineFailure(failure)) rethrowTyped(failure);
  co_return co_await savedCustomer(id, failure);
}

async::Task<Customer> CustomerRepository::savedCustomer(std::int64_t id, std::exception_ptr failure) {
  const std::string key = co_await offlineCacheKey(customerPath(id));
  if (auto saved = co_await getOfflineData(key, json::value_t::object)) co_return Customer::fromJson(*saved);
  if (failure) rethrowTyped(failure);
  throw std::runtime_error("Customer not found");
}

async::Task<Customer> CustomerRepository::createCustomer(json body) {
  std::optional<json> record;
  try {
    ApiCall call;
    call.options.acceptStatus = [](int status) { return status != 401; };
    const ApiResponse answer = co_await apiService.post(kCustomersPath, std::move(body), std::move(call));
    if (answer.status != 201) throw std::runtime_error("Failed to create customer");
    record = createdCustomer(answer.data);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
  if (!record) throw std::runtime_error("Invalid customer response");
  Customer customer = Customer::fromJson(*record);
  if (customer.id) {
    const std::string key = co_await offlineCacheKey(customerPath(*customer.id));
    co_await cacheOfflineData(key, *record);
  }
  co_return customer;
}
