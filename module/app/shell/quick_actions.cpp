/*
 * Turns a constant table of shortcuts into the list for one user. Modules and rights act
 * differently: a switched-off module removes a shortcut, while a missing right keeps it in the
 * list but disabled. The module keys are normalised first, so that aliases and letter case do not
 * matter when they are compared with the table.
 */
#include "app/shell/quick_actions.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "data/models/navigation/route_permissions.hpp"

namespace shell {
namespace {

// The table fills this by position, so the order of the fields matters. In both lists one match is
// enough: one module shows the shortcut, one right enables it.
struct QuickActionDef {
  std::string_view icon;
  std::string_view label;
  std::string_view route;
  ui::Color color;
  std::vector<std::string_view> moduleKeys;
  std::vector<std::string_view> rights;
};

// Built on the first call and kept for the whole run. The texts are views of string literals, so
// the items made from them may outlive the call.
const std::vector<QuickActionDef>& quickActionDefs() {
  static const std::vector<QuickActionDef> defs{
      {"point_of_sale", "Terminal", "/pos/terminal", ui::Color::rgb(0x10B981), {"pos"},
       {"add_order", "create_order", "change_order", "edit_order", "open_session", "add_possession"}},
      {"inventory_2", "Products", "/products/list", ui::Color::rgb(0x3B82F6), {"products", "inventory"},
       {"view_inventory", "view_stockitem", "view_warehouse", "manage_stock", "add_product", "change_product",
        "delete_product", "import_product", "export_product"}},
      {"receipt_long", "Orders", "/sales/orders", ui::Color::rgb(0xF59E0B), {"sales"},
       {"view_salesorder", "view_sales_order", "view_invoice", "view_customer"}},
      {"groups", "Customers", "/customers/list", ui::Color::rgb(0x8B5CF6), {"customers", "sales"}, {"view_customer"}},
      {"analytics", "Reports", "/reports", ui::Color::rgb(0x06B6D4),
       {"reports", "sales", "inventory", "pos", "accounting", "expenses", "purchases"},
       {"view_report", "view_reports", "export_reports", "export_report"}},
      {"warehouse", "Stock", "/warehouse/stock-levels", ui::Color::rgb(0xEF4444), {"inventory"}, {"view_inventory"}},
      {"shopping_cart", "Purchases", "/purchases/orders", ui::Color::rgb(0xEC4899), {"purchases"}, {"view_purchaseorder"}},
      {"payments", "Expense Management", "/expenses", ui::Color::rgb(0x6366F1), {"expenses"},
       {"view_expense", "add_expense", "change_expense", "approve_expense"}},
  };
  return defs;
}

}  // namespace

std::vector<QuickActionItem> resolveQuickActions(const User* user, const ModuleKeys& moduleKeys) {
  if (user == nullptr) return {};
  const ModuleKeys keys = normalizeActiveModuleKeys(moduleKeys);
  // Absent and empty sets both mean that nothing is known about modules, and then the filter below
  // is skipped and the whole table is listed.
  const bool moduleInformation = keys && !keys->empty();
  std::vector<QuickActionItem> result;
  for (const QuickActionDef& def : quickActionDefs()) {
    // With only "sales" switched on, Orders, Customers and Reports remain. An entry with no module
    // keys would be dropped here, since none_of is true for an empty list.
    if (moduleInformation &&
        std::none_of(def.moduleKeys.begin(), def.moduleKeys.end(),
                     [&](std::string_view key) { return keys->contains(std::string(key)); })) {
      continue;
    }
    result.push_back({def.icon, def.label, def.route, def.color,
                      route_permissions::hasAny(user, std::span<const std::string_view>(def.rights))});
  }
  return result;
}

int groupIndexForRoute(const std::vector<NavGroup>& groups, std::string_view route) {
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const NavItem& item : groups[g].items) {
      // Whole routes are compared, so a page below an item's route does not match. The caller must
      // test for -1 before using the result as an index.
      if (item.route == route) return static_cast<int>(g);
    }
  }
  return -1;
}

std::string noPermissionMessage(const QuickActionItem& action) {
  return "You don't have permission to open " + std::string(action.label) + ". Ask an administrator for access.";
}

}  // namespace shell
