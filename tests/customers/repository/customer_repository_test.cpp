// The customer repository over a real local database file and a scripted server: the list and record
// with their saved copies, the writes, the records below a customer, and a customer's history as staff
// and as the portal customer see it.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/offline_store_service.hpp"
#include "services/services_fixture.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/sync_service.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

constexpr const char* kCustomers = CustomerRepository::kCustomersPath;
constexpr const char* kMe = CustomerRepository::kCurrentCustomerPath;

json row(std::int64_t id, const std::string& name, json extra = json::object()) {
  json r{{"id", id}, {"first_name", name}, {"last_name", "Banda"}, {"full_name", name + " Banda"}, {"email", ""},
         {"phone", ""}, {"is_active", true}, {"loyalty_points", 0}, {"total_spent", "0.00"}};
  r.update(extra);
  return r;
}

std::vector<std::int64_t> idsOf(const std::vector<CustomerListItem>& items) {
  std::vector<std::int64_t> ids;
  for (const auto& item : items) ids.push_back(item.id);
  return ids;
}
std::vector<std::int64_t> idsOf(const std::vector<Invoice>& invoices) {
  std::vector<std::int64_t> ids;
  for (const auto& invoice : invoices) ids.push_back(invoice.id);
  return ids;
}

// A request's query in name order.
net::QueryParameters sorted(net::QueryParameters query) {
  std::sort(query.begin(), query.end());
  return query;
}

class CustomerRepositoryTest : public ServicesTest {
 protected:
  CustomerRepositoryTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    connectivity().markReachable();
  }
  ~CustomerRepositoryTest() override { drainDatabases(loop); }

  void goOffline() {
    connectivity().markOffline();
    http->clearRequests();
  }
  void storeCustomers(std::vector<json> rows) { loop.await(LocalDbService::instance().area<LocalCatalogue>().insertCustomers(std::move(rows))); }
  std::optional<json> localCustomer(std::int64_t id) { return loop.await(LocalDbService::instance().area<LocalCatalogue>().getCustomerModel(id)); }
  std::optional<std::string> sentHeader(const std::string& path, const char* name) {
    const auto sent = http->requestsTo(path);
    if (sent.empty()) return std::nullopt;
    return sent.back().request.headers.get(name);
  }
  json sentBody(const std::string& path) {
    const auto sent = http->requestsTo(path);
    return sent.empty() ? json() : json::parse(sent.back().body, nullptr, false);
  }

  CustomerRepository repository;
};

