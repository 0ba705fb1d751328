#pragma once
// The client's door to the server's customer endpoints: the customer list and record with their saved
// copies (the offline cache entries and the local customer table) as the answer when the server cannot
// be reached, the writes on a customer, the records below one customer, and a customer's history both as
// staff see it and as the signed-in portal customer sees their own.
//
// Reads work offline, and so does a create: a customer made while the server is out of reach is kept in the
// local customer table under a temporary negative id and its create waits in the sync queue (the queue
// row's id is the write's idempotency key), both in one transaction; the replay gives it the server's id.
// A create that asks for a portal login is refused offline, so a password never waits on the device. Other
// writes need the server. A create or an update carries one idempotency key on the request (the caller may
// give the key of an earlier attempt of the same write, so a repeat after a lost answer creates nothing
// twice); once the server has accepted the write, storing its copy on the device is best effort and never
// turns the success into a failure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/customers/customer.hpp"
#include "data/models/pos/invoice.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/api_service.hpp"

class CustomerRepository : public BaseRepository {
 public:
  static constexpr const char* kCustomersPath = "/api/customers/customers/";
  static constexpr const char* kContactsPath = "/api/customers/contacts/";
  static constexpr const char* kAddressesPath = "/api/customers/addresses/";
  static constexpr const char* kCurrentCustomerPath = "/api/customers/customers/me/";
  static constexpr const char* kInvoicesPath = "/api/orders/invoices/";
  // The entity type of a queued customer write.
  static constexpr const char* kCustomerEntityType = "customer";
  static constexpr const char* kPortalLoginNeedsServer =
      "A customer portal login can only be created online. Connect, or save the customer without a login.";

  // Offline cache entries.
  static constexpr const char* kListCache = "customers.list";
  static constexpr const char* kDetailCachePrefix = "customers.detail.";
  static constexpr const char* kCurrentCache = "customers.current";

  // Rows a customer's invoice lists ask for and show from the device's copy.
  static constexpr int kInvoicePageSize = 200;

  using BaseRepository::BaseRepository;

  struct ListQuery {
    std::optional<std::string> search = {};
    int page = 1;
    int pageSize = 20;
    std::optional<std::string> customerType = {};
    std::optional<bool> isActive = {};
    std::optional<std::string> loyaltyTier = {};
  };

  // ---- the customer ----

  // One page of the list in the server's order. Offline, or when the server is out of reach: the saved
  // answer of the same query, else the page made from the local customer table, else the request's
  // failure. Fails with "Failed to load customers" on another success status.
  async::Task<std::vector<CustomerListItem>> getCustomers(ListQuery query);
  // The full record; offline (or out of reach) the saved detail, else the local table's copy. Fails with
  // "Customer not found" on another success status.
  async::Task<Customer> getCustomer(std::int64_t id);
  // Any answered status but 201 fails with "Failed to create customer"; an answer holding no customer fails with "Invalid
  // customer response". It goes under `idempotencyKey`, the caller's. Out of reach: queued (see above) and
  // answered with the local customer under its temporary id.
  async::Task<Customer> createCustomer(nlohmann::json body, std::optional<std::string> idempotencyKey);
  // PATCH with the changed fields; status 200 ("Failed to update customer"). Also replaces the portal's
  // saved own customer when it is this one.
  async::Task<Customer> updateCustomer(std::int64_t id, nlohmann::json changes,
                                       std::optional<std::string> idempotencyKey);
  // Deactivation (the record stays): true exactly on status 200. The local copies are left alone.
  async::Task<bool> deleteCustomer(std::int64_t id);
  async::Task<bool> blacklistCustomer(std::int64_t id, std::string reason);
  async::Task<bool> unblacklistCustomer(std::int64_t id);
  // The customer after the change: read from the answer, else fetched again. The grant carries
  // `idempotencyKey` (the caller's), so a repeat after a lost answer credits nothing twice.
  async::Task<Customer> addLoyaltyPoints(std::int64_t id, std::int64_t points, std::string description,
                                         std::optional<std::string> idempotencyKey);
  // The server's answer object (`created`, `updated`, `errors`). The request carries `idempotencyKey`
  // (the caller's), so sending the same file again after a lost answer imports it once.
  async::Task<nlohmann::json> bulkImportCustomers(std::vector<nlohmann::json> customers,
                                                  std::optional<std::string> idempotencyKey);
  async::Task<LoyaltyStats> getLoyaltyStats();
  async::Task<nlohmann::json> getCustomerStats();

  // ---- records below one customer (server only) ----

