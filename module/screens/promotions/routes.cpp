// Promotions, the discounts dashboard and loyalty tiers.

#include "screens/promotions/create_promotion_screen.hpp"
#include "screens/promotions/discounts_dashboard_screen.hpp"
#include "screens/promotions/loyalty_tiers_screen.hpp"
#include "screens/promotions/promotion_detail_screen.hpp"
#include "screens/promotions/promotions_list_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

void addPromotionsRoutes(RouteTable& table) {
  // The list's screen entry is kept in a variable because the detail and edit routes below are
  // both given the same one as their last argument.
  auto promotions = screen(M::promotions, screenName<PromotionsListScreen>());
  table.page(138, "/discounts/dashboard", "discounts-dashboard", screen(M::promotions, screenName<DiscountsDashboardScreen>()));
  table.page(139, "/discounts/promotions", "promotions-list", promotions);
  table.page(140, "/discounts/promotions/create", "promotion-create",
             newRecordForm(M::promotions, screenName<CreatePromotionScreen>(), "ruleId"));
  table.page(141, "/discounts/loyalty-tiers", "loyalty-tiers", screen(M::promotions, screenName<LoyaltyTiersScreen>()));
  table.page(238, "/discounts/promotions/:id", "promotion-detail",
             detail(M::promotions, screenName<PromotionDetailScreen>(), "ruleId", promotions));
  // Editing uses the same CreatePromotionScreen as the create route, so a change to that form
  // reaches both; only the edit route's path carries an :id.
  table.page(239, "/discounts/promotions/:id/edit", "promotion-edit",
             detail(M::promotions, screenName<CreatePromotionScreen>(), "ruleId", promotions));
}

// Built during static initialisation. It is handed the function itself, not a filled table, so the
// routes above are added when that function is called with a RouteTable.
const RouteRegistration kPromotionsRoutes{RouteShell::business, addPromotionsRoutes};

}  // namespace

}  // namespace pos_routes