TEST_F(CustomerRepositoryTest, TheListSendsItsQueryAndKeepsTheAnswerForOfflineReads) {
  http->on(Method::get, kCustomers).reply(200, {{"count", 2}, {"results", {row(1, "Ann"), row(2, "Bob"), "not a row"}}});
  EXPECT_EQ(idsOf(loop.await(repository.getCustomers({.search = ""}))), (std::vector<std::int64_t>{1, 2}));
  const net::QueryParameters plain{{"page", "1"}, {"page_size", "20"}};
  EXPECT_EQ(sorted(http->requests().back().query), sorted(plain));

  loop.await(repository.getCustomers({.search = "  ", .page = 2, .customerType = "vip", .isActive = false, .loyaltyTier = "Gold"}));
  const net::QueryParameters filtered{{"page", "2"},           {"page_size", "20"},     {"search", "  "},
                                      {"customer_type", "vip"}, {"is_active", "false"}, {"loyalty_tier", "Gold"}};
  EXPECT_EQ(sorted(http->requests().back().query), sorted(filtered));
  EXPECT_TRUE(localCustomer(1));  // the rows went into the local table

  // Offline, the saved answer of exactly that query wins over newer local rows.
  storeCustomers({row(7, "Newer", {{"created_at", "2030-01-01T00:00:00Z"}})});
  goOffline();
  EXPECT_EQ(idsOf(loop.await(repository.getCustomers({.search = "  ", .page = 2, .customerType = "vip", .isActive = false,
                                                      .loyaltyTier = "Gold"}))),
            (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(http->requests().empty());
  // A query never saved is answered from the local table.
  EXPECT_EQ(idsOf(loop.await(repository.getCustomers({.search = "newer"}))), (std::vector<std::int64_t>{7}));
}

TEST_F(CustomerRepositoryTest, WhenTheServerIsOutOfReachTheListFallsBackOrFailsWithTheClientsMessage) {
  http->on(Method::get, kCustomers).fail(net::FailureKind::connectionError);
  // Nothing saved and nothing local: the failure reaches the caller.
  EXPECT_EQ(failureOf(repository.getCustomers({})), "Could not reach the Tavrin server. Check your connection and try again.");
  EXPECT_FALSE(connectivity().isConnected());

  // Offline with an empty local table the request is still sent.
  http->clearRequests();
  EXPECT_EQ(failureOf(repository.getCustomers({})), "Could not reach the Tavrin server. Check your connection and try again.");
  EXPECT_EQ(http->requests().size(), 1u);

  // A bare-list answer saved earlier is not used; the local page serves.
  connectivity().markReachable();
  http->on(Method::get, kCustomers).reply(200, json::array({row(3, "Cher")}));
  loop.await(repository.getCustomers({}));
  storeCustomers({row(4, "Dee", {{"created_at", "2030-01-01T00:00:00Z"}})});
  http->on(Method::get, kCustomers).fail(net::FailureKind::connectTimeout);
  EXPECT_EQ(idsOf(loop.await(repository.getCustomers({}))), (std::vector<std::int64_t>{4, 3}));

  // A refusal is no reason to fall back.
  connectivity().markReachable();
  http->on(Method::get, kCustomers).reply(403, {{"detail", "Not allowed."}});
  EXPECT_EQ(failureOf(repository.getCustomers({})), "Not allowed.");
}

TEST_F(CustomerRepositoryTest, TheLocalPageFiltersSortsAndPagesTheCachedRows) {
  const std::vector<json> rows{
      row(1, "Ann", {{"created_at", "2026-01-01T00:00:00Z"}, {"phone", "0999 111"}}),
      row(2, "Bob", {{"created_at", "2026-03-01T00:00:00Z"}, {"is_active", false}}),
      row(3, "Cher", {{"created_at", "2026-03-01T00:00:00Z"}, {"customer_type", "vip"}, {"loyalty_tier", "Gold"}}),
      row(4, "Dee", {{"phone", "0999 222"}}),  // no created_at: last
      row(5, "Eve", {{"created_at", "2026-02-01T00:00:00Z"}, {"loyalty_points", -5}}),
      row(6, "Fay", {{"created_at", "2026-02-02T00:00:00Z"}, {"total_spent", "-1.5"}, {"company_name", "Ann Traders"}}),
  };
  struct Case {
    const char* name;
    json query;
    std::vector<std::int64_t> ids;
  };
  const std::vector<Case> cases{
      {"newest first, ties by higher id, negatives left out", {{"page", 1}, {"page_size", 20}}, {3, 2, 1, 4}},
      {"only inactive", {{"page", 1}, {"page_size", 20}, {"is_active", false}}, {2}},
      {"only active", {{"page", 1}, {"page_size", 20}, {"is_active", true}}, {3, 1, 4}},
      {"type and tier", {{"page", 1}, {"page_size", 20}, {"customer_type", "vip"}, {"loyalty_tier", "Gold"}}, {3}},
      {"every word somewhere", {{"page", 1}, {"page_size", 20}, {"search", " ANN 111 "}}, {1}},
      {"one word missing", {{"page", 1}, {"page_size", 20}, {"search", "ann 222"}}, {}},
      {"blanks match all", {{"page", 1}, {"page_size", 20}, {"search", "   "}}, {3, 2, 1, 4}},
      {"page 0 is page 1", {{"page", 0}, {"page_size", 2}}, {3, 2}},
      {"second page", {{"page", 2}, {"page_size", 2}}, {1, 4}},
      {"beyond the end", {{"page", 9}, {"page_size", 2}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = CustomerRepository::localCustomerPage(rows, c.query);
    ASSERT_TRUE(page);
    EXPECT_EQ(idsOf(*page), c.ids);
  }
  EXPECT_FALSE(CustomerRepository::localCustomerPage({}, json{{"page", 1}}));  // no rows: no result at all

  std::vector<json> many;
  for (int id = 1; id <= 1200; ++id) many.push_back(row(id, "C"));
  EXPECT_EQ(CustomerRepository::localCustomerPage(many, json{{"page", 1}, {"page_size", 5000}})->size(), 1000u);
}

TEST_F(CustomerRepositoryTest, OneCustomerFallsBackOnItsSavedDetailThenTheLocalTable) {
  http->on(Method::get, std::string(kCustomers) + "1/").reply(200, row(1, "Ann", {{"nationality", "Malawian"}}));
  EXPECT_EQ(loop.await(repository.getCustomer(1)).nationality, "Malawian");
  storeCustomers({row(2, "Bob")});
  http->on(Method::get, std::string(kCustomers) + "9/").reply(404, {{"detail", "Not found."}});
  EXPECT_EQ(failureOf(repository.getCustomer(9)), "Not found.");

  goOffline();
  EXPECT_EQ(loop.await(repository.getCustomer(1)).nationality, "Malawian");
  EXPECT_EQ(loop.await(repository.getCustomer(2)).firstName, "Bob");
  EXPECT_TRUE(http->requests().empty());
  // Nothing on the device: the server is tried, and its failure reaches the caller.
  http->on(Method::get, std::string(kCustomers) + "3/").fail(net::FailureKind::connectionError);
  EXPECT_EQ(failureOf(repository.getCustomer(3)), "Could not reach the Tavrin server. Check your connection and try again.");
}

TEST_F(CustomerRepositoryTest, CreateAndUpdateCarryOneKeyAndSucceedOnceTheServerAcceptedThem) {
  struct Case {
    const char* name;
    int status;
    json answer;
    const char* failure;
  };
  auto createFailure = [&] {
    std::exception_ptr failure;
    try {
      loop.await(repository.createCustomer(json{{"first_name", "Ann"}}, std::string("key-0")));
    } catch (...) {
      failure = std::current_exception();
    }
    return failure;
  };
  // A success without the customer asked for: the server took the create, so it may have been recorded.
  const std::vector<Case> refused{
      {"an unexpected success status", 200, row(5, "Ann"), "Failed to create customer"},
      {"no customer in the answer", 201, {{"ok", true}}, "Invalid customer response"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    http->on(Method::post, kCustomers).reply(c.status, c.answer);
    const std::exception_ptr failure = createFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
    EXPECT_EQ(failureOf(repository.createCustomer(json{{"first_name", "Ann"}}, std::string("key-0"))), c.failure);
  }
  // The answer's status tells what became of the create: a refusal was not recorded, a 5xx may have been.
  struct Answered {
    int status;
    WriteOutcome outcome;
  };
  for (const Answered a : {Answered{400, WriteOutcome::notRecorded}, Answered{503, WriteOutcome::unknown}}) {
    SCOPED_TRACE(a.status);
    http->on(Method::post, kCustomers).reply(a.status, {{"detail", "No."}});
    const std::exception_ptr failure = createFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(writeOutcomeOf(failure), a.outcome);
    EXPECT_EQ(failureOf(repository.createCustomer(json{{"first_name", "Ann"}}, std::string("key-0"))), "Failed to create customer");
  }

  // A wrapped answer is unwrapped, stored locally and as the saved detail; the key given is the one sent.
  http->on(Method::post, kCustomers).reply(201, {{"customer", row(5, "Ann")}});
  const Customer created = loop.await(repository.createCustomer(json{{"first_name", "Ann"}}, std::string("key-1")));
  EXPECT_EQ(created.id, 5);
  EXPECT_EQ(sentHeader(kCustomers, "X-Idempotency-Key"), "key-1");
  EXPECT_TRUE(localCustomer(5));
  // Without the caller's key nothing is sent.
  const std::size_t sent = http->requests().size();
  EXPECT_EQ(failureOf(repository.createCustomer(json{{"first_name", "Ann"}}, std::nullopt)),
            "A customer write is sent under its caller's key.");
  EXPECT_EQ(http->requests().size(), sent);

  // The server made the customer, but the device cannot store its copy (it came without an id): the
  // write is still a success.
  http->on(Method::post, kCustomers).reply(201, {{"first_name", "Nid"}, {"last_name", "Phiri"}});
  EXPECT_EQ(loop.await(repository.createCustomer(json{{"first_name", "Nid"}}, std::string("key-3"))).firstName, "Nid");

  // An update of the portal's own customer replaces its saved copy.
  const std::string currentKey = loop.await(OfflineStoreService::instance().cacheKey(CustomerRepository::kCurrentCache, std::nullopt));
  loop.await(OfflineStoreService::instance().putCache(currentKey, json{{"profile", {{"id", "5"}, {"first_name", "Old"}}}}, std::nullopt));
  http->on(Method::patch, std::string(kCustomers) + "5/").reply(200, row(5, "New"));
  EXPECT_EQ(loop.await(repository.updateCustomer(5, json{{"first_name", "New"}}, std::string("key-2"))).firstName, "New");
  EXPECT_EQ(sentHeader(std::string(kCustomers) + "5/", "X-Idempotency-Key"), "key-2");
  const auto current = loop.await(OfflineStoreService::instance().getCache(currentKey));
  ASSERT_TRUE(current);
  EXPECT_EQ(current->data["first_name"], "New");
  goOffline();
  EXPECT_EQ(loop.await(repository.getCustomer(5)).firstName, "New");
}

TEST_F(CustomerRepositoryTest, FlagWritesLoyaltyImportAndFigures) {
  const std::string path = std::string(kCustomers) + "3/";
  http->on(Method::patch, path).reply(204, json());
  EXPECT_FALSE(loop.await(repository.deleteCustomer(3)));
  EXPECT_EQ(sentBody(path), (json{{"is_active", false}}));
  http->on(Method::patch, path).reply(200, row(3, "Cher", {{"is_active", false}}));
  EXPECT_TRUE(loop.await(repository.deleteCustomer(3)));
  http->on(Method::post, path + "blacklist/").reply(200, json::object());
  EXPECT_TRUE(loop.await(repository.blacklistCustomer(3, "Fraud")));
  EXPECT_EQ(sentBody(path + "blacklist/"), (json{{"reason", "Fraud"}}));
  http->on(Method::post, path + "unblacklist/").reply(400, {{"detail", "Not blacklisted."}});
  EXPECT_EQ(failureOf(repository.unblacklistCustomer(3)), "Not blacklisted.");

  // An answer without the customer: the customer is read again.
  http->on(Method::post, path + "add_points/").reply(200, {{"status", "ok"}});
  http->on(Method::get, path).reply(200, row(3, "Cher", {{"loyalty_points", 150}}));
  EXPECT_EQ(loop.await(repository.addLoyaltyPoints(3, 50, "Bonus", "grant-0")).loyaltyPoints, 150);
  EXPECT_EQ(sentBody(path + "add_points/"), (json{{"points", 50}, {"description", "Bonus"}}));
  EXPECT_FALSE(sentHeader(path + "add_points/", "X-Idempotency-Key").value_or("").empty());
  loop.await(repository.addLoyaltyPoints(3, 50, "Bonus", "grant-1"));
  EXPECT_EQ(sentHeader(path + "add_points/", "X-Idempotency-Key"), "grant-1");

  http->on(Method::post, std::string(kCustomers) + "bulk_import/").reply(200, {{"created", 2}, {"updated", 0}, {"errors", json::array()}});
  EXPECT_EQ(loop.await(repository.bulkImportCustomers({json{{"first_name", "A"}}}, std::string("import-1")))["created"], 2);
  EXPECT_EQ(sentBody(std::string(kCustomers) + "bulk_import/"), (json{{"customers", {{{"first_name", "A"}}}}}));
  http->on(Method::get, std::string(kCustomers) + "loyalty_stats/").reply(200, json::array());
  EXPECT_EQ(failureOf(repository.getLoyaltyStats()), "The server returned an invalid response. Please try again.");
  http->on(Method::get, std::string(kCustomers) + "analytics_summary/").reply(202, {{"total_customers", 1}});
  EXPECT_EQ(failureOf(repository.getCustomerStats()), "Failed to load customer stats");
}

TEST_F(CustomerRepositoryTest, SubRecordReadsFailWithTheirMessageRatherThanAnswerEmptyAndWritesCheckTheirStatus) {
  const std::string notes = std::string(kCustomers) + "4/notes/";
  const json note{{"id", 1}, {"customer", 4}, {"note_type", "alert"}, {"content", "Allergic"}};
  struct Case {
    const char* name;
    json answer;
    std::size_t count;
  };
  const std::vector<Case> lists{
      {"a bare list", json::array({note}), 1},
      {"a page", {{"count", 1}, {"next", nullptr}, {"previous", nullptr}, {"results", {note}}}, 1},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.name);
    http->on(Method::get, notes).reply(200, c.answer);
    EXPECT_EQ(loop.await(repository.getNotes(4)).size(), c.count);
  }
  // A failed read is a failure with its message, never an empty list.
  const std::string contacts = std::string(kCustomers) + "4/contacts/";
  struct Failure {
    const char* name;
    int status;
    json answer;
    std::string message;
  };
  const std::vector<Failure> failures{
      {"a refusal", 403, {{"detail", "You do not have permission to perform this action."}}, "You do not have permission to perform this action."},
      {"one malformed row", 200, json::array({{{"id", 2}, {"name", "Joe"}}, 5}), "An unknown error occurred"},
      {"neither a list nor an object", 200, "text", "An unknown error occurred"},
      {"a number", 200, 5, "An unknown error occurred"},
      // An object that holds no list is no list of none.
      {"an object without results", 200, {{"count", 0}}, "The server returned an invalid response. Please try again."},
      {"a detail", 200, {{"detail", "x"}}, "The server returned an invalid response. Please try again."},
      {"null results", 200, {{"results", nullptr}}, "The server returned an invalid response. Please try again."},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    http->on(Method::get, contacts).reply(f.status, f.answer);
    EXPECT_EQ(failureOf(repository.getCustomerContacts(4)), f.message);
  }
  http->on(Method::get, std::string(kCustomers) + "4/addresses/").fail(net::FailureKind::connectionError);
  EXPECT_EQ(failureOf(repository.getCustomerAddresses(4)), "Could not reach the Tavrin server. Check your connection and try again.");

  http->on(Method::post, std::string(kCustomers) + "4/add_note/").reply(200, note);
  EXPECT_EQ(failureOf(repository.addNote(4, note)), "Failed to add note");
  http->on(Method::post, std::string(kCustomers) + "4/add_note/").reply(201, note);
  EXPECT_EQ(loop.await(repository.addNote(4, note)).content, "Allergic");
  http->on(Method::patch, std::string(CustomerRepository::kContactsPath) + "8/").reply(200, json::array());
  EXPECT_EQ(failureOf(repository.updateCustomerContact(8, json::object())), "The server returned an invalid response. Please try again.");

  const std::string address = std::string(CustomerRepository::kAddressesPath) + "6/";
  http->on(Method::delete_, address).reply(204, json());
  EXPECT_TRUE(loop.await(repository.deleteCustomerAddress(6)));
  http->on(Method::delete_, address).reply(200, json::object());
  EXPECT_FALSE(loop.await(repository.deleteCustomerAddress(6)));
  // An address the server no longer has is deleted already.
  http->on(Method::delete_, address).reply(404, {{"detail", "No such address."}});
  EXPECT_TRUE(loop.await(repository.deleteCustomerAddress(6)));
  http->on(Method::delete_, address).reply(403, {{"detail", "The address is in use."}});
  EXPECT_EQ(failureOf(repository.deleteCustomerAddress(6)), "The address is in use.");
}

// Invoices of several customers on the device, two of them with e-mails that contain one another.
class CustomerInvoicesTest : public CustomerRepositoryTest {
 protected:
  CustomerInvoicesTest() {
    std::vector<json> invoices{
        invoice(1, {{"customer_id", 4}, {"customer_email", "ann@x.mw"}}),
        invoice(2, {{"customer_email", "ANN@x.mw "}}),                        // no id: by its e-mail
        invoice(3, {{"customer_email", "joann@x.mw"}}),                      // contains the e-mail only
        invoice(4, {{"customer_id", 9}, {"customer_email", "ann@x.mw"}}),     // another customer's
        invoice(5, {{"customer", {{"id", 4}}}, {"customer_email", "old@x.mw"}}),
        invoice(6, {{"customer_email", ""}}),
    };
    loop.await(LocalDbService::instance().area<LocalSalesDocuments>().insertInvoiceModels(std::move(invoices)));
  }
  static json invoice(std::int64_t id, json extra) {
    json r{{"id", id}, {"invoice_number", "INV-" + std::to_string(id)}, {"invoice_date", "2026-05-0" + std::to_string(id) + "T10:00:00Z"},
           {"total_amount", 10}};
    r.update(extra);
    return r;
  }
};

TEST_F(CustomerInvoicesTest, StaffAskForTheCustomerByIdAndOfflineSeeOnlyThatCustomersInvoices) {
  http->on(Method::get, std::string(kCustomers) + "4/").reply(200, row(4, "Ann", {{"email", " ann@x.mw "}}));
  http->on(Method::get, CustomerRepository::kInvoicesPath).reply(200, {{"results", {invoice(7, {{"customer_id", 4}})}}});
  EXPECT_EQ(idsOf(loop.await(repository.getCustomerInvoices(4))), (std::vector<std::int64_t>{7}));
  const net::QueryParameters asked{{"page", "1"}, {"page_size", "200"}, {"customer", "4"}, {"customer_email", "ann@x.mw"}};
  EXPECT_EQ(sorted(http->requestsTo(CustomerRepository::kInvoicesPath).back().query), sorted(asked));

  // A customer without an e-mail is still asked for by id, never without a filter.
  http->on(Method::get, std::string(kCustomers) + "9/").reply(200, row(9, "Zed"));
  loop.await(repository.getCustomerInvoices(9));
  const net::QueryParameters byId{{"page", "1"}, {"page_size", "200"}, {"customer", "9"}};
  EXPECT_EQ(sorted(http->requestsTo(CustomerRepository::kInvoicesPath).back().query), sorted(byId));

  goOffline();
  http->on(Method::get, CustomerRepository::kInvoicesPath).fail(net::FailureKind::connectionError);
  EXPECT_EQ(idsOf(loop.await(repository.getCustomerInvoices(4))), (std::vector<std::int64_t>{7, 5, 2, 1}));
  EXPECT_EQ(idsOf(loop.await(repository.getCustomerInvoices(9))), (std::vector<std::int64_t>{4}));
  // A customer the device has never seen: matched by id alone.
  http->on(Method::get, std::string(kCustomers) + "12/").fail(net::FailureKind::connectionError);
  EXPECT_TRUE(loop.await(repository.getCustomerInvoices(12)).empty());
}

// A refusal is the server's word: the device's copies never stand in for it.
TEST_F(CustomerInvoicesTest, ARefusedInvoiceListFailsWithTheServersMessageInsteadOfShowingStoredInvoices) {
  http->on(Method::get, std::string(kMe) + "invoices/").reply(404, {{"detail", "No customer profile."}});
  EXPECT_EQ(failureOf(repository.getCurrentCustomerInvoices(std::string("ann@x.mw"))), "No customer profile.");
  http->on(Method::get, std::string(kCustomers) + "4/").reply(200, row(4, "Ann", {{"email", "ann@x.mw"}}));
  http->on(Method::get, CustomerRepository::kInvoicesPath).reply(403, {{"detail", "Not allowed."}});
  EXPECT_EQ(failureOf(repository.getCustomerInvoices(4)), "Not allowed.");
}

TEST_F(CustomerInvoicesTest, ThePortalCustomerOfflineSeesOnlyTheirOwnInvoicesAndNothingWithoutAnIdentity) {
  http->on(Method::get, std::string(kMe) + "invoices/").fail(net::FailureKind::connectionError);
  http->on(Method::get, kMe).fail(net::FailureKind::connectionError);
  // Neither a saved own customer nor a fall-back e-mail.
  EXPECT_TRUE(loop.await(repository.getCurrentCustomerInvoices(std::nullopt)).empty());
  EXPECT_TRUE(loop.await(repository.getCurrentCustomerInvoices(std::string("  "))).empty());
  // Only the signed-in user's e-mail, in other letter case: matched exactly, never by "contains".
  EXPECT_EQ(idsOf(loop.await(repository.getCurrentCustomerInvoices(std::string("Ann@X.mw")))), (std::vector<std::int64_t>{2}));
  // The customer known on the device by that e-mail: its id decides where the invoice carries one.
  storeCustomers({row(4, "Ann", {{"email", "ann@x.mw"}})});
  EXPECT_EQ(idsOf(loop.await(repository.getCurrentCustomerInvoices(std::string("ann@x.mw")))),
            (std::vector<std::int64_t>{5, 2, 1}));
}

TEST_F(CustomerRepositoryTest, ThePortalsOwnCustomerFallsBackOnItsSavedAnswerOnlyWhenTheRequestFails) {
  http->on(Method::get, kMe).reply(200, {{"customer", row(4, "Ann", {{"email", "ann@x.mw"}})}});
  const auto first = loop.await(repository.getCurrentCustomer());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 4);
  EXPECT_EQ(loop.await(repository.getCachedCustomerByEmail(std::string(" ANN@x.mw "))).value().id, 4);
  EXPECT_FALSE(loop.await(repository.getCachedCustomerByEmail(std::string(""))));

  http->on(Method::get, kMe).reply(404, {{"detail", "No customer profile."}});
  EXPECT_FALSE(loop.await(repository.getCurrentCustomer()));
  http->on(Method::get, kMe).fail(net::FailureKind::connectionError);
  EXPECT_EQ(loop.await(repository.getCurrentCustomer()).value().firstName, "Ann");
}

// The login's customer: the server's "not linked" (or a refusal) is final even when a local customer has
// the login's e-mail; only a server not heard (out of reach, a 5xx) falls back on the saved answer, then on
// that e-mail, and with neither the look-up fails: it never reads as "not linked".
TEST_F(CustomerRepositoryTest, TheLoginsCustomerFallsBackOnLocalCopiesOnlyWhenTheServerIsNotHeard) {
  const std::string me = "/api/customers/customers/me/";
  http->on(Method::get, me).reply(500, {{"detail", "Busy"}});
  EXPECT_EQ(failureOf(repository.findCurrentCustomer(std::string("ann@x.mw"))), "Busy");
  http->on(Method::get, me).fail(net::FailureKind::connectionError);
  EXPECT_EQ(failureOf(repository.findCurrentCustomer(std::string("ann@x.mw"))),
            "Could not reach the Tavrin server. Check your connection and try again.");
  EXPECT_EQ(failureOf(repository.findCurrentCustomer(std::nullopt)),
            "Could not reach the Tavrin server. Check your connection and try again.");
  storeCustomers({row(4, "Ann", {{"email", "ann@x.mw"}})});
  for (int status : {404, 403}) {
    http->on(Method::get, kMe).reply(status, {{"detail", "No customer profile."}});
    EXPECT_FALSE(loop.await(repository.findCurrentCustomer(std::string("ann@x.mw")))) << status;
  }
  http->on(Method::get, me).reply(500, {{"detail", "Busy"}});
  EXPECT_EQ(loop.await(repository.findCurrentCustomer(std::string("ann@x.mw"))).value().id, 4);
  http->on(Method::get, kMe).fail(net::FailureKind::connectionError);
  EXPECT_EQ(loop.await(repository.findCurrentCustomer(std::string(" ANN@x.mw"))).value().id, 4);
  http->on(Method::get, kMe).reply(200, {{"customer", row(5, "Bea", {{"email", "bea@x.mw"}})}});
  EXPECT_EQ(loop.await(repository.findCurrentCustomer(std::string("ann@x.mw"))).value().id, 5);
  // From now on the saved answer stands in for the server.
  http->on(Method::get, kMe).fail(net::FailureKind::connectionError);
  EXPECT_EQ(loop.await(repository.findCurrentCustomer(std::string("ann@x.mw"))).value().id, 5);
}

// An order history the server was not heard on fails: it is never said to be empty.
TEST_F(CustomerRepositoryTest, AnOrderHistoryThatCouldNotBeReadFailsRatherThanReadingAsEmpty) {
  const std::vector<std::pair<std::string, std::function<async::Task<std::vector<json>>()>>> histories{
      {"/api/customers/customers/me/order_history/", [&] { return repository.getCurrentCustomerOrderHistory(); }},
      {"/api/customers/customers/4/order_history/", [&] { return repository.getCustomerOrderHistory(4); }}};
  for (const auto& [path, read] : histories) {
    // The server's refusal is its word.
    http->on(Method::get, path).reply(404, {{"detail", "Not found."}});
    EXPECT_TRUE(loop.await(read()).empty()) << path;
    http->on(Method::get, path).reply(500, {{"detail", "The server is busy."}});
    EXPECT_EQ(failureOf(read()), "The server is busy.") << path;
    http->on(Method::get, path).fail(net::FailureKind::connectionError);
    EXPECT_EQ(failureOf(read()), "Could not reach the Tavrin server. Check your connection and try again.") << path;
    // A success that holds no list is no history of none.
    for (const char* answered : {R"({"detail": "x"})", R"({"results": null})", R"({"count": 3})", R"("text")", "5"}) {
      http->on(Method::get, path).reply(200, json::parse(answered));
      EXPECT_THROW(loop.await(read()), JsonReadError) << path << " " << answered;
    }
    // A list with an entry that is no order still reads as no history.
    http->on(Method::get, path).reply(200, json::parse(R"([{"id": 1}, 2])"));
    EXPECT_TRUE(loop.await(read()).empty()) << path;
  }
}

TEST_F(CustomerRepositoryTest, PortalHistoryReadsAndRequests) {
  http->on(Method::get, std::string(kMe) + "order_history/").reply(200, {{"results", json::array()}});
  EXPECT_TRUE(loop.await(repository.getCurrentCustomerOrderHistory()).empty());
  http->on(Method::get, std::string(kMe) + "order_history/").reply(200, {{"results", {{{"id", 1}}}}});
  EXPECT_EQ(loop.await(repository.getCurrentCustomerOrderHistory()).size(), 1u);
  // Staff order history reads a bare list and a "results" list alike.
  http->on(Method::get, std::string(kCustomers) + "4/order_history/").reply(200, {{"results", {{{"id", 1}}}}});
  EXPECT_EQ(loop.await(repository.getCustomerOrderHistory(4)).size(), 1u);
  http->on(Method::get, std::string(kCustomers) + "4/order_history/").reply(200, json::array({{{"id", 1}}, {{"id", 2}}}));
  EXPECT_EQ(loop.await(repository.getCustomerOrderHistory(4)).size(), 2u);
  // Analytics the server refused are no figures; analytics that could not be heard fail the read.
  http->on(Method::get, std::string(kCustomers) + "4/analytics/").reply(403, {{"detail", "Not allowed."}});
  EXPECT_EQ(loop.await(repository.getCustomerAnalytics(4)), nlohmann::ordered_json::object());
  http->on(Method::get, std::string(kCustomers) + "4/analytics/").fail(net::FailureKind::connectionError);
  EXPECT_EQ(failureOf(repository.getCustomerAnalytics(4)), "Could not reach the Tavrin server. Check your connection and try again.");

  http->on(Method::get, std::string(kMe) + "quotations/").reply(200, {{"results", {{{"id", 2}}, 3}}});
  EXPECT_EQ(loop.await(repository.getCurrentCustomerQuotations()).size(), 1u);
  http->on(Method::get, std::string(kMe) + "quotations/").fail(net::FailureKind::connectionError);
  EXPECT_EQ(failureOf(repository.getCurrentCustomerQuotations()), "Could not reach the Tavrin server. Check your connection and try again.");

  const std::string reject = std::string(kMe) + "quotations/2/reject/";
  http->on(Method::post, reject).reply(200, {{"status", "rejected"}});
  EXPECT_EQ(loop.await(repository.rejectCurrentCustomerQuotation(2, std::string(""), std::nullopt, std::string("reject-2")))["status"], "rejected");
  EXPECT_EQ(sentBody(reject), json::object());
  http->on(Method::post, std::string(kMe) + "quotations/2/accept/").reply(202, json::object());
  EXPECT_EQ(failureOf(repository.acceptCurrentCustomerQuotation(2, std::string("PO-1"), std::string("accept-2"))), "Failed to accept quotation");
  EXPECT_EQ(sentBody(std::string(kMe) + "quotations/2/accept/"), (json{{"response_reference", "PO-1"}}));

  const json items = json::array({{{"order_item_id", 5}, {"quantity", "1.000"}}});
  http->on(Method::post, std::string(kMe) + "returns/").reply(201, {{"id", 11}});
  EXPECT_EQ(loop.await(repository.submitCurrentCustomerReturnRequest(items, std::string(""), 30, "Broken", std::string("return-1")))["id"], 11);
  EXPECT_EQ(sentBody(std::string(kMe) + "returns/"), (json{{"original_order_id", 30}, {"items", items}, {"reason", "Broken"}}));
}

}  // namespace

// A customer created while the server is out of reach: kept locally under a temporary id, its create
// queued under the key of the first attempt and replayed once; a portal login is refused offline.
class CustomerOfflineCreateTest : public CustomerRepositoryTest {
 protected:
  CustomerOfflineCreateTest() {
    loop.await(api().loadTenantSchema());
    SyncService::reset();
  }
  ~CustomerOfflineCreateTest() override {
    loop.runUntilIdle();
    drainDatabases(loop);
    SyncService::reset();
    loop.runUntilIdle();
  }
  std::vector<json> queued() { return loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()); }
};

TEST_F(CustomerOfflineCreateTest, ACustomerCreatedOutOfReachIsQueuedOnceAndTakesTheServersId) {
  http->on(Method::get, kCustomers).reply(200, {{"count", 1}, {"results", {row(1, "Bob")}}});
  loop.await(repository.getCustomers({}));  // the directory's first page, saved for offline reads
  http->on(Method::post, kCustomers).fail(net::FailureKind::connectionError);
  const json body{{"first_name", "Ann"}, {"last_name", "Banda"}, {"phone", "0999123456"}, {"email", "ann@example.com"}};
  const Customer local = loop.await(repository.createCustomer(body, std::string("customer-key-1")));
  ASSERT_TRUE(local.id && *local.id < 0);
  EXPECT_EQ(local.fullName(), "Ann Banda");
  auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], "customer-key-1");
  EXPECT_EQ(rows[0]["action"], "POST");
  EXPECT_EQ(rows[0]["path"], "/api/customers/customers/");
  EXPECT_EQ(rows[0]["entity_type"], "customer");
  EXPECT_EQ(rows[0]["entity_id"], std::to_string(*local.id));
  EXPECT_EQ(rows[0]["data"], body);
  // Offline lists show it from the local table.
  goOffline();
  const auto offlinePage = loop.await(repository.getCustomers({.search = "ann"}));
  ASSERT_EQ(offlinePage.size(), 1u);
  EXPECT_EQ(offlinePage[0].id, *local.id);
  // The saved first page shows it in front of the saved answer's rows.
  EXPECT_EQ(idsOf(loop.await(repository.getCustomers({}))), (std::vector<std::int64_t>{*local.id, 1}));

  // A portal login needs the server: refused, nothing stored or queued.
  json withLogin = body;
  withLogin["create_user_account"] = true;
  withLogin["account_password"] = "secret-123";
  EXPECT_EQ(failureOf(repository.createCustomer(withLogin, std::string("customer-key-2"))),
            "A customer portal login can only be created online. Connect, or save the customer without a login.");
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0]["data"].dump().find("secret-123"), std::string::npos);

  // Back online, the push sends the create once, with its key, and the local row takes the server's id.
  connectivity().markReachable();
  http->on(Method::post, kCustomers).reply(201, row(91, "Ann"));
  loop.await(SyncService::instance().syncPendingActions());
  const auto sent = http->requestsTo(kCustomers);
  std::vector<net::FakeTransport::SentRequest> posts;
  for (const auto& request : sent) {
    if (request.request.method == Method::post) posts.push_back(request);
  }
  ASSERT_EQ(posts.size(), 1u);  // the replay (the requests out of reach were cleared with going offline)
  EXPECT_EQ(posts[0].request.headers.get("X-Idempotency-Key"), "customer-key-1");
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(localCustomer(91));
  EXPECT_FALSE(localCustomer(*local.id));
  loop.await(SyncService::instance().syncPendingActions());
  std::size_t after = 0;
  for (const auto& request : http->requestsTo(kCustomers)) after += request.request.method == Method::post ? 1 : 0;
  EXPECT_EQ(after, 1u);
}
