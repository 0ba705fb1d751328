// The cash session repository's writes on the wire: opening and closing a session, held carts and drawer
// movements.

#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/pos_session_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;

class SessionContractTest : public contract::ContractTest {
 protected:
  POSSessionRepository repository;
};

TEST_F(SessionContractTest, SessionHeldCartAndDrawerWrites) {
  const json session{{"id", 12}, {"register", 3}, {"status", "open"}, {"opening_cash", 50}};
  answer("POST", "/api/pos-sessions/sessions/open/", 201, session);
  answer("POST", "/api/pos-sessions/sessions/12/close/", 200, {{"id", 12}, {"register", 3}, {"status", "closed"}});
  const json held{{"id", 30}, {"session", 12}, {"label", "Table 4"}, {"cart_total", 20}, {"cart_data", json::object()}};
  answer("POST", "/api/pos-sessions/held-orders/", 201, held);
  answer("POST", "/api/pos-sessions/held-orders/30/resume/", 200, held);
  answer("POST", "/api/pos-sessions/held-orders/30/abandon/", 200, json::object());
  answer("POST", "/api/pos-sessions/cash-movements/", 201,
         {{"id", 5}, {"session", 12}, {"movement_type", "cash_in"}, {"amount", 10}, {"reason", "Float"}});

  struct Case {
    const char* name;
    std::function<async::Task<void>()> call;
    std::vector<Wire> wires;
  };
  const std::vector<Case> cases{
      {"open", [&]() -> async::Task<void> { co_await repository.openSession(3, 50, "Morning", std::nullopt); },
       // The cashier's open session of the register is looked for first.
       {{"GET", "/api/pos-sessions/registers/3/current_session/", {"mine"}},
        {"POST", "/api/pos-sessions/sessions/open/", {}, {"notes", "opening_cash", "register_id"}}}},
      {"close", [&]() -> async::Task<void> { co_await repository.closeSession("Counted", 12, 60); },
       {{"POST", "/api/pos-sessions/sessions/12/close/", {}, {"closing_cash", "closing_notes"}}}},
      {"hold a cart",
       [&]() -> async::Task<void> {
         json cart{{"items", json::array()}};
         co_await repository.createHeldOrder(std::move(cart), "Table 4", 12, 20);
       },
       {{"POST", "/api/pos-sessions/held-orders/", {}, {"cart_data", "cart_total", "label", "session_id"}, Key::required}}},
      {"resume", [&]() -> async::Task<void> { co_await repository.resumeHeldOrder(30); },
       {{"POST", "/api/pos-sessions/held-orders/30/resume/"}}},
      {"abandon", [&]() -> async::Task<void> { co_await repository.abandonHeldOrder(30); },
       {{"POST", "/api/pos-sessions/held-orders/30/abandon/"}}},
      {"drawer movement",
       [&]() -> async::Task<void> { co_await repository.createCashMovement(12, "cash_in", 10, "Float"); },
       {{"POST", "/api/pos-sessions/cash-movements/", {}, {"amount", "client_key", "movement_type", "reason", "session_id"},
         Key::required}}},
  };
  for (const auto& c : cases) expectWires(c.name, c.call, c.wires);
}

}  // namespace
