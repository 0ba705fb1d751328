/*
 * Holds the fixed tables of navigation groups and industry workspaces and decides which of their
 * entries a given user may see. filterGroups drives the decision: it normalises the active module
 * keys, settles the business's own vertical, drops groups whose modules are off, then tests the
 * rest item by item through visibleGroupForUser and itemVisible. The tables are built once on
 * first use, hold nothing about a user and are never changed afterwards; filtering hands out
 * copies. isNavRouteActive, findActive and groupHoldsActive match the current path to entries,
 * using the routes of the general table to prefer the more specific one. Table order matters,
 * because it sets the display order and breaks ties.
 */
#include "app/shell/navigation_groups.hpp"

#include "app/routes/guards/auth_guard.hpp"

#include <algorithm>
#include <span>

#include "data/models/navigation/business_home.hpp"
#include "data/models/navigation/route_permissions.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"

namespace shell {
namespace {

using Codes = std::vector<std::string_view>;

// An any-of list shared by the dashboard and the product rows of the inventory group: a user
// holding nothing but "export_product" passes the rights test of all six. The static inside the
// function is built at the first call, so it is ready whenever buildNavGroups asks for it.
const Codes& catalogueRights() {
  static const Codes value{"view_inventory", "view_stockitem", "view_warehouse", "manage_stock", "add_product",
                           "change_product", "delete_product", "import_product", "export_product"};
  return value;
}
// Singular and plural spellings stand side by side because codenames are matched as written and
// one match is enough. Every row of the reports group uses this list, and so does "Purchases
// Reports" in the purchases group.
const Codes& reportRights() {
  static const Codes value{"view_report", "view_reports", "export_reports", "export_report"};
  return value;
}
// The two rows that use this list are also superuserOnly, so holding one of these rights does not
// open them by itself.
const Codes& settingsRights() {
  static const Codes value{"manage_settings", "change_tenant", "manage_admin"};
  return value;
}
// Any one of these opens "Terminal"; taking orders and handling a session are alternatives here,
// not joint conditions.
const Codes& terminalRights() {
  static const Codes value{"add_order", "create_order", "change_order", "edit_order", "open_session", "add_possession"};
  return value;
}

// An item of the tables: module keys and rights are any-of lists; one key goes to `moduleKey`, one right
// to `permission`, as the item record keeps them.
struct Row {
  // Rows are written as positional braces, so the order of these fields is part of every table
  // line. A new field belongs at the end with a default; inserted earlier, it would shift the
  // values of the rows.
  std::string_view icon;
  std::string_view selectedIcon;
  std::string_view label;
  std::string_view route;
  // Empty means the row is not tied to a module of its own, and then only the test of its group
  // can switch it off by module.
  Codes modules = {};
  // Empty does not mean open to everybody: itemVisible shows such a row to business superusers
  // alone, unless selfService is set.
  Codes rights = {};
  // Rows without a count leave this unset and must still write {} for it when they set one of the
  // flags that follow.
  std::optional<std::string_view> badgeKey = {};
  // Comes on top of the rights, not in place of them: "Registers" needs a superuser and one of its
  // four rights.
  bool superuserOnly = false;
  bool requiresEisLink = false;
  // Opens the row to business staff and superusers without testing rights; "My HR" is the row that
  // uses it.
  bool selfService = false;
};

// Takes the row by value because the list of rights is moved out of it at the end. {"customers",
// "sales"} becomes moduleKey "customers" and moduleKeys {"sales"}; the single right
// {"view_customer"} becomes `permission`, and anyPermissions stays empty.
NavItem item(Row row) {
  NavItem result{.icon = row.icon, .selectedIcon = row.selectedIcon, .label = row.label, .route = row.route};
  if (!row.modules.empty()) {
    result.moduleKey = row.modules.front();
    // With a single module this range is empty, so moduleKeys holds just the further alternatives
    // and never repeats the first key.
    result.moduleKeys.assign(row.modules.begin() + 1, row.modules.end());
  }
  if (row.rights.size() == 1) {
    result.permission = row.rights.front();
  } else {
    // Also reached with no rights at all. Then `permission` and anyPermissions both stay empty,
    // which is the state itemVisible reads as superusers only.
    result.anyPermissions = std::move(row.rights);
  }
  result.badgeKey = row.badgeKey;
  result.superuserOnly = row.superuserOnly;
  result.requiresEisLink = row.requiresEisLink;
  result.selfService = row.selfService;
  return result;
}

// The elements of an initializer list are const, so each row is copied into item() and cannot be
// moved. The text itself is not copied, as the views point to string literals that live as long as
// the program.
std::vector<NavItem> items(std::initializer_list<Row> rows) {
  std::vector<NavItem> result;
  result.reserve(rows.size());
  for (const Row& row : rows) result.push_back(item(row));
  return result;
}

// Used for both icon states of the industry entries and as the default icon of workspace rows.
constexpr std::string_view dash = "space_dashboard";

// The order of the push_back calls is the order in which filterGroups returns the general groups,
// and in findActive the earlier of two entries with the same route wins. The id of a group is more
// than a label: isNavGroupModuleActive and filterGroups compare it with fixed strings, so renaming
// one here changes which rule applies to it.
std::vector<NavGroup> buildNavGroups() {
  std::vector<NavGroup> groups;
  // None of these rows names a module, so the group's key "pos" alone decides whether they are
  // switched on. "Shop Setup" has no rights either and rests on its superuserOnly flag; the extra
  // {} before that flag fills badgeKey.
  groups.push_back({"pos", "Point of Sale", "pos", "point_of_sale", "point_of_sale",
                    items({
                        {"dashboard", "dashboard", "Dashboard", "/pos/dashboard", {}, {"view_posdashboard", "view_pos_dashboard"}},
                        {"point_of_sale", "point_of_sale", "Terminal", "/pos/terminal", {}, terminalRights()},
                        {"pause_circle_outline", "pause_circle", "Held Orders", "/pos/session/held-orders", {}, {"view_heldorder"}},
                        {"account_balance_wallet", "account_balance_wallet", "Drawer Cash Log", "/pos/session/cash-movements", {}, {"view_cashmovement"}},
                        {"summarize", "summarize", "Z-Report", "/pos/session/z-report", {}, {"view_cashreconciliation"}},
                        {"history", "history", "Session History", "/pos/session/history", {}, {"view_possession"}},
                        {"devices", "devices", "Registers", "/settings/registers", {},
                         {"add_register", "change_register", "delete_register", "manage_settings"}, {}, true},
                        {"storefront", "storefront", "Shop Setup", "/pos/setup", {}, {}, {}, true},
                    })});
  // Two modules meet here: the product rows need "products", the stock rows "inventory", and the
  // dashboard names neither. With just one of the two active the group stays and loses the other's
  // rows. The last row skips badgeKey and superuserOnly with {} and false to reach
  // requiresEisLink, so it appears for linked businesses only.
  groups.push_back({"inventory", "Inventory", "inventory", "inventory_2", "inventory_2",
                    items({
                        {"dashboard", "dashboard", "Dashboard", "/inventory/dashboard", {}, catalogueRights()},
                        {"inventory_2", "inventory_2", "Product Catalog", "/products/list", {"products"}, catalogueRights()},
                        {"sell", "sell", "Price Lists", "/products/price-lists", {"products"}, catalogueRights()},
                        {"category", "category", "Categories", "/products/categories", {"products"}, catalogueRights()},
                        {"straighten", "straighten", "Units", "/products/units", {"products"}, catalogueRights()},
                        {"warning_amber", "warning", "Low Stock", "/products/low-stock", {"products"}, catalogueRights(), "lowStock"},
                        {"stacked_bar_chart", "stacked_bar_chart", "Stock Levels", "/warehouse/stock-levels", {"inventory"}, {"view_inventory"}},
                        {"warehouse", "warehouse", "Warehouses", "/warehouse/warehouses", {"inventory"}, {"view_warehouse"}},
                        {"swap_vert", "swap_vert", "Stock Movements", "/warehouse/movements", {"inventory"}, {"view_inventory"}},
                        {"delete_outline", "delete", "Waste Records", "/warehouse/waste-records", {"inventory"}, {"view_inventory"}},
                        {"local_shipping", "local_shipping", "Transfers", "/warehouse/transfers", {"inventory"}, {"view_inventory"}},
                        {"precision_manufacturing", "precision_manufacturing", "Processing", "/warehouse/processing", {"inventory"}, {"manage_stock"}},
                        {"all_inbox", "all_inbox", "Packaging", "/warehouse/packaging", {"inventory"}, {"manage_stock"}},
                        {"fact_check", "fact_check", "Stock Takes", "/warehouse/stock-takes", {"inventory"}, {"manage_stock"}},
                        {"receipt_long", "receipt_long", "MRA EIS Stock", "/warehouse/mra-eis-stock", {"inventory"}, {"manage_stock"},
                         {}, false, true},
                    })});
  // The rights list joined and underscored spellings of the same codename, such as
  // "view_servicerecord" and "view_service_record". Removing one of a pair would hide the row from
  // users whose rights carry that spelling.
  groups.push_back(
      {"services", "Services", "services", "design_services", "design_services",
       items({
           {"dashboard", "dashboard", "Dashboard", "/services/dashboard", {"services"},
            {"view_service", "view_businessservice", "view_servicerecord", "view_service_record", "add_service",
             "add_businessservice", "add_servicerecord", "add_service_record", "change_service", "change_businessservice",
             "bill_servicerecord", "bill_service_record", "view_pharmacyservice", "view_servicemenuitem"}},
           {"menu_book", "menu_book", "Service Catalogue", "/services/catalog", {"services"},
            {"view_service", "view_businessservice", "add_service", "add_businessservice", "change_service",
             "change_businessservice", "view_pharmacyservice", "view_servicemenuitem"}},
           {"assignment", "assignment", "Service Records", "/services/records", {"services"},
            {"view_servicerecord", "view_service_record", "add_servicerecord", "add_service_record",
             "change_servicerecord", "change_service_record", "view_pharmacyservice"}},
           {"calendar_month", "calendar_month", "Schedule", "/services/schedule", {"services"},
            {"view_servicerecord", "view_service_record", "add_servicerecord", "add_service_record",
             "view_salonappointment"}},
       })});
  // The rows belong to "sales", "customers" or "marketing", and isNavGroupModuleActive lists the
  // same three keys for this id. A row with a fourth module needs that list extended too, or the
  // whole group is dropped before the row is looked at.
  groups.push_back(
      {"sales", "Sales & CRM", "sales", "trending_up", "trending_up",
       items({
           {"insights", "insights", "Sales Dashboard", "/sales/dashboard", {"sales"},
            {"view_salesdashboard", "view_sales_dashboard", "view_salesreport", "view_sales_report", "view_invoice",
             "view_customer"}},
           {"receipt_long", "receipt_long", "Orders", "/sales/orders", {"sales"},
            {"view_order", "change_order", "view_salesorder", "view_sales_order", "view_invoice", "view_customer"}},
           {"description", "description", "Invoices", "/sales/invoices", {"sales"},
            {"view_invoice", "view_salesreport", "view_sales_report"}},
           {"handshake", "handshake", "Sales Operations", "/sales/operations", {"sales"},
            {"view_salesquotation", "add_salesquotation", "view_lostsale", "add_lostsale", "view_customerdeposit",
             "add_customerdeposit", "view_salesexchange", "add_salesexchange", "orders.view_order", "add_order"}},
           {"people_outline", "people", "Customers", "/customers/list", {"customers", "sales"}, {"view_customer"}},
           // The portal decides who sees this item; its right is never tested.
           {"account_circle", "account_circle", "Customer Portal", "/customer-portal", {"customers"}, {"view_customer"}},
           {"local_offer", "local_offer", "Discounts Overview", "/discounts/dashboard", {"marketing"}, {"view_promotion"}},
           {"percent", "percent", "Discount Rules", "/discounts/promotions", {"marketing"}, {"view_promotion"}},
           {"military_tech", "military_tech", "Loyalty Tiers", "/discounts/loyalty-tiers", {"marketing"}, {"view_promotion"}},
           {"stars", "stars", "Loyalty Points", "/customers/loyalty", {"marketing"}, {"view_customer"}},
           {"pie_chart_outline", "pie_chart", "Customer insights", "/customers/segmentation", {"sales"},
            {"customers.view_customersegmentation", "customers.view_customergroup"}},
       })});
  // Each report row appears if one of its modules is on, so with just "expenses" active "Report
  // Center" and "Finance Reports" pass the module test and "Sales Reports" does not. "Industry
  // Reports" leaves out "reports" and needs one of its two industries.
  groups.push_back(
      {"reports", "Reports", "reports", "analytics", "analytics",
       items({
           {"analytics", "analytics", "Report Center", "/reports",
            {"reports", "sales", "inventory", "pos", "accounting", "expenses", "purchases", "agribusiness", "pharmacy"},
            reportRights()},
           {"trending_up", "trending_up", "Sales Reports", "/reports/sales", {"reports", "sales"}, reportRights()},
           {"inventory", "inventory", "Inventory Reports", "/reports/inventory", {"reports", "inventory"}, reportRights()},
           {"request_page", "request_page", "Statements", "/reports/statements", {"reports", "sales", "accounting"}, reportRights()},
           {"point_of_sale", "point_of_sale", "POS & Cash", "/reports/operations", {"reports", "pos"}, reportRights()},
           {"account_balance", "account_balance", "Finance Reports", "/reports/finance",
            {"reports", "accounting", "expenses", "purchases"}, reportRights()},
           {"shopping_cart", "shopping_cart", "Purchases Reports", "/reports/purchases", {"reports", "purchases"}, reportRights()},
           {"agriculture", "agriculture", "Industry Reports", "/reports/verticals", {"agribusiness", "pharmacy"}, reportRights()},
       })});
  // The rows carry no modules and follow the group's key. "/reports/purchases" is also an entry of
  // the reports group, so on that page both groups hold an active item, and findActive reports the
  // one that comes first.
  groups.push_back({"purchases", "Purchases", "purchases", "shopping_cart", "shopping_cart",
                    items({
                        {"dashboard", "dashboard", "Dashboard", "/purchases/dashboard", {}, {"view_purchases"}},
                        {"local_shipping", "local_shipping", "Suppliers", "/purchases/suppliers", {}, {"view_supplier"}},
                        // The portal decides who sees this item; its right is never tested.
                        {"storefront", "storefront", "Supplier Portal", "/supplier-portal", {}, {"view_supplier"}},
                        {"request_quote", "request_quote", "Requests for Quotation", "/purchases/rfqs", {}, {"view_requestforquotation"}},
                        {"assignment", "assignment", "Purchase Orders", "/purchases/orders", {}, {"view_purchaseorder"}},
                        {"move_to_inbox", "move_to_inbox", "Goods Receipts", "/purchases/receipts", {}, {"view_goodsreceipt"}},
                        {"receipt", "receipt", "Supplier Invoices", "/purchases/invoices", {}, {"view_supplierinvoice"}},
                        {"payments", "payments", "Payments", "/purchases/payments", {}, {"view_purchasepayment"}},
                        {"bar_chart", "bar_chart", "Purchases Reports", "/reports/purchases", {}, reportRights()},
                    })});
  // The id "finance" and the module key "accounting" differ, and the module rule goes by the id.
  // Each row names its own module, so a business with "expenses" but without "accounting" keeps
  // the group with "Expense Management" as its one row that passes the module test.
  groups.push_back({"finance", "Finance", "accounting", "account_balance", "account_balance",
                    items({
                        {"menu_book", "menu_book", "General Ledger", "/accounting", {"accounting"}, {"view_account", "view_accounting"}},
                        {"gavel", "gavel", "Owner, Grants & Tax Adjustments", "/accounting/owner-tax", {"accounting"},
                         {"view_journalentry", "add_journalentry", "view_accounting"}},
                        {"business_center", "business_center", "Fixed Assets", "/assets", {"assets"},
                         {"view_asset", "add_asset", "change_asset"}},
                        {"payments", "payments", "Expense Management", "/expenses", {"expenses"},
                         {"view_expense", "add_expense", "change_expense", "approve_expense"}},
                    })});
  // "My HR" is reached by setting selfService, the last flag of its row. The other rows need staff
  // rights, so an employee without them can still have this group with that single entry.
  groups.push_back({"people", "HR & Payroll", "people", "badge", "badge",
                    items({
                        {"person_outline", "person", "My HR", "/me", {}, {}, {}, false, false, true},
                        {"dashboard", "dashboard", "HR Overview", "/staff/overview", {}, {"view_staffprofile"}},
                        {"people_outline", "people", "Staff", "/staff/list", {}, {"view_staffprofile"}},
                        {"schedule", "schedule", "Attendance", "/staff/attendance", {}, {"view_staffprofile"}},
                        {"event_note", "event_note", "Shifts", "/staff/shifts", {}, {"view_staffprofile"}},
                        {"apartment", "apartment", "Departments", "/staff/departments", {}, {"view_staffprofile"}},
                        {"beach_access", "beach_access", "Leave", "/staff/leave-requests", {}, {"view_staffprofile"}},
                        {"paid", "paid", "Commissions", "/staff/commissions", {}, {"view_staffprofile"}},
                        {"account_balance_wallet", "account_balance_wallet", "Payroll", "/staff/payroll", {}, {"manage_staff"}},
                    })});
  groups.push_back({"documents", "Documents", "documents", "folder_open", "folder",
                    items({
                        {"folder_open", "folder", "Document Library", "/documents", {"documents"},
                         {"view_businessdocument", "add_businessdocument", "change_businessdocument", "manage_settings"}},
                        {"design_services", "design_services", "Document Designer", "/documents/designer", {"documents"},
                         {"manage_settings", "change_tenantbranding"}},
                    })});
  // Its module key is "workflows", not its id, and the first row asks for the badge count of that
  // same name.
  groups.push_back({"documents-approvals", "Approvals", "workflows", "approval", "approval",
                    items({
                        {"inbox", "inbox", "Workflow Inbox", "/workflows", {"workflows"},
                         {"view_workflow", "change_workflow", "approve_workflow"}, "workflows"},
                        {"history", "history", "Activity Log", "/workflows/audit", {"workflows"},
                         {"manage_settings", "view_workflow", "change_workflow"}},
                    })});
  // Keeps what differs between the industries; the loop after the table builds one group with a
  // single entry from each line.
  struct Industry {
    std::string_view key, label, icon, itemLabel, route;
    Codes rights;
  };
  // Each key must also appear in buildVerticalWorkspaceGroups: filterGroups looks up the industry
  // whose id equals the workspace key to borrow its label and icons. Without a match such a
  // workspace would keep the plain label "Workspace".
  const Industry industries[] = {
      {"restaurant", "Restaurant", "restaurant", "Dashboard", "/verticals/restaurant/dashboard", {"view_reports", "create_order"}},
      {"hospitality", "Hotel", "hotel", "Dashboard", "/verticals/hospitality/dashboard",
       {"view_stay", "view_room", "view_event", "view_servicecheck", "view_kitchenorder", "view_diningtable",
        "view_tablereservation", "view_recipe"}},
      {"bar", "Bar", "local_bar", "Dashboard", "/verticals/bar/dashboard", {"view_reports", "create_order"}},
      {"manufacturing", "Factory", "factory", "Dashboard", "/verticals/manufacturing/dashboard",
       {"view_productionbatch", "view_recipe"}},
      {"construction", "Projects", "construction", "Dashboard", "/verticals/construction/dashboard",
       {"view_project", "view_certificate"}},
      {"salon", "Salon", "content_cut", "Appointments", "/verticals/salon/dashboard",
       {"view_salonappointment", "view_servicemenuitem"}},
      {"pharmacy", "Pharmacy", "local_pharmacy", "Dispensary", "/verticals/pharmacy/dashboard",
       {"view_prescription", "view_drugprofile", "view_dispensarylog", "view_insurer", "view_drugbatch",
        "view_pharmacyservice"}},
      {"bakery", "Bakery", "bakery_dining", "Production", "/verticals/bakery/dashboard", {"view_productionbatch", "view_recipe"}},
      {"agribusiness", "Agribusiness", "agriculture", "Agribusiness", "/verticals/agribusiness/dashboard",
       {"view_farmer", "view_farm", "view_fieldplot", "view_season", "view_cropcycle", "view_producebatch",
        "view_livestockherd", "view_aquaculturepond", "view_apiary", "view_mushroomroom", "view_farmactivity",
        "view_harvestrecord"}},
      {"health", "Health", "local_hospital", "Clinic", "/verticals/health/dashboard",
       {"view_patientprofile", "view_clinicalappointment"}},
      {"logistics", "Logistics", "local_shipping", "Deliveries", "/verticals/logistics/dashboard",
       {"view_deliveryorder", "view_vehicle"}},
  };
  // The key serves as both id and module key. filterGroups leaves out those that BusinessHome
  // counts as verticals, since their workspace stands in for them, yet their routes still go into
  // allNavRoutes and their labels are still borrowed.
  for (const Industry& industry : industries) {
    groups.push_back({industry.key, industry.label, industry.key, industry.icon, industry.icon,
                      {item({dash, dash, industry.itemLabel, industry.route, {}, industry.rights})}});
  }
  // No row names a module, so with module information the key "system" decides, except for
  // superusers, whom filterGroups lets past that test. "Audit Logs" is the one row here that is
  // not superuserOnly.
  groups.push_back(
      {"system", "System", "system", "settings", "settings",
       items({
           {"tune", "tune", "System Home", "/system/overview", {}, settingsRights(), {}, true},
           {"settings", "settings", "Business Settings", "/settings/general", {}, settingsRights(), {}, true},
           {"admin_panel_settings", "admin_panel_settings", "Access Control", "/system/access-control", {},
            {"view_tenantgroup", "add_tenantgroup", "change_tenantgroup", "view_permission", "change_permission",
             "manage_staff", "manage_settings"},
            {}, true},
           {"history", "history", "Audit Logs", "/system/audit", {},
            {"view_auditlog", "view_audit_log", "view_audit_logs", "view_activitylog", "view_activity_log",
             "manage_settings"}},
       })});
  return groups;
}

// Rights come before modules here, the reverse of Row, because most workspace rows give rights and
// no modules. Both parameters are lists of the same type, so swapping them compiles and silently
// tests the wrong thing.
Row ws(std::string_view label, std::string_view route, Codes rights, Codes modules = {}, std::string_view icon = dash) {
  return {icon, icon, label, route, std::move(modules), std::move(rights)};
}

// Takes the key before the id, while NavGroup stores the id first. The label "Workspace" is meant
// for the business's own vertical; filterGroups replaces it for the others.
NavGroup workspace(std::string_view key, std::string_view id, std::vector<NavItem> items) {
  return {id, "Workspace", key, dash, dash, std::move(items)};
}

// Table order has a meaning here: without a usable primary vertical, resolveWorkspaceVertical
// takes the first entry whose key is active, and filterGroups lists the additional workspaces in
// this order.
std::vector<VerticalWorkspaceGroup> buildVerticalWorkspaceGroups() {
  // Six keys, crops among them, shared by "Farm Plan" and "Farms"; one active key is enough for
  // the module test of either row.
  const Codes farmAnimals{"agribusiness_crops", "agribusiness_livestock", "agribusiness_poultry",
                          "agribusiness_dairy", "agribusiness_aquaculture", "agribusiness_beekeeping"};
  // Shared by "Farm Profit" and "Configuration", which should not depend on the kind of farming
  // chosen. A new agribusiness module has to be added here as well, or a business with that module
  // alone fails the module test of both rows.
  const Codes allSixteen{"agribusiness_crops", "agribusiness_livestock", "agribusiness_poultry",
                         "agribusiness_dairy", "agribusiness_aquaculture", "agribusiness_beekeeping",
                         "agribusiness_mushrooms", "agribusiness_aggregation", "agribusiness_extension",
                         "agribusiness_climate_advisory", "agribusiness_farmer_portal", "agribusiness_ai_advisory",
                         "agribusiness_traceability", "agribusiness_agro_processing", "agribusiness_farm_inputs",
                         "agribusiness_sales"};
  std::vector<VerticalWorkspaceGroup> result;
  // The key is stored twice, as the key of the entry, which the lookups compare, and as the module
  // key of its group. Passing it once keeps the two equal.
  auto add = [&](std::string_view key, std::string_view id, std::initializer_list<Row> rows) {
    result.push_back({key, workspace(key, id, items(rows))});
  };
  add("hospitality", "workspace-hospitality",
      {ws("Dashboard", "/verticals/hospitality/dashboard",
          {"view_stay", "view_room", "view_event", "view_servicecheck", "view_kitchenorder", "view_diningtable",
           "view_tablereservation", "view_recipe"}),
       ws("Front Desk", "/verticals/hospitality/front-desk", {"view_stay"}),
       ws("Reservations", "/verticals/hospitality/reservations", {"view_stay"}),
       ws("Rooms", "/verticals/hospitality/rooms", {"view_room"}),
       ws("Events", "/verticals/hospitality/events", {"view_event"}),
       ws("Configuration", "/verticals/hospitality/configuration", {"change_hospitalitysettings"})});
  add("restaurant", "workspace-restaurant",
      {ws("Dashboard", "/verticals/restaurant/dashboard", {"view_reports", "create_order"}),
       ws("Service", "/verticals/restaurant/service", {"view_servicecheck"}),
       ws("Floor Plan", "/verticals/restaurant/floor-plan", {"view_diningtable"}),
       ws("Kitchen Display", "/verticals/restaurant/kitchen", {"view_kitchenorder"}),
       ws("Reservations", "/verticals/restaurant/reservations", {"view_tablereservation"}),
       ws("Menu & Recipes", "/verticals/restaurant/menu", {"view_recipe"}),
       ws("Configuration", "/verticals/restaurant/configuration", {"change_restaurantsettings"})});
  add("bar", "workspace-bar",
      {ws("Dashboard", "/verticals/bar/dashboard", {"view_reports", "create_order"}),
       ws("Tabs", "/verticals/bar/tabs", {"view_servicecheck"}),
       ws("Bar Orders", "/verticals/bar/orders", {"view_kitchenorder"}),
       ws("Configuration", "/verticals/bar/configuration", {"change_restaurantsettings"})});
  add("manufacturing", "workspace-manufacturing",
      {ws("Dashboard", "/verticals/manufacturing/dashboard", {"view_productionbatch", "view_recipe"}),
       ws("Work Orders", "/verticals/manufacturing/work-orders", {"view_productionbatch"}),
       ws("Planning", "/verticals/manufacturing/planning", {"view_productionbatch"}),
       ws("Bills of Materials", "/verticals/manufacturing/products", {"view_recipe"})});
  add("construction", "workspace-construction",
      {ws("Dashboard", "/verticals/construction/dashboard", {"view_project", "view_certificate"}),
       ws("Projects", "/verticals/construction/projects", {"view_project"}),
       ws("Billing", "/verticals/construction/certificates", {"view_certificate"})});
  add("salon", "workspace-salon",
      {ws("Appointments", "/verticals/salon/dashboard", {"view_salonappointment", "view_servicemenuitem"})});
  // The dashboard lists the rights of several pages, whereas most of the pages after it ask for a
  // single right. A user with just "view_insurer" therefore passes the rights tests of "Dashboard"
  // and "Insurers" and no others here.
  add("pharmacy", "workspace-pharmacy",
      {ws("Dashboard", "/verticals/pharmacy/dashboard",
          {"view_prescription", "view_drugprofile", "view_dispensarylog", "view_insurer"}),
       ws("Prescriptions", "/verticals/pharmacy/prescriptions",
          {"view_prescription", "add_prescription", "change_prescription"}),
       ws("Dispensary Log", "/verticals/pharmacy/dispensary-log", {"view_dispensarylog"}),
       ws("Patient History", "/verticals/pharmacy/patient-history", {"view_prescription", "view_dispensarylog"}),
       ws("Refill Requests", "/verticals/pharmacy/refills", {"view_refillrequest"}),
       ws("Medicines", "/verticals/pharmacy/drug-profiles", {"view_drugprofile"}),
       ws("Drug Batches", "/verticals/pharmacy/batches", {"view_drugbatch"}),
       ws("Insurers", "/verticals/pharmacy/insurers", {"view_insurer"}),
       ws("Insurance Claims", "/verticals/pharmacy/claims", {"view_insuranceclaim"}),
       ws("Prior Auth", "/verticals/pharmacy/prior-auth", {"view_priorauthorization"}),
       ws("Insurer Prices", "/verticals/pharmacy/insurer-prices", {"view_insurerdrugprice"}),
       ws("Prescribers", "/verticals/pharmacy/prescribers", {"view_prescriber"}),
       ws("Facilities", "/verticals/pharmacy/facilities", {"view_facility"}),
       ws("Employers", "/verticals/pharmacy/employers", {"view_employer"}),
       ws("Controlled Substance Log", "/verticals/pharmacy/controlled-substance-log", {"view_controlledsubstancelog"})});
  add("bakery", "workspace-bakery",
      {ws("Production", "/verticals/bakery/dashboard", {"view_productionbatch", "view_recipe"})});
  // Here the rows after the dashboard also name modules, so one vertical shows different pages to
  // different farms. "Livestock", "Poultry" and "Dairy" share the same rights and are told apart
  // by their module alone.
  add("agribusiness", "workspace-agribusiness",
      {ws("Farm Dashboard", "/verticals/agribusiness/dashboard",
          {"view_apiary", "view_aquaculturepond", "view_commoditysale", "view_cropcycle", "view_extensionvisit",
           "view_farm", "view_farmactivity", "view_farmer", "view_farmerdelivery", "view_farmergroup", "view_farminput",
           "view_fieldplot", "view_harvestrecord", "view_hive", "view_labourlog", "view_livestockanimal",
           "view_livestockherd", "view_producebatch"}),
       ws("Farm Plan", "/verticals/agribusiness/planning", {"view_farmplan", "view_planitem", "view_planjob"}, farmAnimals, "event_note"),
       ws("Farms", "/verticals/agribusiness/farms", {"view_farm", "view_fieldplot", "view_season"}, farmAnimals, "landscape"),
       ws("Crops", "/verticals/agribusiness/crops",
          {"view_cropcycle", "view_farmactivity", "view_harvestrecord", "view_farm", "view_fieldplot", "view_season"},
          Codes({"agribusiness_crops"}), "eco"),
       ws("Livestock", "/verticals/agribusiness/livestock",
          {"view_livestockherd", "view_livestockanimal", "view_livestockhealthrecord"}, Codes({"agribusiness_livestock"}), "pets"),
       ws("Poultry", "/verticals/agribusiness/poultry",
          {"view_livestockherd", "view_livestockanimal", "view_livestockhealthrecord"}, Codes({"agribusiness_poultry"}), "egg_alt"),
       ws("Dairy", "/verticals/agribusiness/dairy",
          {"view_livestockherd", "view_livestockanimal", "view_livestockhealthrecord"}, Codes({"agribusiness_dairy"}), "local_drink"),
       ws("Fish Farming", "/verticals/agribusiness/aquaculture",
          {"view_aquaculturepond", "view_fishstockingrecord", "view_fishpondrecord", "view_fishharvest"},
          Codes({"agribusiness_aquaculture"}), "water"),
       ws("Beekeeping", "/verticals/agribusiness/beekeeping",
          {"view_apiary", "view_hive", "view_hiveinspection", "view_honeyharvest"}, Codes({"agribusiness_beekeeping"}), "hive"),
       ws("Mushrooms", "/verticals/agribusiness/mushrooms",
          {"view_mushroomroom", "view_mushroombatch", "view_mushroomharvest", "view_mushroomloss"},
          Codes({"agribusiness_mushrooms"}), "spa"),
       ws("Farmers", "/verticals/agribusiness/farmers", {"view_farmer", "view_farmergroup"},
          Codes({"agribusiness_aggregation", "agribusiness_extension", "agribusiness_climate_advisory",
                "agribusiness_farmer_portal", "agribusiness_ai_advisory"}), "person_pin_circle"),
       ws("Buying from Farmers", "/verticals/agribusiness/aggregation",
          {"view_farmerdelivery", "view_farmerpayment", "view_producegrading", "view_aggregationcentre"},
          Codes({"agribusiness_aggregation"}), "scale"),
       ws("Advice to Farmers", "/verticals/agribusiness/extension",
          {"view_extensionvisit", "view_advisorymessage", "view_weatheradvisory"},
          Codes({"agribusiness_extension", "agribusiness_climate_advisory", "agribusiness_farmer_portal",
                "agribusiness_ai_advisory"}), "campaign"),
       ws("Produce", "/verticals/agribusiness/produce", {"view_producebatch"},
          Codes({"agribusiness_crops", "agribusiness_livestock", "agribusiness_poultry", "agribusiness_dairy",
                "agribusiness_aquaculture", "agribusiness_beekeeping", "agribusiness_mushrooms",
                "agribusiness_aggregation", "agribusiness_traceability", "agribusiness_agro_processing"}), "inventory_2"),
       ws("Farm Inputs", "/verticals/agribusiness/farm-inputs", {"view_farminput", "view_inputapplication"},
          Codes({"agribusiness_crops", "agribusiness_farm_inputs", "agribusiness_livestock", "agribusiness_poultry",
                "agribusiness_dairy", "agribusiness_aquaculture", "agribusiness_beekeeping", "agribusiness_mushrooms"}), "grass"),
       ws("Labour", "/verticals/agribusiness/labour", {"view_labourlog"},
          Codes({"agribusiness_crops", "agribusiness_farm_inputs", "agribusiness_livestock", "agribusiness_poultry",
                "agribusiness_dairy", "agribusiness_aquaculture", "agribusiness_beekeeping", "agribusiness_mushrooms",
                "agribusiness_aggregation", "agribusiness_agro_processing"}), "groups_2"),
       ws("Selling", "/verticals/agribusiness/sales", {"view_commoditysale"},
          Codes({"agribusiness_crops", "agribusiness_livestock", "agribusiness_poultry", "agribusiness_dairy",
                "agribusiness_aquaculture", "agribusiness_beekeeping", "agribusiness_mushrooms", "agribusiness_sales",
                "agribusiness_agro_processing"}), "handshake"),
       ws("Farm Profit", "/verticals/agribusiness/reports", {"view_farm"}, allSixteen, "query_stats"),
       ws("Configuration", "/verticals/agribusiness/configuration", {"change_farmsettings"}, allSixteen, "tune")});
  add("health", "workspace-health",
      {ws("Clinic", "/verticals/health/dashboard", {"view_patientprofile", "view_clinicalappointment"})});
  add("logistics", "workspace-logistics",
      {ws("Deliveries", "/verticals/logistics/dashboard", {"view_deliveryorder", "view_vehicle"})});
  return result;
}

// std::set<std::string> with its default ordering cannot be searched by a string_view, hence the
// temporary string.
bool holds(const std::set<std::string>& keys, std::string_view key) { return keys.contains(std::string(key)); }

bool holdsAny(const std::set<std::string>& keys, std::initializer_list<std::string_view> wanted) {
  return std::any_of(wanted.begin(), wanted.end(), [&](std::string_view key) { return holds(keys, key); });
}

bool hasRights(const User* user, const std::vector<std::string_view>& codenames) {
  return route_permissions::hasAny(user, std::span<const std::string_view>(codenames));
}

// Runs from the broadest reason to hide an item to the narrowest, and the order counts: the
// self-service and portal branches return at once, so whatever must hold for them too has to stand
// before them. The module test comes first and spares nobody, which means a switched-off module
// hides its items from superusers as well.
bool itemVisible(const NavItem& item, const User* user, const ModuleKeys& keys, const Tenant* tenant, bool eisLinked) {
  // No set and an empty set both mean that nothing is known about the modules, and then no item is
  // hidden on their account.
  if (keys && !keys->empty()) {
    // Kept apart from switchedOn to tell an item without a usable key, which passes, from one
    // whose keys are all off, which is hidden. With {"customers", "sales"} and just "sales"
    // active, the second key sets switchedOn and the item stays.
    bool hasKey = false;
    bool switchedOn = false;
    auto test = [&](std::string_view key) {
      // A key without a normalised form is ignored; it neither admits nor hides the item.
      if (auto normalized = normalizeModuleKey(key)) {
        hasKey = true;
        switchedOn = switchedOn || keys->contains(*normalized);
      }
    };
    if (item.moduleKey) test(*item.moduleKey);
    for (std::string_view key : item.moduleKeys) test(key);
    if (hasKey && !switchedOn) return false;
  }
  const bool superuser = isBusinessSuperuser(user);
  if (item.superuserOnly && !superuser) return false;
  if (item.requiresEisLink && !eisLinked) return false;
  // Has to come before the next test, which would hide an item without rights from staff who are
  // not superusers. It also ends the checks, so neither the rights nor the route guard is asked
  // for a self-service item.
  if (item.selfService) return superuser || isBusinessStaff(user);
  // An entry that names no right is treated as restricted, so a right forgotten in the tables
  // hides the row from ordinary users and does not show it to them.
  if (!item.permission && item.anyPermissions.empty() && !item.superuserOnly && !superuser) return false;
  // For both portals BusinessHome gives the final answer, from the tenant and the user together.
  // The routes are compared as text, so a changed portal route in the tables must be changed here
  // too.
  if (item.route == "/customer-portal") return BusinessHome::canAccessCustomerPortal(tenant, user);
  if (item.route == "/supplier-portal") return BusinessHome::canAccessSupplierPortal(tenant, user);
  if (item.permission && !(user != nullptr && user->hasPermission(*item.permission))) return false;
  if (!item.anyPermissions.empty() && !hasRights(user, item.anyPermissions)) return false;
  // Never an entry the route guard would then refuse: the guard's rule decides for both.
  return AuthGuard::allowsRoute(item.route, tenant, user, keys);
}

// Requires a slash right after the route: "/me/leave" lies under "/me", but "/menu" does not,
// since its fourth character is 'n'. Equal strings give false. The length test must stay first,
// because it keeps path[route.size()] within the view.
bool startsWithSegment(std::string_view path, std::string_view route) {
  return path.size() > route.size() && path.starts_with(route) && path[route.size()] == '/';
}

}  // namespace

// Built at the first call and shared from then on, so references and views into it stay valid
// while the program runs. Concurrent first calls are covered by the initialisation rules for local
// statics.
const std::vector<NavGroup>& navGroups() {
  static const std::vector<NavGroup> groups = buildNavGroups();
  return groups;
}

// Same lifetime as navGroups(). These entries are kept apart because filterGroups adds them by
// vertical, and their routes are not part of allNavRoutes.
const std::vector<VerticalWorkspaceGroup>& verticalWorkspaceGroups() {
  static const std::vector<VerticalWorkspaceGroup> groups = buildVerticalWorkspaceGroups();
  return groups;
}

// Flattens the unfiltered table, so a page hidden from the user still counts when isNavRouteActive
// looks for a more specific route. A route found in two groups, such as "/reports/purchases",
// appears twice, which does not matter to that search.
const std::vector<std::string_view>& allNavRoutes() {
  static const std::vector<std::string_view> routes = [] {
    std::vector<std::string_view> result;
    for (const NavGroup& group : navGroups()) {
      for (const NavItem& item : group.items) result.push_back(item.route);
    }
    return result;
  }();
  return routes;
}

// The single place where keys are brought to one form. Both sides of a module comparison have to
// pass through it, or two names of one module would not meet. No key gives no result.
std::optional<std::string> normalizeModuleKey(std::optional<std::string_view> key) {
  if (!key) return std::nullopt;
  return BusinessHome::canonicalVerticalKey(key);
}

// Keeps "not known" (no set) apart from a set. Keys that do not normalise are dropped and keys
// with the same normal form merge, so a filled set can come back smaller or even empty.
ModuleKeys normalizeActiveModuleKeys(const ModuleKeys& keys) {
  if (!keys) return std::nullopt;
  std::set<std::string> result;
  for (const std::string& key : *keys) {
    if (auto normalized = normalizeModuleKey(key)) result.insert(std::move(*normalized));
  }
  return result;
}

// The primary vertical wins whenever it has a workspace, even if its key is not among the active
// ones. Otherwise the workspace table decides, not the order of the set: for keys that normalise
// to "bar" and "restaurant" the result is "restaurant", which stands earlier in the table. No
// match gives nullopt.
std::optional<std::string> resolveWorkspaceVertical(const ModuleKeys& normalizedKeys,
                                                    std::optional<std::string_view> primaryVerticalKey) {
  const auto& workspaces = verticalWorkspaceGroups();
  auto hasWorkspace = [&](std::string_view key) {
    return std::any_of(workspaces.begin(), workspaces.end(), [&](const auto& entry) { return entry.key == key; });
  };
  if (auto primary = normalizeModuleKey(primaryVerticalKey); primary && hasWorkspace(*primary)) return primary;
  if (normalizedKeys) {
    std::set<std::string> keys;
    // Normalised again, so the function does not rely on its caller having done so.
    for (const std::string& key : *normalizedKeys) {
      if (auto normalized = normalizeModuleKey(key)) keys.insert(std::move(*normalized));
    }
    for (const auto& entry : workspaces) {
      if (holds(keys, entry.key)) return std::string(entry.key);
    }
  }
  return std::nullopt;
}

// Groups that gather several modules are matched by id against a list of keys; the rest need their
// own module key. The lists only keep the group in play, and itemVisible still tests each row:
// with "customers" alone the sales group survives, "Customers" stays and "Orders" goes. Expects
// normalised keys, and treats an empty set as no restriction.
bool isNavGroupModuleActive(const NavGroup& group, const std::set<std::string>& keys) {
  if (keys.empty()) return true;
  const auto moduleKey = normalizeModuleKey(group.moduleKey);
  if (!moduleKey) return true;
  if (group.id == "inventory") return holdsAny(keys, {"inventory", "products"});
  if (group.id == "sales") return holdsAny(keys, {"sales", "customers", "marketing"});
  if (group.id == "reports") {
    return holdsAny(keys, {"reports", "sales", "inventory", "products", "pos", "accounting", "expenses", "purchases",
                           "agribusiness", "pharmacy"});
  }
  if (group.id == "finance") return holdsAny(keys, {"accounting", "assets", "expenses"});
  if (group.id == "documents-approvals") return holds(keys, "workflows");
  return keys.contains(*moduleKey);
}

// Returns a filtered copy, or nullopt when no item is left, so that no heading appears without
// entries. The fields are copied by position: a field added to NavGroup must be added here too, or
// the visible groups would lose its value.
std::optional<NavGroup> visibleGroupForUser(const NavGroup& group, const User* user, const ModuleKeys& keys,
                                            const Tenant* tenant, bool eisLinked) {
  NavGroup result{group.id, group.label, group.moduleKey, group.icon, group.selectedIcon, {}};
  for (const NavItem& item : group.items) {
    if (itemVisible(item, user, keys, tenant, eisLinked)) result.items.push_back(item);
  }
  if (result.items.empty()) return std::nullopt;
  return result;
}

// The result starts with the business's own workspace, followed by the workspaces of other active
// verticals and then the general groups. Without a user it is empty. Module keys may arrive raw,
// as they are normalised before anything is compared.
std::vector<NavGroup> filterGroups(const User* user, const ModuleKeys& moduleKeys, const Tenant* tenant, bool eisLinked,
                                   std::optional<std::string_view> primaryVerticalKey) {
  if (user == nullptr) return {};
  const ModuleKeys keys = normalizeActiveModuleKeys(moduleKeys);
  // False for a missing set and for one that is empty after normalising. In both cases the module
  // tests are skipped, and a workspace can come from the primary vertical alone.
  const bool moduleInformation = keys && !keys->empty();
  const auto vertical = resolveWorkspaceVertical(keys, primaryVerticalKey);
  // Turns an empty set into no set. itemVisible treats the two alike, but it passes the value on
  // to the route guard, which thus receives "not known" and not a set without modules.
  const ModuleKeys testedKeys = moduleInformation ? keys : std::nullopt;

  std::vector<NavGroup> general;
  for (const NavGroup& group : navGroups()) {
    const auto moduleKey = normalizeModuleKey(group.moduleKey);
    // Verticals are represented by their workspaces further down; keeping them here as well would
    // list the same industry twice.
    if (moduleKey && BusinessHome::isVertical(*moduleKey)) continue;
    // Superusers keep the system group even when "system" is not an active module, so that the
    // business settings stay within their reach. Its items still go through itemVisible.
    if (moduleInformation && moduleKey && !isNavGroupModuleActive(group, *keys) &&
        !(group.id == "system" && isBusinessSuperuser(user))) {
      continue;
    }
    if (auto visible = visibleGroupForUser(group, user, testedKeys, tenant, eisLinked)) {
      general.push_back(std::move(*visible));
    }
  }

  std::vector<NavGroup> result;
  // Needs no active module key for the vertical itself, since the primary one may be missing from
  // the set. The items are still tested against the known keys, so agribusiness rows can drop out
  // one by one.
  if (vertical) {
    for (const auto& entry : verticalWorkspaceGroups()) {
      if (entry.key != *vertical) continue;
      if (auto visible = visibleGroupForUser(entry.group, user, testedKeys, tenant, eisLinked)) {
        result.push_back(std::move(*visible));
      }
    }
  }
  if (moduleInformation) {
    for (const auto& entry : verticalWorkspaceGroups()) {
      // Leaves out the vertical already added above, so no workspace appears twice, and those
      // whose module is not active.
      if ((vertical && entry.key == *vertical) || !holds(*keys, entry.key)) continue;
      // A copy, because the label and icons are about to change and the table is shared by all
      // callers.
      NavGroup group = entry.group;
      for (const NavGroup& industry : navGroups()) {
        if (industry.id != entry.key) continue;
        // Two groups called "Workspace" could not be told apart, so the additional ones take the
        // industry's name, for example "Pharmacy". The id stays "workspace-pharmacy".
        group.label = industry.label;
        group.icon = industry.icon;
        group.selectedIcon = industry.selectedIcon;
        break;
      }
      if (auto visible = visibleGroupForUser(group, user, keys, tenant, eisLinked)) result.push_back(std::move(*visible));
    }
  }
  for (NavGroup& group : general) result.push_back(std::move(group));
  return result;
}

// An entry is active on its own page and on pages below it, unless a longer route of the general
// table fits better. On "/documents/designer" the entry "/documents" matches as a prefix, but the
// loop finds the longer "/documents/designer" and returns false, so just the designer lights up.
bool isNavRouteActive(std::string_view path, std::string_view route) {
  if (path == route) return true;
  // The report center is active on its exact path alone. The loop below would already yield to
  // listed pages such as "/reports/sales"; this line also covers report pages that have no entry
  // of their own.
  if (route == "/reports") return false;
  if (!startsWithSegment(path, route)) return false;
  // Looks through the general routes only, not those of the workspaces. If one workspace route
  // were placed below another, both could count as active here, and findActive would then choose
  // the longer one.
  for (std::string_view other : allNavRoutes()) {
    if (other.size() > route.size() && (path == other || startsWithSegment(path, other))) return false;
  }
  return true;
}

// Returns indices into the vector passed in, so they are valid for that vector alone and not for
// navGroups() or a list filtered anew. Gives nullopt when no entry fits the path.
std::optional<ActiveNav> findActive(const std::vector<NavGroup>& groups, std::string_view path) {
  std::optional<ActiveNav> best;
  std::size_t bestLength = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t i = 0; i < groups[g].items.size(); ++i) {
      const std::string_view route = groups[g].items[i].route;
      if (!isNavRouteActive(path, route)) continue;
      // Strictly longer, so of two entries with the same route the first in display order is kept.
      if (!best || route.size() > bestLength) {
        best = ActiveNav{g, i};
        bestLength = route.size();
      }
    }
  }
  return best;
}

// Unlike findActive, this does not pick one winner: two groups that list the same route both
// answer true on its page.
bool groupHoldsActive(const NavGroup& group, std::string_view path) {
  return std::any_of(group.items.begin(), group.items.end(),
                     [&](const NavItem& item) { return isNavRouteActive(path, item.route); });
}

// Missing tenant permissions count as no, the same as a missing user, so callers need no null test
// of their own.
bool isBusinessSuperuser(const User* user) {
  return user != nullptr && user->tenantPermissions && user->tenantPermissions->isSuperuser;
}

// Reads its own flag and does not include superusers, which is why itemVisible asks for both on
// self-service items.
bool isBusinessStaff(const User* user) {
  return user != nullptr && user->tenantPermissions && user->tenantPermissions->isStaff;
}

}  // namespace shell
