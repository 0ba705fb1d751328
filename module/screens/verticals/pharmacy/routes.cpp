// The pharmacy.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/pharmacy/pharmacy_screen.hpp"
#include "screens/verticals/pharmacy/screens/insurer_details_screen.hpp"

namespace pos_routes {

namespace {

// Route numbers and section indexes don't move together. Up to 194 the number is 188 plus the
// section, so 194 shows section 6. The insurer details page then takes 195 without being a
// section, so from 196 on it is 189 plus the section, up to 204 for section 15.
void addPharmacy(RouteTable& table) {
  // Each call of this maker with an index gives the page of the same screen class with that index
  // as its "section" argument, so a wrong index here opens another section under the right path.
  auto pharmacy = byArgument<int>(M::pharmacy, screenName<PharmacyScreen>(), "section");
  // The dashboard is the one page here wrapped with the website requests; the other sections are
  // passed to the table as they are.
  table.page(188, "/verticals/pharmacy/dashboard", "vertical-pharmacy", withWebsiteRequests("pharmacy", pharmacy(0)));
  table.page(189, "/verticals/pharmacy/drug-profiles", "vertical-pharmacy-drug-profiles", pharmacy(1));
  table.page(190, "/verticals/pharmacy/prescriptions", "vertical-pharmacy-prescriptions", pharmacy(2));
  table.page(191, "/verticals/pharmacy/batches", "vertical-pharmacy-batches", pharmacy(3));
  table.page(192, "/verticals/pharmacy/dispensary-log", "vertical-pharmacy-dispensary-log", pharmacy(4));
  // The pharmacy's services are the business services.
  table.redirect(193, "/verticals/pharmacy/services", "vertical-pharmacy-services", "/services/catalog");
  // The index jumps from 4 to 6 because section 5, the services, is reached by the redirect above
  // and gets no hub page.
  table.page(194, "/verticals/pharmacy/insurers", "vertical-pharmacy-insurers", pharmacy(6));
  table.page(195, "/verticals/pharmacy/insurers/:id", "vertical-pharmacy-insurer-details",
             recordOrZero(M::pharmacyClaims, screenName<InsurerDetailsScreen>(), "insurerId"));
  table.page(196, "/verticals/pharmacy/insurer-prices", "vertical-pharmacy-insurer-prices", pharmacy(7));
  table.page(197, "/verticals/pharmacy/prescribers", "vertical-pharmacy-prescribers", pharmacy(8));
  table.page(198, "/verticals/pharmacy/facilities", "vertical-pharmacy-facilities", pharmacy(9));
  table.page(199, "/verticals/pharmacy/employers", "vertical-pharmacy-employers", pharmacy(10));
  table.page(200, "/verticals/pharmacy/claims", "vertical-pharmacy-claims", pharmacy(11));
  table.page(201, "/verticals/pharmacy/prior-auth", "vertical-pharmacy-prior-auth", pharmacy(12));
  table.page(202, "/verticals/pharmacy/refills", "vertical-pharmacy-refills", pharmacy(13));
  table.page(203, "/verticals/pharmacy/controlled-substance-log", "vertical-pharmacy-controlled-substance-log", pharmacy(14));
  table.page(204, "/verticals/pharmacy/patient-history", "vertical-pharmacy-patient-history", pharmacy(15));
}

// Constructing this object hands addPharmacy over under the business shell; no other source file
// can name it.
const RouteRegistration kPharmacyRoutes{RouteShell::business, addPharmacy};

}  // namespace

}  // namespace pos_routes
