// The customer and supplier portals.

#include "screens/portals/customer_portal_screen.hpp"
#include "screens/portals/supplier_portal_screen.hpp"
#include "screens/portals/supplier_rfqs.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

// One portal screen serves every route of its portal: it picks the section from the current path.
ScreenRequest customerPortal(const State& s) {
  // The query number is handed over as "customerId", with customer_id named ahead of id as its
  // source.
  return screen(M::portals, screenName<CustomerPortalScreen>(), {arg("customerId", route_params::firstQueryNumber(s, {"customer_id", "id"}))});
}
ScreenRequest supplierPortal(const State& s) {
  return screen(M::portals, screenName<SupplierPortalScreen>(), {arg("supplierId", route_params::firstQueryNumber(s, {"supplier_id", "id"}))});
}

void addPortalRoutes(RouteTable& table) {
  table.page(23, "/customer-portal", "customer-portal", customerPortal);
  // The counter gives the sections 24 to 28 in list order, so a section inserted in the middle
  // shifts the number of each one after it.
  int no = 24;
  for (const char* section : {"purchases", "invoices", "quotations", "loyalty", "profile"}) {
    table.page(no++, "/customer-portal/" + std::string(section), "customer-portal-" + std::string(section), customerPortal);
  }
  table.page(88, "/supplier-portal", "supplier-portal", supplierPortal);
  table.page(89, "/supplier-portal/orders", "supplier-portal-orders", supplierPortal);
  table.page(90, "/supplier-portal/rfqs", "supplier-portal-rfqs", supplierPortal);
  table.page(91, "/supplier-portal/rfqs/:rfqId", "supplier-portal-rfq-detail", [](const State& s) {
    const auto id = pathNumber(s, "rfqId");
    // When the path part yields no number there is no RFQ to open, and the link falls back to the
    // portal page.
    return id ? screen(M::portals, screenName<SupplierRfqDetailScreen>(), {arg("rfqId", *id)}) : supplierPortal(s);
  });
  // These four take 92 to 95, following the hand-numbered routes 88 to 91 above.
  no = 92;
  for (const char* section : {"catalog", "invoices", "performance", "profile"}) {
    table.page(no++, "/supplier-portal/" + std::string(section), "supplier-portal-" + std::string(section), supplierPortal);
  }
}

// Nothing here calls addPortalRoutes by name; this object hands it on, together with the business
// shell, when it is constructed at program start.
const RouteRegistration kPortalRoutes{RouteShell::business, addPortalRoutes};

}  // namespace

}  // namespace pos_routes
