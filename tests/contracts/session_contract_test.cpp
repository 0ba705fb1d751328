// The cash session repository's writes on the wire: opening and closing a session, held carts and drawer
// movements; the registers and their fiscal link.

#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/pos_session_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;

// Checks how the cash session repository turns its calls into requests, in two tests that share
// the fixture's server. The first covers the session's life, held carts and drawer movements,
// running its own small table through expectWires. The second covers the registers and the fiscal
// actions under a register, where a helper builds the wires because they differ just in action
// name, body fields and key. In both, the answers are registered before any call runs, since the
// repository reads them as its replies.
class SessionContractTest : public contract::ContractTest {
 protected:
  // GoogleTest builds a new fixture object for each test, so this repository object is not shared
  // between the two tests.
  POSSessionRepository repository;
};

// The ids tie the answers to the calls: register 3 is opened, session 12 is closed and gets the
// cart and the movement, and cart 30 is resumed and abandoned. A changed id has to change in the
// answer, the call and the wire together.
TEST_F(SessionContractTest, SessionHeldCartAndDrawerWrites) {
  const json session{{"id", 12}, {"register", 3}, {"status", "open"}, {"opening_cash", 50}};
  // The empty object is what lets the open case go on to its POST. A session in this answer would
  // describe a register that is already open, and the case expects two requests.
  answer("GET", "/api/pos-sessions/registers/3/current_session/", 200, json::object());  // none open
  answer("POST", "/api/pos-sessions/sessions/open/", 201, session);
  answer("POST", "/api/pos-sessions/sessions/12/close/", 200, {{"id", 12}, {"register", 3}, {"status", "closed"}});
  // The same record answers both the hold and the resume.
  const json held{{"id", 30}, {"session", 12}, {"label", "Table 4"}, {"cart_total", 20}, {"cart_data", json::object()}};
  answer("POST", "/api/pos-sessions/held-orders/", 201, held);
  answer("POST", "/api/pos-sessions/held-orders/30/resume/", 200, held);
  answer("POST", "/api/pos-sessions/held-orders/30/abandon/", 200, json::object());
  answer("POST", "/api/pos-sessions/cash-movements/", 201,
         {{"id", 5}, {"session", 12}, {"movement_type", "cash_in"}, {"amount", 10}, {"reason", "Float"}});

  // This table needs no list of stored entries, so it has a type of its own with three members.
  struct Case {
    const char* name;
    // A function that makes the task, not a task, so nothing is sent until the check calls it.
    std::function<async::Task<void>()> call;
    // A list, because one call may send several requests: opening a session expects the lookup and
    // then the POST.
    std::vector<Wire> wires;
  };
  // The lambdas reach repository through the fixture's this pointer, which stays valid for the
  // whole test body. In closeSession the notes come first and the session id second: 12 goes into
  // the path, while 60 and the notes go into the body as closing_cash and closing_notes.
  const std::vector<Case> cases{
      {"open", [&]() -> async::Task<void> { co_await repository.openSession(3, 50, "Morning", std::nullopt); },
       // The cashier's open session of the register is looked for first.
       {{"GET", "/api/pos-sessions/registers/3/current_session/", {"mine"}},
        {"POST", "/api/pos-sessions/sessions/open/", {}, {"notes", "opening_cash", "register_id"}, Key::required}}},
      {"close", [&]() -> async::Task<void> { co_await repository.closeSession("Counted", 12, 60, "session-close-1"); },
       {{"POST", "/api/pos-sessions/sessions/12/close/", {}, {"closing_cash", "closing_notes"}, Key::required}}},
      {"hold a cart",
       [&]() -> async::Task<void> {
         // The cart is built inside the coroutine, so each run has its own object and can move it
         // away without touching shared data.
         json cart{{"items", json::array()}};
         // After the label come the session id, 12, and the cart total, 20. Both are plain
         // numbers, so swapping them would still compile and leave the field names unchanged.
         co_await repository.createHeldOrder(std::move(cart), "Table 4", 12, 20, "held_order_1");
       },
       {{"POST", "/api/pos-sessions/held-orders/", {}, {"cart_data", "cart_total", "label", "session_id"}, Key::required}}},
      {"resume", [&]() -> async::Task<void> { co_await repository.resumeHeldOrder(30); },
       {{"POST", "/api/pos-sessions/held-orders/30/resume/", {}, {}, Key::required}}},
      {"abandon", [&]() -> async::Task<void> { co_await repository.abandonHeldOrder(30); },
       {{"POST", "/api/pos-sessions/held-orders/30/abandon/", {}, {}, Key::required}}},
      {"drawer movement",
       [&]() -> async::Task<void> { co_await repository.createCashMovement(12, "cash_in", 10, "Float"); },
       {{"POST", "/api/pos-sessions/cash-movements/", {}, {"amount", "client_key", "movement_type", "reason", "session_id"},
         Key::required}}},
  };
  // The drawer movement expects a client_key in its body as well as the required key, though its
  // call passes neither. The repository has to add both.
  for (const auto& c : cases) expectWires(c.name, c.call, c.wires);
}