  // A list of the server's answer (a bare list or a page's "results"); a refusal, a server out of reach or a
  // malformed answer fails with its message, so that a failure is never shown as an empty list.
  async::Task<std::vector<CustomerNote>> getNotes(std::int64_t customerId);
  async::Task<std::vector<CustomerInteraction>> getInteractions(std::int64_t customerId);
  async::Task<std::vector<CustomerContact>> getCustomerContacts(std::int64_t customerId);
  async::Task<std::vector<CustomerAddress>> getCustomerAddresses(std::int64_t customerId);
  async::Task<std::vector<LoyaltyTransaction>> getLoyaltyTransactions(std::int64_t customerId);

  // With a key, it goes as "X-Idempotency-Key" (the caller's, held for the retries of the same note).
  async::Task<CustomerNote> addNote(std::int64_t customerId, nlohmann::json body, std::optional<std::string> key = std::nullopt);
  async::Task<CustomerInteraction> addInteraction(std::int64_t customerId, nlohmann::json body,
                                                  std::optional<std::string> key = std::nullopt);
  async::Task<CustomerContact> addCustomerContact(std::int64_t customerId, nlohmann::json body,
                                                  std::optional<std::string> key = std::nullopt);
  async::Task<CustomerContact> updateCustomerContact(std::int64_t contactId, nlohmann::json body);
  // True exactly on status 204.
  async::Task<bool> deleteCustomerContact(std::int64_t contactId);
  async::Task<CustomerAddress> addCustomerAddress(std::int64_t customerId, nlohmann::json body,
                                                  std::optional<std::string> key = std::nullopt);
  async::Task<CustomerAddress> updateCustomerAddress(std::int64_t addressId, nlohmann::json body);
  async::Task<bool> deleteCustomerAddress(std::int64_t addressId);

  // ---- a customer's history, as staff see it ----

  // The invoices of that customer (asked for by the customer's id, and by the e-mail when it has one);
  // when the server cannot be reached the device's invoices of that customer (its id, else its exact
  // e-mail); a refusal fails with the server's message.
  async::Task<std::vector<Invoice>> getCustomerInvoices(std::int64_t customerId);
  // The orders of that customer: none on a refusal; an answer that holds no list fails the read.
  async::Task<std::vector<nlohmann::json>> getCustomerOrderHistory(std::int64_t customerId);
  // The server's figures in its keys' order; an empty object for another answer or any failure.
  async::Task<nlohmann::ordered_json> getCustomerAnalytics(std::int64_t customerId);

  // ---- the signed-in portal customer's own records ----

  // None on another status (the server's word: no customer of this login); only when the server was not
  // heard (out of reach, a failed request, a 5xx), the saved own customer (or none).
  async::Task<std::optional<Customer>> getCurrentCustomer();
  // The signed-in login's customer as the server answers it; only when the server was not heard, the
  // saved own customer, else the active local customer of `email`, else it fails with what kept the
  // server from answering. A refusal or "not linked" is none.
  async::Task<std::optional<Customer>> findCurrentCustomer(std::optional<std::string> email);
  // The active local customer of that e-mail (trimmed, lower case); none for a missing or empty one.
  async::Task<std::optional<Customer>> getCachedCustomerByEmail(std::optional<std::string> email);
  // When the server cannot be reached, the device's invoices of the customer known on the device (the
  // saved own one, else the local one of `fallbackEmail`), matched by its id or exact e-mail; empty
  // without either. A refusal fails with the server's message.
  async::Task<std::vector<Invoice>> getCurrentCustomerInvoices(std::optional<std::string> fallbackEmail);
  // As `getCustomerOrderHistory`, for the signed-in customer.
  async::Task<std::vector<nlohmann::json>> getCurrentCustomerOrderHistory();
  async::Task<nlohmann::ordered_json> getCurrentCustomerAnalytics();
  async::Task<std::vector<LoyaltyTransaction>> getCurrentCustomerLoyaltyTransactions();
  // Another success status gives an empty list; a failed request fails.
  async::Task<std::vector<nlohmann::json>> getCurrentCustomerQuotations();
  // The answers of the signed-in customer. Each request carries `idempotencyKey` (the caller's):
  // a retry of the same answer after a lost reply passes the key of the first attempt, so the server
  // records it once.
  async::Task<nlohmann::json> acceptCurrentCustomerQuotation(std::int64_t quotationId,
                                                             std::optional<std::string> responseReference,
                                                             std::optional<std::string> idempotencyKey);
  async::Task<nlohmann::json> rejectCurrentCustomerQuotation(std::int64_t quotationId,
                                                             std::optional<std::string> reason,
                                                             std::optional<std::string> responseReference,
                                                             std::optional<std::string> idempotencyKey);
  async::Task<nlohmann::json> submitCurrentCustomerReturnRequest(nlohmann::json items, std::optional<std::string> notes,
                                                                 std::int64_t originalOrderId, std::string reason,
                                                                 std::optional<std::string> idempotencyKey);

