// The customer repository's writes on the wire: the customer record, its state, points, notes,
// interactions, contacts and addresses.

#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/customer_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;

// Runs each write of the customer repository against canned server answers and compares what goes
// out with a written expectation: the method, the path, the names of the body's fields and, for
// some calls, that a key goes with it. The test first registers the answers, then builds a table
// of calls and expected requests, and last hands the rows one by one to the fixture's check. The
// answers have to stand before that loop, because building the table sends nothing; a request
// leaves only when a row's call is run.
class CustomerContractTest : public contract::ContractTest {
 protected:
  CustomerRepository repository;
};

TEST_F(CustomerContractTest, CustomerWrites) {
  // One record serves as the answer to the create, the update and the points. The calls below pass
  // 5 themselves and do not read it from the create's answer, so the rows do not depend on one
  // another.
  const json customer{{"id", 5}, {"first_name", "Ann"}, {"last_name", "Lee"}, {"customer_number", "C-5"}};
  answer("POST", "/api/customers/customers/", 201, customer);
  answer("PATCH", "/api/customers/customers/5/", 200, customer);
  answer("POST", "/api/customers/customers/5/blacklist/", 200, json::object());
  answer("POST", "/api/customers/customers/5/unblacklist/", 200, json::object());
  answer("POST", "/api/customers/customers/5/add_points/", 200, customer);
  answer("POST", "/api/customers/customers/5/add_note/", 201, {{"id", 1}, {"note", "Called"}});
  answer("POST", "/api/customers/customers/5/add_interaction/", 201, {{"id", 2}, {"interaction_type", "call"}});
  answer("POST", "/api/customers/customers/5/contacts/", 201, {{"id", 3}, {"name", "Bo"}});
  answer("PATCH", "/api/customers/contacts/3/", 200, {{"id", 3}, {"name", "Bo"}});
  answer("DELETE", "/api/customers/contacts/3/", 204, nullptr);
  answer("POST", "/api/customers/customers/5/addresses/", 201, {{"id", 4}, {"city", "Blantyre"}});
  answer("PATCH", "/api/customers/addresses/4/", 200, {{"id", 4}, {"city", "Blantyre"}});
  answer("DELETE", "/api/customers/addresses/4/", 204, nullptr);
  answer("POST", "/api/customers/customers/bulk_import/", 200, {{"created", 1}, {"updated", 0}, {"errors", json::array()}});

  struct Case {
    const char* name;
    // A function that makes the task, not a task already made. The lambdas capture by reference
    // and their coroutines reach those captures through the closure, so the closure must outlive
    // the run; the table keeps it until the loop has ended.
    std::function<async::Task<void>()> call;
    std::vector<Wire> wires;
  };
  // A row's name is not always its method: "delete" is expected as a PATCH carrying is_active, so
  // the customer is not removed with a DELETE. The contact and address deletes pass no key and
  // still expect one, so the repository has to supply it.
  const std::vector<Case> cases{
      {"create",
       [&]() -> async::Task<void> {
         json body{{"first_name", "Ann"}, {"last_name", "Lee"}};
         co_await repository.createCustomer(std::move(body), std::string("customer-key-1"));
       },
       {{"POST", "/api/customers/customers/", {}, {"first_name", "last_name"}, Key::required}}},
      {"update",
       [&]() -> async::Task<void> {
         // The expected body names phone alone: an update sends the changed fields, not the whole
         // record.
         json changes{{"phone", "+265 1"}};
         co_await repository.updateCustomer(5, std::move(changes), std::string("customer-key-2"));
       },
       {{"PATCH", "/api/customers/customers/5/", {}, {"phone"}, Key::required}}},
      {"delete", [&]() -> async::Task<void> { co_await repository.deleteCustomer(5); },
       {{"PATCH", "/api/customers/customers/5/", {}, {"is_active"}}}},
      {"blacklist", [&]() -> async::Task<void> { co_await repository.blacklistCustomer(5, "Fraud"); },
       {{"POST", "/api/customers/customers/5/blacklist/", {}, {"reason"}}}},
      {"unblacklist", [&]() -> async::Task<void> { co_await repository.unblacklistCustomer(5); },
       {{"POST", "/api/customers/customers/5/unblacklist/"}}},
      {"points", [&]() -> async::Task<void> { co_await repository.addLoyaltyPoints(5, 10, "Welcome", std::string("points-key-1")); },
       {{"POST", "/api/customers/customers/5/add_points/", {}, {"description", "points"}, Key::required}}},
      {"note",
       [&]() -> async::Task<void> {
         json body{{"note", "Called"}};
         co_await repository.addNote(5, std::move(body));
       },
       {{"POST", "/api/customers/customers/5/add_note/", {}, {"note"}}}},
      {"interaction",
       [&]() -> async::Task<void> {
         json body{{"interaction_type", "call"}};
         co_await repository.addInteraction(5, std::move(body));
       },
       {{"POST", "/api/customers/customers/5/add_interaction/", {}, {"interaction_type"}}}},
      {"contact",
       [&]() -> async::Task<void> {
         json body{{"name", "Bo"}};
         co_await repository.addCustomerContact(5, std::move(body), std::string("contact-key-1"));
       },
       {{"POST", "/api/customers/customers/5/contacts/", {}, {"name"}, Key::required}}},
      {"contact update",
       [&]() -> async::Task<void> {
         json body{{"name", "Bo"}};
         // A contact is changed under its own id, 3, and the customer's 5 appears nowhere in the
         // path; only adding a contact goes through the customer. Addresses work the same way with
         // id 4.
         co_await repository.updateCustomerContact(3, std::move(body));
       },
       {{"PATCH", "/api/customers/contacts/3/", {}, {"name"}}}},
      {"contact delete", [&]() -> async::Task<void> { co_await repository.deleteCustomerContact(3); },
       {{"DELETE", "/api/customers/contacts/3/", {}, {}, Key::required}}},
      {"address",
       [&]() -> async::Task<void> {
         json body{{"city", "Blantyre"}};
         co_await repository.addCustomerAddress(5, std::move(body), std::string("address-key-1"));
       },
       {{"POST", "/api/customers/customers/5/addresses/", {}, {"city"}, Key::required}}},
      {"address update",
       [&]() -> async::Task<void> {
         json body{{"city", "Blantyre"}};
         co_await repository.updateCustomerAddress(4, std::move(body));
       },
       {{"PATCH", "/api/customers/addresses/4/", {}, {"city"}}}},
      {"address delete", [&]() -> async::Task<void> { co_await repository.deleteCustomerAddress(4); },
       {{"DELETE", "/api/customers/addresses/4/", {}, {}, Key::required}}},
      {"bulk import",
       [&]() -> async::Task<void> {
         // The inner braces make one JSON object of three fields, so this is a list of one row. On
         // the wire the body has the single field customers, so the row's own field names are not
         // expected at the top level.
         std::vector<json> rows{{{"first_name", "Ann"}, {"last_name", "Lee"}, {"phone", "+265999123456"}}};
         co_await repository.bulkImportCustomers(std::move(rows), std::string("import-key-1"));
       },
       {{"POST", "/api/customers/customers/bulk_import/", {}, {"customers"}, Key::required}}},
  };
  for (const auto& c : cases) expectWires(c.name, c.call, c.wires);
}

}  // namespace
