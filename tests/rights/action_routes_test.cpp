/*
 * Checks how a user's rights decide which actions are allowed and which pages open. The cases go
 * from the single decision outward: userCan answers for one action, findActionRoute finds the row
 * that guards a path, and actionRouteRedirect joins the two into a fallback path, or nullopt when
 * the user may stay. Users come from the fixtures with just the codenames listed, so a refusal
 * follows from a right that is absent from that list.
 */
#include "app/routes/guards/action_route_guard.hpp"

#include <gtest/gtest.h>

#include "data/models/auth/app_actions.hpp"
#include "rights_fixtures.hpp"

namespace {

using namespace rights_test;

// Rights are granted both bare and with an application label, and both forms count. A null user is
// refused.
TEST(AppActions, UserCan) {
  const User editor = userWith({"change_product", "products.add_category", "warehouse.add_stocktake"});
  const User superuser = businessSuperuser();
  const struct {
    const User* user;
    AppAction action;
    bool allowed;
  } cases[] = {
      {&editor, AppAction::productEdit, true},
      {&editor, AppAction::productCreate, false},
      {&editor, AppAction::categoryManage, true},
      {&editor, AppAction::stockTake, true},
      {&editor, AppAction::stockAdjust, false},
      {&editor, AppAction::invoiceVoid, false},
      {&superuser, AppAction::invoiceVoid, true},
      {&superuser, AppAction::historicalImport, true},
      {&superuser, AppAction::rfqCreate, true},
      {nullptr, AppAction::productEdit, false},
  };
  for (const auto& c : cases) {
    // The action is printed as its number so that a failing row can be recognised.
    EXPECT_EQ(userCan(c.user, c.action), c.allowed) << static_cast<int>(c.action);
  }
  // The application label of a requested codename is ignored.
  EXPECT_TRUE(userCan(&editor, AppAction::categoryManage));
  // The right to add suppliers is enough to import them.
  const User buyer = userWith({"add_supplier"});
  EXPECT_TRUE(userCan(&buyer, AppAction::supplierImport));
}

// A parameter takes one segment of any text, even "-3", but not an empty one. A single slash at
// the end is tolerated and a second is not, and letter case matters.
TEST(ActionRoutes, PatternsMatchOneSegmentPerParameter) {
  const struct {
    const char* path;
    const char* pattern;  // null: no row
  } cases[] = {
      {"/products/12/edit", "/products/:id/edit"},
      {"/products/12/edit/", "/products/:id/edit"},
      {"/products/-3/edit", "/products/:id/edit"},
      {"/products/12/edit/extra", nullptr},
      {"/products/12/edit//", nullptr},
      {"/products//edit", nullptr},
      {"/products/categories/5/edit", "/products/categories/:id/edit"},
      {"/products/create", "/products/create"},
      {"/Products/create", nullptr},
      {"/products/list", nullptr},
      {"/expenses/import-history/", "/expenses/import-history"},
  };
  for (const auto& c : cases) {
    const ActionRoute* route = findActionRoute(c.path);
    if (c.pattern == nullptr) {
      EXPECT_EQ(route, nullptr) << c.path;
    } else {
      // An assertion rather than an expectation, because the next line reads through the pointer.
      ASSERT_NE(route, nullptr) << c.path;
      EXPECT_EQ(route->pattern, c.pattern) << c.path;
    }
  }
}

// nullopt means no redirect. A path without a row, such as /products/list, is open even to a null
// user, while a guarded one sends that user to its fallback.
TEST(ActionRoutes, RefusedActionsFallBack) {
  const User editor = userWith({"change_product", "view_expense"});
  const User superuser = businessSuperuser();
  const User manager = userWith({"manage_staff"});
  const struct {
    const char* path;
    const User* user;
    std::optional<std::string> redirect;
  } cases[] = {
      {"/products/create", &editor, "/products/list"},
      {"/products/create", &superuser, std::nullopt},
      {"/products/4/edit", &editor, std::nullopt},
      {"/products/units/create", &editor, "/products/list"},
      {"/customers/import", &editor, "/customers/list"},
      {"/warehouse/warehouses/2/edit", &editor, "/warehouse/warehouses"},
      {"/purchases/rfqs/create", &editor, "/purchases/rfqs"},
      {"/discounts/promotions/1/edit", &editor, "/discounts/promotions"},
      {"/staff/create", &manager, std::nullopt},
      {"/expenses/import-history", &editor, "/expenses"},
      {"/sales/operations/import-history", &superuser, std::nullopt},
      {"/sales/operations/import-history", nullptr, "/sales/orders"},
      {"/products/list", nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(actionRouteRedirect(c.path, c.user), c.redirect) << c.path;
}

TEST(ActionRoutes, OnlyTheFirstMatchingRowIsAsked) {
  std::vector<AppAction> asked;
  // This overload asks a callback instead of a user. The callback agrees and notes each question,
  // so a search that went on past the first match would leave more than one entry.
  const auto redirect = actionRouteRedirect("/products/create/", [&](AppAction action) {
    asked.push_back(action);
    return true;
  });
  EXPECT_EQ(redirect, std::nullopt);
  EXPECT_EQ(asked, std::vector<AppAction>{AppAction::productCreate});
}

}  // namespace