  // ---- pure steps ----

  // The query of a list call: "page", "page_size", "search" when not empty, and the filters given.
  static nlohmann::json listQueryParameters(const ListQuery& query);
  // The list page made from the local customer table's rows for those query parameters; none when the
  // table holds no row.
  static std::optional<std::vector<CustomerListItem>> localCustomerPage(const std::vector<nlohmann::json>& rows,
                                                                        const nlohmann::json& queryParameters);
  // The customer object of a write's answer (unwrapped from "customer", "profile", "data" or "result");
  // none when it has none of "id", "first_name" and "email".
  static std::optional<nlohmann::json> customerObjectOf(const nlohmann::json& answer);
  // The local copy of a customer created offline: the body without the portal login's keys, the temporary
  // id, "full_name", the times (`now`) and "pending_sync".
  static nlohmann::json localCustomerRecord(nlohmann::json body, std::int64_t temporaryId, const std::string& now);

 private:
  async::Task<ApiResponse> send(std::string method, std::string path, std::optional<nlohmann::json> body,
                                ApiCall call = {});
  // The answer object of a request expecting `expectedStatus` (another one fails with `failureMessage`,
  // a body that is not an object with "An unknown error occurred").
  async::Task<nlohmann::json> objectAnswer(std::string method, std::string path, std::optional<nlohmann::json> body,
                                           int expectedStatus, std::string failureMessage, ApiCall call = {});
  // The status of the answer; a failed request fails.
  async::Task<int> statusOf(std::string method, std::string path, std::optional<nlohmann::json> body);
  // Whether the DELETE of `path` was answered 204 (one gone already counts as deleted); a failed request fails.
  async::Task<bool> deletedOnServer(std::string path);
  // The body of a GET answered with 200, none on another answer below 500; not heard (a 5xx, out of reach) it fails.
  async::Task<std::optional<nlohmann::json>> answerOf(std::string path, nlohmann::json queryParameters = nullptr);
  template <typename T>
  async::Task<std::vector<T>> recordList(std::string path);
  template <typename T>
  async::Task<T> recordWrite(std::string method, std::string path, nlohmann::json body, int expectedStatus,
                             std::string failureMessage, std::optional<std::string> key = std::nullopt);

  async::Task<Customer> queueOfflineCreate(BusinessScope scope, nlohmann::json body, std::string key);
  async::Task<std::optional<std::vector<CustomerListItem>>> savedCustomers(nlohmann::json queryParameters);
  async::Task<std::vector<CustomerListItem>> withCustomersMadeHere(std::vector<CustomerListItem> saved,
                                                                  std::vector<std::string> words,
                                                                  nlohmann::json queryParameters);
  async::Task<std::optional<Customer>> savedCustomer(std::int64_t id);
  // Sends a create or update with its key; gives the customer object of the answer.
  async::Task<nlohmann::json> writeCustomer(std::string method, std::string path, nlohmann::json body,
                                            int expectedStatus, std::string failureMessage, std::string key);
  // Best effort: the local customer table, and the detail entry of `detailId` when given.
  async::Task<void> storeCustomerCopies(nlohmann::json record, std::optional<std::int64_t> detailId);
  async::Task<std::vector<Invoice>> storeInvoiceAnswer(nlohmann::json answer);
  async::Task<std::vector<Invoice>> storedInvoicesOf(std::optional<std::int64_t> customerId, std::string email);
  // The own customer's answer, or what kept the server from giving one (out of reach, a failed request, a
  // 5xx): then it said nothing of the login's customer.
  struct CurrentCustomerAnswer {
    std::optional<Customer> customer;
    std::exception_ptr unheard;
  };
  async::Task<CurrentCustomerAnswer> askCurrentCustomer();
  async::Task<nlohmann::ordered_json> analyticsAt(std::string path);
  // The own customer of the last answer that had one; none when none was saved.
  async::Task<std::optional<Customer>> savedCurrentCustomer();
  // The server's invoices at the path, stored on the device; none when the server cannot be reached; a
  // refusal fails with the server's message.
  async::Task<std::optional<std::vector<Invoice>>> serverInvoices(std::string path, nlohmann::json queryParameters);
};
