/*
 * Pins down which navigation groups, items and quick actions a user is offered. The static tables
 * are checked first; then filterGroups is run with a user, a set of module keys, a tenant, the EIS
 * flag and a primary industry, and its result is compared by id and label. That filtered list also
 * feeds the checks on the route guard, the active entry and the group of a route, which answer
 * with indexes into it. The order of the groups and of their items is part of what is expected.
 */
#include "app/shell/navigation_groups.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/routes/guards/auth_guard.hpp"

#include "app/shell/quick_actions.hpp"
#include "rights_fixtures.hpp"

namespace {

using namespace rights_test;
using shell::NavGroup;

// The ids are copied into strings in list order, so comparing two results also checks the order of
// the groups.
std::vector<std::string> ids(const std::vector<NavGroup>& groups) {
  std::vector<std::string> result;
  for (const NavGroup& group : groups) result.emplace_back(group.id);
  return result;
}

// Returns copies, which lets a caller pass a group of a temporary list: the strings stay valid
// after that list is gone.
std::vector<std::string> labels(const NavGroup& group) {
  std::vector<std::string> result;
  for (const auto& item : group.items) result.emplace_back(item.label);
  return result;
}

// Points into the given list, or is null when no group has the id. The pointer may be used on a
// temporary list only within the same full expression; callers that keep it longer hold the list
// in a variable. Callers that dereference at once rely on the group being there.
const NavGroup* find(const std::vector<NavGroup>& groups, std::string_view id) {
  for (const NavGroup& group : groups) {
    if (group.id == id) return &group;
  }
  return nullptr;
}

TEST(NavigationTables, HoldTwentyTwoGroupsAndElevenWorkspaces) {
  EXPECT_EQ(shell::navGroups().size(), 22u);
  EXPECT_EQ(shell::navGroups().back().id, "system");
  EXPECT_EQ(shell::verticalWorkspaceGroups().size(), 11u);
  EXPECT_EQ(shell::verticalWorkspaceGroups().front().group.id, "workspace-hospitality");
  // Every item carries one right, a list of rights, or neither, never both.
  for (const NavGroup& group : shell::navGroups()) {
    for (const auto& item : group.items) EXPECT_FALSE(item.permission && !item.anyPermissions.empty()) << item.label;
  }
}

// Each entry of the farm's workspace has an icon of its own: the workspace's icon where one is named for it.
TEST(NavigationTables, TheFarmEntriesCarryTheirOwnIcons) {
  const NavGroup* farm = nullptr;
  for (const auto& workspace : shell::verticalWorkspaceGroups()) {
    // The pointer is read after the loop, so it must lead into the table itself; binding the loop
    // variable by value would leave it dangling.
    if (workspace.group.id == "workspace-agribusiness") farm = &workspace.group;
  }
  ASSERT_NE(farm, nullptr);
  std::map<std::string, std::string> icons;
  std::set<std::string> distinct;
  for (const auto& item : farm->items) {
    icons[std::string(item.label)] = std::string(item.icon);
    distinct.insert(std::string(item.icon));
  }
  // A set drops duplicates, so two entries sharing an icon would make it smaller than the item
  // list.
  EXPECT_EQ(distinct.size(), farm->items.size());
  const std::vector<std::pair<std::string, std::string>> named{
      {"Crops", "eco"}, {"Farm Plan", "event_note"}, {"Farms", "landscape"}, {"Farmers", "person_pin_circle"},
      {"Livestock", "pets"}, {"Poultry", "egg_alt"}, {"Dairy", "local_drink"}, {"Fish Farming", "water"},
      {"Beekeeping", "hive"}, {"Mushrooms", "spa"}, {"Buying from Farmers", "scale"}, {"Farm Inputs", "grass"},
      {"Labour", "groups_2"}, {"Produce", "inventory_2"}, {"Advice to Farmers", "campaign"}, {"Selling", "handshake"}};
  // Looking up a label that the farm lacks inserts an empty icon, which fails the comparison and
  // names the label instead of throwing.
  for (const auto& [label, icon] : named) EXPECT_EQ(icons[label], icon) << label;
}

// One row of the filter table. An absent keys value means that nothing is known about the modules,
// which differs from a known but empty set. The groups are the expected ids in display order.
struct FilterCase {
  const char* name;
  User user;
  Keys keys;
  std::optional<std::string> primary;
  bool eis;
  std::vector<std::string> groups;
};

TEST(NavigationFilter, GroupsFollowModulesRightsAndIndustry) {
  const User cashier = userWith({"open_session", "view_heldorder"});
  const User stock = userWith({"view_inventory", "manage_stock", "view_report"});
  const User boss = businessSuperuser();
  // No key set and an empty one both leave the cashier the pos group, while a set holding just
  // "inventory" takes it away. The primary industry is trimmed and matched without regard to case:
  // "  Hotel " gives workspace-hospitality although the keys hold only "pos". An alias works as a
  // key too, as "factory" gives workspace-manufacturing. Workspaces come before the general
  // groups.
  const std::vector<FilterCase> cases{
      {"cashier, no module information", cashier, std::nullopt, std::nullopt, false, {"pos"}},
      {"cashier, empty key set", cashier, keys({}), std::nullopt, false, {"pos"}},
      {"cashier, modules switched off", cashier, keys({"inventory"}), std::nullopt, false, {}},
      {"stock keeper, pos only", stock, keys({"pos"}), std::nullopt, false, {"reports"}},
      {"stock keeper, inventory", stock, keys({"inventory"}), std::nullopt, false, {"inventory", "reports"}},
      {"superuser sees System with pos only", boss, keys({"pos"}), std::nullopt, false, {"pos", "reports", "system"}},
      {"hotel primary key with blanks", boss, keys({"pos"}), "  Hotel ", false,
       {"workspace-hospitality", "pos", "reports", "system"}},
      {"two industries without primary", boss, keys({"pharmacy", "restaurant"}), std::nullopt, false,
       {"workspace-restaurant", "workspace-pharmacy", "reports", "system"}},
      {"industry alias in keys", boss, keys({"restaurant", "factory"}), "restaurant", false,
       {"workspace-restaurant", "workspace-manufacturing", "system"}},
      {"no module information: primary industry only", boss, std::nullopt, "pharmacy", false,
       {"workspace-pharmacy", "pos", "inventory", "services", "sales", "reports", "purchases", "finance", "people",
        "documents", "documents-approvals", "system"}},
  };
  for (const FilterCase& c : cases) {
    // The primary industry goes in twice, as part of the tenant and as an argument, so that both
    // sources agree.
    const Tenant tenant = staffBusiness(c.primary);
    EXPECT_EQ(ids(shell::filterGroups(&c.user, c.keys, &tenant, c.eis, c.primary)), c.groups) << c.name;
  }
  // Without a user nothing is offered, even with the EIS link switched on.
  EXPECT_TRUE(shell::filterGroups(nullptr, std::nullopt, nullptr, true, std::nullopt).empty());
}

TEST(NavigationFilter, WorkspaceGroupsAreLabelledByTheirPlace) {
  const User boss = businessSuperuser();
  const Tenant tenant = staffBusiness();
  // Three industries and no primary one: the workspace that comes first takes the general label
  // "Workspace", the ones after it carry names of their own, so that they can be told apart in the
  // sidebar.
  const auto groups = shell::filterGroups(&boss, keys({"pharmacy", "restaurant", "factory"}), &tenant, false, {});
  ASSERT_GE(groups.size(), 3u);
  EXPECT_EQ(groups[0].label, "Workspace");
  EXPECT_EQ(labels(groups[0]).front(), "Dashboard");
  EXPECT_EQ(groups[1].label, "Factory");
  EXPECT_EQ(groups[2].label, "Pharmacy");
  EXPECT_EQ(groups[2].items.size(), 15u);
}

TEST(NavigationFilter, ItemsFollowTheirOwnRules) {
  const User boss = businessSuperuser();
  User staff = userWith({});
  // Staff membership is set without granting any right, which separates what being staff gives
  // from what a right gives.
  staff.tenantPermissions->isStaff = true;
  const User nobody = userWith({"view_staffprofile"});
  Tenant tenant = staffBusiness();

  // Products only: the catalogue items of Inventory, and no Reports group (all its items fail their modules).
  const User stock = userWith({"view_inventory", "view_report"});
  // The single key "products" is enough to open the inventory group, but it lets through just the
  // catalogue part of it.
  const auto products = shell::filterGroups(&stock, keys({"products"}), &tenant, false, {});
  ASSERT_EQ(ids(products), std::vector<std::string>{"inventory"});
  EXPECT_EQ(labels(products[0]), (std::vector<std::string>{"Dashboard", "Product Catalog", "Price Lists", "Categories",
                                                             "Units", "Low Stock"}));

  // The EIS item needs the link, even for the superuser.
  auto inventoryItems = [&](bool eis) {
    return labels(*find(shell::filterGroups(&boss, std::nullopt, &tenant, eis, {}), "inventory"));
  };
  const auto withoutEis = inventoryItems(false);
  EXPECT_EQ(std::count(withoutEis.begin(), withoutEis.end(), "MRA EIS Stock"), 0);
  const auto withEis = inventoryItems(true);
  EXPECT_EQ(std::count(withEis.begin(), withEis.end(), "MRA EIS Stock"), 1);

  // "My HR" for staff and the superuser without rights; not for a user who is neither.
  EXPECT_EQ(labels(*find(shell::filterGroups(&staff, std::nullopt, &tenant, false, {}), "people")),
            std::vector<std::string>{"My HR"});
  // Kept in a variable because the pointer from find is used in the statements that follow.
  const auto nobodysGroups = shell::filterGroups(&nobody, std::nullopt, &tenant, false, {});
  const auto* people = find(nobodysGroups, "people");
  ASSERT_NE(people, nullptr);
  EXPECT_EQ(labels(*people).front(), "HR Overview");

  // "Shop Setup" is the superuser's alone.
  const User cashier = userWith({"open_session"});
  EXPECT_EQ(labels(*find(shell::filterGroups(&cashier, std::nullopt, &tenant, false, {}), "pos")),
            std::vector<std::string>{"Terminal"});
  EXPECT_EQ(labels(*find(shell::filterGroups(&boss, std::nullopt, &tenant, false, {}), "pos")).back(), "Shop Setup");

  // The customer portal item follows the business's portal, not the rights; the sales pages need a right
  // the route guard reads for them, which viewing orders alone is not.
  const User seller = userWith({"view_order"});
  // The tenant is changed in place, so the calls from here on see a customer portal until the list
  // is emptied again below.
  tenant.portalTypes = {"customer"};
  EXPECT_EQ(labels(*find(shell::filterGroups(&seller, std::nullopt, &tenant, false, {}), "sales")),
            (std::vector<std::string>{"Customer Portal"}));
  // With view_invoice added to view_order, the clerk gets Orders as well as Invoices, while the
  // seller above, holding view_order alone, got neither.
  const User clerk = userWith({"view_order", "view_invoice"});
  EXPECT_EQ(labels(*find(shell::filterGroups(&clerk, std::nullopt, &tenant, false, {}), "sales")),
            (std::vector<std::string>{"Sales Dashboard", "Orders", "Invoices", "Sales Operations", "Customer Portal"}));
  // With the portal gone, even the superuser loses the entry, which shows that rights cannot stand
  // in for it.
  tenant.portalTypes = {};
  const auto bossSales = labels(*find(shell::filterGroups(&boss, std::nullopt, &tenant, false, {}), "sales"));
  EXPECT_EQ(std::count(bossSales.begin(), bossSales.end(), "Customer Portal"), 0);
}

// The sidebar offers no entry that the route guard then refuses: for each user, every entry shown opens.
TEST(NavigationFilter, EveryEntryShownIsOneTheRouteGuardOpens) {
  const Tenant tenant = staffBusiness();
  const std::vector<Tenant> tenants{tenant};
  struct Case {
    const char* name;
    User user;
    std::vector<std::pair<std::string, std::string>> hidden;  // group id, entry
  };
  const std::vector<Case> cases{
      {"quotations only", userWith({"view_salesquotation", "add_salesquotation"}), {{"sales", "Sales Operations"}}},
      {"stock viewer", userWith({"view_inventory"}), {{"inventory", "Transfers"}}},
      {"stock keeper", userWith({"view_inventory", "manage_stock"}), {}},
      {"seller", userWith({"view_order", "view_customer", "view_invoice"}), {}},
      {"superuser", businessSuperuser(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session holds pointers to the user, the tenant list and the tenant, so those must live
    // as long as it does.
    const GuardSession session{.isLoggedIn = true, .user = &c.user, .tenants = &tenants, .currentTenant = &tenant};
    const auto groups = shell::filterGroups(&c.user, std::nullopt, &tenant, false, {});
    for (const NavGroup& group : groups) {
      for (const auto& item : group.items) {
        // An empty result means that the guard lets the route through; a value would be the place
        // it redirects to.
        EXPECT_EQ(AuthGuard::redirect(item.route, session), std::nullopt) << item.label << " " << item.route;
      }
    }
    for (const auto& [groupId, label] : c.hidden) {
      const NavGroup* group = find(groups, groupId);
      // A group that is missing altogether hides its entries too, so there is nothing left to
      // check.
      if (group == nullptr) continue;
      const auto shown = labels(*group);
      EXPECT_EQ(std::count(shown.begin(), shown.end(), label), 0) << label;
    }
  }
  // The stock keeper may open the transfers, and sees them.
  const User keeper = userWith({"view_inventory", "manage_stock"});
  const auto inventory = labels(*find(shell::filterGroups(&keeper, std::nullopt, &tenant, false, {}), "inventory"));
  EXPECT_EQ(std::count(inventory.begin(), inventory.end(), "Transfers"), 1);
}

TEST(NavigationActive, TheMostSpecificRouteClaimsThePath) {
  struct Case {
    const char* path;
    const char* route;
    bool active;
  };
  // A route claims paths below it at a slash, so "/accounting" takes "/accounting/journal" but not
  // "/accountingx". A longer known route wins: "/accounting/owner-tax/2" belongs to
  // "/accounting/owner-tax" and no longer to "/accounting". The route "/reports" matches itself
  // but not "/reports/custom".
  const Case cases[]{
      {"/accounting/journal", "/accounting", true},
      {"/accounting/owner-tax/2", "/accounting/owner-tax", true},
      {"/accounting/owner-tax/2", "/accounting", false},
      {"/accountingx", "/accounting", false},
      {"/reports/custom", "/reports", false},
      {"/reports", "/reports", true},
      {"/pos/session/history/4/orders", "/pos/session/history", true},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::isNavRouteActive(c.path, c.route), c.active) << c.path << " " << c.route;

  const User boss = businessSuperuser();
  const Tenant tenant = staffBusiness();
  const auto groups = shell::filterGroups(&boss, std::nullopt, &tenant, false, {});
  // The answer is a pair of indexes, group and item, that hold for this very list; a list filtered
  // for another user may place them elsewhere.
  const auto reports = shell::findActive(groups, "/reports/purchases");
  ASSERT_TRUE(reports);
  EXPECT_EQ(groups[reports->group].id, "reports");
  EXPECT_EQ(groups[reports->group].items[reports->item].label, "Purchases Reports");
  EXPECT_FALSE(shell::findActive(groups, "/reports/custom"));
  const auto owner = shell::findActive(groups, "/accounting/owner-tax/5");
  ASSERT_TRUE(owner);
  EXPECT_EQ(groups[owner->group].items[owner->item].label, "Owner, Grants & Tax Adjustments");
}

TEST(QuickActions, FollowModulesAndKeepDisabledActions) {
  auto labelsOf = [](const std::vector<shell::QuickActionItem>& actions) {
    std::vector<std::string> result;
    for (const auto& action : actions) result.emplace_back(action.label);
    return result;
  };
  const User buyer = userWith({"view_purchaseorder"});
  EXPECT_TRUE(shell::resolveQuickActions(nullptr, std::nullopt).empty());
  // Without module information the list has its full eight actions. Those the user has no right to
  // stay in it with enabled off: the buyer may use Purchases at index 6 but not Terminal at index
  // 0.
  const auto all = shell::resolveQuickActions(&buyer, std::nullopt);
  ASSERT_EQ(all.size(), 8u);
  EXPECT_FALSE(all[0].enabled);
  EXPECT_TRUE(all[6].enabled);
  EXPECT_EQ(all[6].label, "Purchases");
  // Modules remove actions, rights merely disable them: the buyer has no stock rights, yet
  // "inventory" still yields three actions.
  EXPECT_EQ(labelsOf(shell::resolveQuickActions(&buyer, keys({"inventory"}))),
            (std::vector<std::string>{"Products", "Reports", "Stock"}));
  EXPECT_TRUE(shell::resolveQuickActions(&buyer, keys({"hospitality"})).empty());
  EXPECT_EQ(shell::noPermissionMessage(all[0]),
            "You don't have permission to open Terminal. Ask an administrator for access.");

  const User boss = businessSuperuser();
  const Tenant tenant = staffBusiness();
  const auto groups = shell::filterGroups(&boss, std::nullopt, &tenant, false, {});
  // The index is used directly, which works because both routes belong to a group here; an unknown
  // route gives -1 and must be tested for before indexing.
  EXPECT_EQ(groups[shell::groupIndexForRoute(groups, "/reports")].id, "reports");
  EXPECT_EQ(groups[shell::groupIndexForRoute(groups, "/purchases/orders")].id, "purchases");
  EXPECT_EQ(shell::groupIndexForRoute(groups, "/nowhere"), -1);
}

}  // namespace
