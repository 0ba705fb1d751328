// The cash session: opening and closing it, the Z report, the drawer's movements, held carts, the
// session history and the point-of-sale reports.

#include "screens/pos_session/cash_movements_screen.hpp"
#include "screens/pos_session/held_orders_screen.hpp"
#include "screens/pos_session/pos_reports_screen.hpp"
#include "screens/pos_session/session_close_screen.hpp"
#include "screens/pos_session/session_open_screen.hpp"
#include "screens/pos_session/session_orders_screen.hpp"
#include "screens/pos_session/sessions_history_screen.hpp"
#include "screens/pos_session/z_report_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

void addCashSessionRoutes(RouteTable& table) {
  // The register is optional in the address: queryNumber's result is passed on as it comes, and
  // the open screen uses it as a hint for which register to select first.
  table.page(130, "/pos/session/open", "session-open", [](const State& s) {
    return screen<SessionOpenScreen>(M::cashSessions, {arg("registerId", queryNumber(s, "registerId"))});
  });
  table.page(131, "/pos/session/close", "session-close", screen<SessionCloseScreen>(M::cashSessions));
  table.page(132, "/pos/session/z-report", "session-z-report", [](const State& s) {
    // The close screen lands here after a successful close, with an address such as
    // "/pos/session/z-report?sessionId=42".
    return screen<ZReportScreen>(M::cashSessions, {arg("sessionId", queryNumber(s, "sessionId"))});
  });
  table.page(133, "/pos/session/cash-movements", "session-cash-movements", screen<CashMovementsScreen>(M::cashSessions));
  table.page(134, "/pos/session/held-orders", "held-orders", [](const State& s) {
    // Only "?scope=all" asks for the held carts of all sessions.
    return screen<HeldOrdersScreen>(M::cashSessions, {arg("allSessions", route_params::queryIs(s, "scope", "all"))});
  });
  // The session is the path's when it reads, else the handed-over record's, else 0.
  table.page(135, "/pos/session/history/:sessionId/orders", "session-orders", [](const State& s) {
    const auto session = extraRecord<POSSession>(s);
    // The argument of value_or is worked out even when the path has a number, so the record and
    // its id are both tested before the id is read. With an unreadable path and a record of id 7
    // the screen gets 7; with no record either it gets 0.
    const Id sessionId = pathNumber(s, "sessionId").value_or(session && session->id ? *session->id : 0);
    return screen<SessionOrdersScreen>(M::cashSessions, {arg("sessionId", sessionId), arg("session", session)});
  });
  table.page(136, "/pos/session/history", "sessions-history", screen<SessionsHistoryScreen>(M::cashSessions));
  table.page(137, "/pos/reports", "pos-reports", screen<PosReportsScreen>(M::cashSessions));
  // The same screen as "/pos/reports", under its own name and number, so a change to
  // PosReportsScreen shows at both addresses.
  table.page(53, "/reports/pos", "reports-pos", screen<PosReportsScreen>(M::cashSessions));
}

// Nothing here calls addCashSessionRoutes; this static object hands it over for the business shell
// when it is constructed, so removing the object would drop these pages from the table.
const RouteRegistration kCashSessionRoutes{RouteShell::business, addCashSessionRoutes};

}  // namespace

}  // namespace pos_routes
