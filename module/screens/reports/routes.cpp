// The report library, one page per category, and the single reports.

#include "screens/reports/customer_report_screen.hpp"
#include "screens/reports/reports_screen.hpp"
#include "screens/reports/sales_report_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

// The report library opened on a category ("sales" ... "verticals").
Describe reportLibrary(const char* category) {
  // The category travels as a bare pointer. The calls below pass string literals, which live for
  // the whole run, so it stays valid however long the page description is kept; a text built on
  // the fly would not.
  return byArgument<const char*>(M::reports, screenName<ReportsScreen>(), "category")(category);
}

void addReportsRoutes(RouteTable& table) {
  table.page(20, "/reports/customers", "reports-customers", screen<CustomerReportScreen>(M::reports));
  table.page(44, "/reports", "reports", reportLibrary("sales"));
  table.page(45, "/reports/sales", "reports-sales", reportLibrary("sales"));
  table.page(46, "/reports/inventory", "reports-inventory", reportLibrary("inventory"));
  table.page(47, "/reports/statements", "reports-statements", reportLibrary("statements"));
  table.page(48, "/reports/operations", "reports-operations", reportLibrary("operations"));
  table.page(49, "/reports/finance", "reports-finance", reportLibrary("finance"));
  table.page(50, "/reports/purchases", "reports-purchases", reportLibrary("purchases"));
  // Passes the member's own name, "verticals", and not "industry", the key the catalogue uses for
  // the same category.
  table.page(51, "/reports/verticals", "reports-verticals", reportLibrary("verticals"));
  // This page is a report of its own rather than a category of the library, so it is told which
  // route leads back there.
  table.page(52, "/reports/sales-detail", "reports-sales-detail", [](const State&) {
    return screen<SalesReportScreen>(M::reports, {arg("backRoute", "/reports")});
  });
  table.page(19, "/customers/report", "customer-report", screen<CustomerReportScreen>(M::reports));
}

const RouteRegistration kReportsRoutes{RouteShell::business, addReportsRoutes};

}  // namespace

}  // namespace pos_routes