TEST_F(SessionContractTest, RegistersAndTheirFiscalLink) {
  const json till{{"id", 3}, {"name", "Till 1"}, {"is_active", true}};
  // The list comes as a page with results and a null next, so there is no further page to fetch,
  // and each list case expects a single GET.
  answer("GET", "/api/pos-sessions/registers/", 200, {{"results", json::array({till})}, {"next", nullptr}});
  answer("GET", "/api/pos-sessions/registers/3/", 200, till);
  answer("POST", "/api/pos-sessions/registers/", 201, till);
  answer("PATCH", "/api/pos-sessions/registers/3/", 200, till);
  // A 204 has no content, hence the null body. The delete still has to carry a key.
  answer("DELETE", "/api/pos-sessions/registers/3/", 204, nullptr);
  for (const char* action : {"activate-mra-eis-terminal", "disconnect-mra-eis-terminal", "refresh-mra-eis-token",
                             "sync-mra-eis-config", "mra-eis-ping", "mra-eis-block-status", "mra-eis-unblock-status",
                             "mra-eis-last-offline-transaction", "mra-eis-last-online-transaction",
                             "mra-eis-void-receipts", "mra-eis-cancel-receipt", "download-mra-eis-products",
                             "validate-mra-eis-vat5", "validate-mra-eis-authorization-code",
                             "mra-eis-tin-authorization-requirement"}) {
    // The std::string around the first piece is needed, as two character pointers cannot be added.
    // Each of the fifteen actions has a case below and gets the same reply, the register wrapped
    // in an object.
    answer("POST", std::string("/api/pos-sessions/registers/3/") + action + "/", 200, {{"register", till}});
  }

  // The operations that change the register go under a key; the checks go without one.
  const auto fiscal = [](const char* action, std::set<std::string> body = {}, Key key = Key::none) {
    // Builds a list of one wire with an empty query. For example, fiscal("mra-eis-ping") gives a
    // POST to /api/pos-sessions/registers/3/mra-eis-ping/ with no body fields and Key::none. The
    // status reads are POSTs too, so a parameter such as page goes in the body here and not in the
    // query.
    return std::vector<Wire>{{"POST", std::string("/api/pos-sessions/registers/3/") + action + "/", {}, std::move(body), key}};
  };
  const json named{{"name", "Till 1"}};
  // Passing std::nullopt to getRegisters leaves is_active out of the query, while true adds it.
  // The product download is expected without a key, unlike the receipt cancel, the token refresh
  // and the configuration sync.
  expectCases({
      {"registers", [&]() -> async::Task<void> { co_await repository.getRegisters(std::nullopt, 20); },
       {{"GET", "/api/pos-sessions/registers/", {"page", "page_size"}}}},
      {"active registers", [&]() -> async::Task<void> { co_await repository.getRegisters(true, 20); },
       {{"GET", "/api/pos-sessions/registers/", {"is_active", "page", "page_size"}}}},
      {"one register", [&]() -> async::Task<void> { co_await repository.getRegister(3); },
       {{"GET", "/api/pos-sessions/registers/3/"}}},
      {"register create", [&]() -> async::Task<void> { co_await repository.createRegister(named, "register-1"); },
       {{"POST", "/api/pos-sessions/registers/", {}, {"name"}, Key::required}}},
      {"register update", [&]() -> async::Task<void> { co_await repository.updateRegister(3, named, "register-2"); },
       {{"PATCH", "/api/pos-sessions/registers/3/", {}, {"name"}, Key::required}}},
      {"register delete", [&]() -> async::Task<void> { co_await repository.deleteRegister(3); },
       {{"DELETE", "/api/pos-sessions/registers/3/", {}, {}, Key::required}}},
      {"activate",
       [&]() -> async::Task<void> {
         // The doubled inner braces make platform an object with one field, osName, and the whole
         // environment is sent as one nested body field.
         json environment{{"platform", {{"osName", "linux"}}}};
         // The terminal label is optional in meaning but given here with spaces around it, and the
         // wire expects terminal_label to be present.
         co_await repository.activateRegisterMraEisTerminal(3, "CODE-1", std::move(environment), " Front ");
       },
       fiscal("activate-mra-eis-terminal", {"activation_code", "environment", "terminal_label"}, Key::required)},
      {"disconnect", [&]() -> async::Task<void> { co_await repository.disconnectRegisterMraEisTerminal(3, true); },
       fiscal("disconnect-mra-eis-terminal", {"clear_credentials"}, Key::required)},
      {"token refresh", [&]() -> async::Task<void> { co_await repository.refreshRegisterMraEisToken(3); },
       fiscal("refresh-mra-eis-token", {}, Key::required)},
      {"configuration sync", [&]() -> async::Task<void> { co_await repository.syncRegisterMraEisConfig(3); },
       fiscal("sync-mra-eis-config", {}, Key::required)},
      {"ping", [&]() -> async::Task<void> { co_await repository.pingRegisterMraEis(3); }, fiscal("mra-eis-ping")},
      {"block status", [&]() -> async::Task<void> { co_await repository.getRegisterMraEisBlockStatus(3); },
       fiscal("mra-eis-block-status")},
      {"unblock status", [&]() -> async::Task<void> { co_await repository.getRegisterMraEisUnblockStatus(3); },
       fiscal("mra-eis-unblock-status")},
      {"last offline sale", [&]() -> async::Task<void> { co_await repository.getRegisterMraEisLastOfflineTransaction(3); },
       fiscal("mra-eis-last-offline-transaction")},
      {"last online sale", [&]() -> async::Task<void> { co_await repository.getRegisterMraEisLastOnlineTransaction(3); },
       fiscal("mra-eis-last-online-transaction")},
      {"void receipts", [&]() -> async::Task<void> { co_await repository.getRegisterMraEisVoidReceipts(3); },
       fiscal("mra-eis-void-receipts", {"page", "page_size"})},
      {"receipt cancel",
       [&]() -> async::Task<void> { co_await repository.cancelRegisterMraEisReceipt(3, "R-1", "Wrong price", " memo.pdf "); },
       fiscal("mra-eis-cancel-receipt", {"reason", "receipt_number", "supporting_documents"}, Key::required)},
      {"product download", [&]() -> async::Task<void> { co_await repository.downloadRegisterMraEisProducts(3); },
       fiscal("download-mra-eis-products")},
      {"certificate check",
       [&]() -> async::Task<void> { co_await repository.validateRegisterMraEisVat5(3, "P-1", "C-1", 2.5); },
       fiscal("validate-mra-eis-vat5", {"certificate_number", "project_number", "quantity"})},
      {"authorization code",
       [&]() -> async::Task<void> { co_await repository.validateRegisterMraEisAuthorizationCode(3, "AUTH"); },
       fiscal("validate-mra-eis-authorization-code", {"authorization_code"})},
      {"buyer TIN", [&]() -> async::Task<void> { co_await repository.checkRegisterMraEisTinAuthorizationRequirement(3, "123"); },
       fiscal("mra-eis-tin-authorization-requirement", {"tin"})},
  });
}

}  // namespace
