// The accounts and the owner tax.

#include "screens/accounting/accounting_screen.hpp"
#include "screens/accounting/owner_tax_import_screen.hpp"
#include "screens/accounting/owner_tax_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

// All three pages carry M::accounting, the import page too, so a page added here without it would
// be treated differently from its neighbours.
void addAccountingRoutes(RouteTable& table) {
  table.page(114, "/accounting", "accounting", screen<AccountingScreen>(M::accounting));
  table.page(115, "/accounting/owner-tax", "owner-tax", screen<OwnerTaxScreen>(M::accounting));
  table.page(116, "/accounting/owner-tax/import", "owner-tax-import", screen<OwnerTaxImportScreen>(M::accounting));
}

// Initialising this constant hands addAccountingRoutes over for the business shell; nothing else
// here refers to that function.
const RouteRegistration kAccountingRoutes{RouteShell::business, addAccountingRoutes};

}  // namespace

}  // namespace pos_routes
