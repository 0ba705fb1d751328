// Expenses and the fixed-asset register.

#include "screens/expenses/asset_categories_screen.hpp"
#include "screens/expenses/asset_import_screen.hpp"
#include "screens/expenses/assets_screen.hpp"
#include "screens/expenses/expenses_screen.hpp"
#include "screens/expenses/historical_expenses_import_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

// The wizard's texts name "/expenses" as their fallbackRoute, so a change of that path here must
// be made there too.
void addExpensesRoutes(RouteTable& table) {
  table.page(107, "/expenses", "expenses", screen<ExpensesScreen>(M::expenses));
  table.page(108, "/expenses/import-history", "expenses-historical-import",
             screen<HistoricalExpensesImportScreen>(M::expenses));
  table.page(111, "/assets", "assets", screen<AssetsScreen>(M::expenses));
  table.page(112, "/assets/categories", "asset-categories", screen<AssetCategoriesScreen>(M::expenses));
  table.page(113, "/assets/import", "asset-import", screen<AssetImportScreen>(M::expenses));
}

// Ties the function above to the business shell. The constant is local to this file, so its
// construction is the only way these five pages reach the route table from here.
const RouteRegistration kExpensesRoutes{RouteShell::business, addExpensesRoutes};

}  // namespace

}  // namespace pos_routes
