// Reports, business services, system and access control, settings, inventory and warehouses, purchasing,
// expenses, documents, assets, accounting, staff and payroll, promotions, notifications and workflows.

#include <array>

#include "app/routes/pos_route_table.hpp"
#include "screens/accounting/accounting_screen.hpp"
#include "screens/accounting/owner_tax_import_screen.hpp"
#include "screens/accounting/owner_tax_screen.hpp"
#include "screens/documents/document_designer_screen.hpp"
#include "screens/documents/document_library_screen.hpp"
#include "screens/expenses/asset_categories_screen.hpp"
#include "screens/expenses/asset_import_screen.hpp"
#include "screens/expenses/assets_screen.hpp"
#include "screens/expenses/expenses_screen.hpp"
#include "screens/expenses/historical_expenses_import_screen.hpp"
#include "screens/pos/registers/mra_stock_screen.hpp"
#include "screens/pos_session/pos_reports_screen.hpp"
#include "screens/promotions/create_promotion_screen.hpp"
#include "screens/promotions/discounts_dashboard_screen.hpp"
#include "screens/promotions/loyalty_tiers_screen.hpp"
#include "screens/promotions/promotion_detail_screen.hpp"
#include "screens/promotions/promotions_list_screen.hpp"
#include "screens/purchases/create_purchase_order_screen.hpp"
#include "screens/purchases/create_request_for_quotation_screen.hpp"
#include "screens/purchases/create_supplier_screen.hpp"
#include "screens/purchases/goods_receipt_detail_screen.hpp"
#include "screens/purchases/goods_receipt_form_screen.hpp"
#include "screens/purchases/goods_receipt_screen.hpp"
#include "screens/purchases/purchase_order_detail_screen.hpp"
#include "screens/purchases/purchase_orders_screen.hpp"
#include "screens/purchases/purchase_payments_screen.hpp"
#include "screens/purchases/purchases_dashboard_screen.hpp"
#include "screens/purchases/record_payment_screen.hpp"
#include "screens/purchases/request_for_quotation_detail_screen.hpp"
#include "screens/purchases/request_for_quotation_screen.hpp"
#include "screens/purchases/rfq_quote_comparison_screen.hpp"
#include "screens/purchases/supplier_detail_screen.hpp"
#include "screens/purchases/supplier_import_screen.hpp"
#include "screens/purchases/supplier_invoice_detail_screen.hpp"
#include "screens/purchases/supplier_invoice_form_screen.hpp"
#include "screens/purchases/supplier_invoices_screen.hpp"
#include "screens/purchases/supplier_quotation_detail_screen.hpp"
#include "screens/purchases/suppliers_list_screen.hpp"
#include "screens/reports/customer_report_screen.hpp"
#include "screens/reports/sales_report_screen.hpp"
#include "screens/warehouse/inventory_dashboard_screen.hpp"
#include "screens/warehouse/stock_take_report_screen.hpp"
#include "screens/warehouse/stock_take_screen.hpp"
#include "screens/warehouse/stock_transfers_screen.hpp"
#include "screens/warehouse/warehouse_detail_screen.hpp"
#include "screens/warehouse/warehouse_form_screen.hpp"
#include "screens/warehouse/warehouse_movements_screen.hpp"
#include "screens/warehouse/warehouse_stock_screen.hpp"
#include "screens/warehouse/warehouses_list_screen.hpp"
#include "screens/warehouse/waste_records_screen.hpp"

namespace pos_routes {

using route_params::firstQueryNumber;
using route_params::pathNumber;
using route_params::queryNumber;
using route_params::queryText;
using M = ScreenModule;

namespace {

// A detail route: the screen for the record `id` of the path, else the page `otherwise` (a request, or a
// `Describe`).
template <typename Otherwise>
Describe detail(ScreenModule module, std::string_view name, std::string_view idName, Otherwise otherwise) {
  // Everything is captured by value, because the route is resolved after the registering function
  // has returned and its local requests are gone. The two names are views that do not own their
  // text, so that text has to outlive the route, as a string literal does.
  return [=](const State& s) {
    const auto id = pathNumber(s, "id");
    // `resolve` picks its overload by the type of `otherwise`: a fixed request is copied out, a
    // `Describe` is run on the same location. A bad identifier therefore shows another page in
    // place, without a redirect, and the address stays as it was.
    return id ? screen(module, name, {arg(idName, *id)}) : ScreenRequest(resolve(otherwise, s));
  };
}

// "/me": the tab named by query `tab`, by its position in the list; an unknown name opens the first.
int myHrTab(const State& s) {
  // The position in this list is the number handed to the screen, so "payslips" gives 2. Inserting
  // or reordering names changes which tab existing links open.
  static constexpr std::array<std::string_view, 6> tabs{"home", "leave", "payslips", "claims", "money", "attendance"};
  // Without the query the name is "home", which the loop finds at position 0.
  const auto name = queryText(s, "tab").value_or("home");
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i] == name) return static_cast<int>(i);
  }
  // Names are compared exactly, so "Leave" with a capital ends here and opens the first tab.
  return 0;
}

// The order of the calls in these functions has no effect on the finished list: `take()` sorts by
// the number in the first argument. To move a route ahead of another, change its number, not its
// line.
void addReports(RouteTable& table) {
  table.page(20, "/reports/customers", "reports-customers", screen<CustomerReportScreen>(M::reports));
  // The bare path and "/reports/sales" open the same category but are separate routes with their
  // own names, so navigation by either name works.
  table.page(44, "/reports", "reports", reportLibrary("sales"));
  table.page(45, "/reports/sales", "reports-sales", reportLibrary("sales"));
  table.page(46, "/reports/inventory", "reports-inventory", reportLibrary("inventory"));
  table.page(47, "/reports/statements", "reports-statements", reportLibrary("statements"));
  table.page(48, "/reports/operations", "reports-operations", reportLibrary("operations"));
  table.page(49, "/reports/finance", "reports-finance", reportLibrary("finance"));
  table.page(50, "/reports/purchases", "reports-purchases", reportLibrary("purchases"));
  table.page(51, "/reports/verticals", "reports-verticals", reportLibrary("verticals"));
  table.page(52, "/reports/sales-detail", "reports-sales-detail", [](const State&) {
    // The literal reaches the `const char*` overload of `arg` and is stored as text. Without that
    // overload a pointer would convert to `bool` in preference to a string.
    return screen<SalesReportScreen>(M::reports, {arg("backRoute", "/reports")});
  });
  // The path lies under reports, but the request goes to the cash session module's builder. The
  // module argument, not the path, decides who builds a page.
  table.page(53, "/reports/pos", "reports-pos", screen<PosReportsScreen>(M::cashSessions));
}

void addServices(RouteTable& table) {
  // `tab` is a maker of descriptions: `tab(2)` returns a `Describe` that asks for "ServicesScreen"
  // with the argument "tab" set to 2, widened to `Id` by the `int` overload of `arg`. The four
  // paths differ only in that number, so the numbers have to follow the order of the screen's
  // tabs.
  auto tab = byArgument<int>(M::services, "ServicesScreen", "tab");
  table.page(54, "/services/dashboard", "services-dashboard", tab(0));
  table.page(55, "/services/catalog", "services-catalog", tab(1));
  table.page(56, "/services/records", "services-records", tab(2));
  table.page(57, "/services/schedule", "services-schedule", tab(3));
}

void addSystem(RouteTable& table) {
  // Four paths share one screen, as with the services above. Tab 1, the users, is also what
  // "/staff/create" opens in `addStaff`, so a change to the tab order has to be made in both
  // places.
  auto access = byArgument<int>(M::accessControl, "AccessControlScreen", "tab");
  table.page(58, "/system/overview", "system-overview", screen(M::settings, "SystemOverviewScreen"));
  table.page(59, "/system/access-control", "system-access-control", access(0));
  table.page(60, "/system/users", "system-users", access(1));
  table.page(61, "/system/groups", "system-groups", access(2));
  table.page(62, "/system/permissions", "system-permissions", access(3));
  table.page(63, "/system/audit", "system-audit", screen(M::accessControl, "AuditLogsScreen"));
  // Here the tab comes from the location: "/settings/general?tab=2" asks for tab 2, and a location
  // without the query asks for tab 0. The route's name is "settings", not "settings-general",
  // which matters to code that navigates by name.
  table.page(67, "/settings/general", "settings", [](const State& s) {
    return screen(M::settings, "SettingsScreen", {arg("tab", queryNumber(s, "tab").value_or(0))});
  });
  table.page(68, "/settings/modules", "business-modules", screen(M::settings, "BusinessModulesScreen"));
  table.page(69, "/settings/workflows", "workflow-settings", screen(M::workflows, "WorkflowSettingsScreen"));
}

void addInventory(RouteTable& table) {
  // These two requests are kept in variables because each serves twice: as the list's own page and
  // as what a detail route shows when its path holds no usable identifier.
  auto warehouses = screen<WarehouseListScreen>(M::warehouse);
  auto stockTakes = screen<StockTakeScreen>(M::stockTakes);
  table.page(70, "/inventory/dashboard", "inventory-dashboard", screen<InventoryDashboardScreen>(M::warehouse));
  table.page(71, "/warehouse/warehouses", "warehouse-list", warehouses);
  table.page(72, "/warehouse/stock-levels", "warehouse-stock", screen<WarehouseStockScreen>(M::warehouse));
  table.page(73, "/warehouse/waste-records", "warehouse-waste-records", screen<WasteRecordsScreen>(M::warehouse));
  table.page(74, "/warehouse/movements", "warehouse-movements", screen<WarehouseMovementsScreen>(M::warehouse));
  // Creating and editing share one form: here "warehouseId" is present but none, while route 241
  // fills it from the path. The number 75 also keeps this path ahead of
  // "/warehouse/warehouses/:id" (240). Behind it, "create" would be taken for an identifier, fail
  // as a number and show the warehouse list.
  table.page(75, "/warehouse/warehouses/create", "warehouse-create",
             newRecordForm(M::warehouse, screenName<WarehouseFormScreen>(), "warehouseId"));
  table.page(76, "/warehouse/transfers", "warehouse-transfers", screen<StockTransfersScreen>(M::warehouse));
  // Packaging and processing have warehouse paths but are built by the production module, so a
  // builder set for the warehouse module does not affect them.
  table.page(77, "/warehouse/packaging", "warehouse-packaging", screen(M::production, "PackagingScreen"));
  table.page(78, "/warehouse/mra-eis-stock", "warehouse-mra-eis-stock", screen<MraStockScreen>(M::registers));
  table.page(79, "/warehouse/processing", "warehouse-processing", screen(M::production, "ProcessingScreen"));
  table.page(80, "/warehouse/processing/new", "warehouse-processing-new", [](const State& s) {
    // `extraRecord` yields a copy of the `SavedProcess` passed along with the navigation. Opened
    // by its address alone, or with an object of another type, the form still gets the argument
    // "savedProcess", but with no value.
    return screen(M::production, "ProcessingFormScreen", {arg("savedProcess", extraRecord<SavedProcess>(s))});
  });
  table.page(81, "/warehouse/packaging/new", "warehouse-packaging-new", screen(M::production, "PackagingFormScreen"));
  table.page(82, "/warehouse/stock-takes", "warehouse-stock-takes", stockTakes);
  // Has to keep a lower number than "/warehouse/stock-takes/:id" (84), which would otherwise take
  // "variances" as an identifier and fall back to the list of stock takes.
  table.page(83, "/warehouse/stock-takes/variances", "warehouse-stock-variances",
             screen<StockVarianceScreen>(M::stockTakes));
  // Built for whole-number identifiers; any other shows the stock takes.
  table.page(84, "/warehouse/stock-takes/:id", "warehouse-stock-take-report",
             detail(M::stockTakes, screenName<StockTakeReportScreen>(), "stockTakeId", stockTakes));
  // "/warehouse/warehouses/12" asks for the detail screen with "warehouseId" 12, while
  // "/warehouse/warehouses/abc" shows the warehouse list.
  table.page(240, "/warehouse/warehouses/:id", "warehouse-detail",
             detail(M::warehouse, screenName<WarehouseDetailScreen>(), "warehouseId", warehouses));
  table.page(241, "/warehouse/warehouses/:id/edit", "warehouse-edit",
             detail(M::warehouse, screenName<WarehouseFormScreen>(), "warehouseId", warehouses));
}

void addPurchasing(RouteTable& table) {
  // The list requests of the area, each also the fallback of the detail and edit routes further
  // down. They are copied into those routes, so the locals may end with this function.
  auto suppliers = screen<SuppliersListScreen>(M::suppliers);
  auto orders = screen<PurchaseOrdersScreen>(M::purchaseOrders);
  auto receipts = screen<GoodsReceiptScreen>(M::goodsReceipts);
  auto rfqs = screen<RequestForQuotationScreen>(M::quotationRequests);
  auto invoices = screen<SupplierInvoicesScreen>(M::suppliers);
  table.page(85, "/purchases/dashboard", "purchases-dashboard", screen<PurchasesDashboardScreen>(M::purchaseOrders));
  table.page(86, "/purchases/suppliers", "purchases-suppliers", suppliers);
  table.page(87, "/purchases/suppliers/import", "purchases-supplier-import", screen<SupplierImportScreen>(M::suppliers));
  // Number 96 puts the fixed word "create" ahead of the ":id" route 245; "import" (87) relies on
  // the same order.
  table.page(96, "/purchases/suppliers/create", "purchases-supplier-create",
             newRecordForm(M::suppliers, screenName<CreateSupplierScreen>(), "supplierId"));
  table.page(97, "/purchases/orders", "purchases-orders", orders);
  table.page(98, "/purchases/orders/create", "purchases-order-create", [](const State& s) {
    // Both arguments are named even though a new order has no identifier yet. From
    // "/purchases/orders/create?supplier_id=5" the form gets "orderId" none and "supplierId" 5,
    // and the camel-case spelling "supplierId=5" is read as well. Without either query the
    // supplier is none too.
    return screen(M::purchaseOrders, screenName<CreatePurchaseOrderScreen>(),
                  {arg("orderId", std::optional<Id>()), arg("supplierId", firstQueryNumber(s, {"supplier_id", "supplierId"}))});
  });
  table.page(99, "/purchases/receipts", "purchases-receipts", receipts);
  table.page(100, "/purchases/receipts/create", "purchases-receipt-create", [](const State& s) {
    // The same pattern as a new order: no receipt identifier, and the purchase order to receive
    // against read from "po_id" or "purchaseOrderId".
    return screen(M::goodsReceipts, screenName<GoodsReceiptFormScreen>(),
                  {arg("receiptId", std::optional<Id>()),
                   arg("purchaseOrderId", firstQueryNumber(s, {"po_id", "purchaseOrderId"}))});
  });
  table.page(102, "/purchases/invoices", "purchases-invoices", invoices);
  table.page(103, "/purchases/payments", "purchases-payments", screen<PurchasePaymentsScreen>(M::suppliers));
  table.page(104, "/purchases/payments/create", "purchases-payment-create", [](const State& s) {
    // A payment may start from an invoice, from a receipt or from neither, and what the query
    // leaves out arrives as none. The invoice is read under two spellings, the receipt only as
    // "receipt_id".
    return screen(M::suppliers, screenName<RecordPaymentScreen>(),
                  {arg("invoiceId", firstQueryNumber(s, {"invoice_id", "invoiceId"})),
                   arg("receiptId", queryNumber(s, "receipt_id"))});
  });
  table.page(105, "/purchases/rfqs", "purchases-rfqs", rfqs);
  // This form takes no record argument, unlike the other create routes, so a fixed request is
  // enough. It too must stay ahead of its ":id" route, 252.
  table.page(106, "/purchases/rfqs/create", "purchases-rfq-create",
             screen<CreateRequestForQuotationScreen>(M::quotationRequests));
  table.page(245, "/purchases/suppliers/:id", "purchases-supplier-detail",
             detail(M::suppliers, screenName<SupplierDetailScreen>(), "supplierId", suppliers));
  table.page(246, "/purchases/suppliers/:id/edit", "purchases-supplier-edit",
             detail(M::suppliers, screenName<CreateSupplierScreen>(), "supplierId", suppliers));
  table.page(247, "/purchases/orders/:id", "purchases-order-detail",
             detail(M::purchaseOrders, screenName<PurchaseOrderDetailScreen>(), "orderId", orders));
  // Written out instead of using `detail`, which passes a single argument: the form shared with
  // route 98 takes two. The supplier is none because only the create route reads one from the
  // query.
  table.page(248, "/purchases/orders/:id/edit", "purchases-order-edit", [orders](const State& s) {
    const auto id = pathNumber(s, "id");
    // No usable identifier shows the order list. Going on with none would open the form as if for
    // a new order.
    if (!id) return orders;
    return screen(M::purchaseOrders, screenName<CreatePurchaseOrderScreen>(),
                  {arg("orderId", *id), arg("supplierId", std::optional<Id>())});
  });
  // Mirrors the order's edit route: the receipt comes from the path, the purchase order is none,
  // and a bad identifier shows the receipts list.
  table.page(249, "/purchases/receipts/:id/edit", "purchases-receipt-edit", [receipts](const State& s) {
    const auto id = pathNumber(s, "id");
    if (!id) return receipts;
    return screen(M::goodsReceipts, screenName<GoodsReceiptFormScreen>(),
                  {arg("receiptId", *id), arg("purchaseOrderId", std::optional<Id>())});
  });
  table.page(250, "/purchases/rfqs/:id/compare", "purchases-rfq-compare",
             detail(M::quotationRequests, screenName<RfqQuoteComparisonScreen>(), "rfqId", rfqs));
  // A supplier quotation has no list among these routes, so a bad identifier falls back to the
  // requests for quotation.
  table.page(251, "/purchases/quotations/:id", "purchases-supplier-quotation-detail",
             detail(M::quotationRequests, screenName<SupplierQuotationDetailScreen>(), "quotationId", rfqs));
  table.page(252, "/purchases/rfqs/:id", "purchases-rfq-detail",
             detail(M::quotationRequests, screenName<RequestForQuotationDetailScreen>(), "rfqId", rfqs));
  table.page(253, "/purchases/receipts/:id", "purchases-receipt-detail",
             detail(M::goodsReceipts, screenName<GoodsReceiptDetailScreen>(), "receiptId", receipts));
  // Numbered just before "/purchases/invoices/:id" (255) so that "create" is not read as an
  // invoice identifier. Both origins are optional: "?purchase_order_id=8" alone gives
  // "purchaseOrderId" 8 and "goodsReceiptId" none.
  table.page(254, "/purchases/invoices/create", "purchases-invoice-create", [](const State& s) {
    return screen(M::suppliers, screenName<SupplierInvoiceFormScreen>(),
                  {arg("purchaseOrderId", queryNumber(s, "purchase_order_id")),
                   arg("goodsReceiptId", queryNumber(s, "goods_receipt_id"))});
  });
  table.page(255, "/purchases/invoices/:id", "purchases-invoice-detail",
             detail(M::suppliers, screenName<SupplierInvoiceDetailScreen>(), "invoiceId", invoices));
}

void addFinance(RouteTable& table) {
  // The pages of this area read nothing from the location and have no arguments, so each is kept
  // as a fixed request. One that starts to need a query value has to become a lambda taking the
  // `State`.
  table.page(107, "/expenses", "expenses", screen<ExpensesScreen>(M::expenses));
  table.page(108, "/expenses/import-history", "expenses-historical-import",
             screen<HistoricalExpensesImportScreen>(M::expenses));
  table.page(109, "/documents", "documents", screen<DocumentLibraryScreen>(M::documents));
  table.page(110, "/documents/designer", "document-designer", screen<DocumentDesignerScreen>(M::documents));
  // The asset pages go to the expenses module's builder, although their paths form a group of
  // their own.
  table.page(111, "/assets", "assets", screen<AssetsScreen>(M::expenses));
  table.page(112, "/assets/categories", "asset-categories", screen<AssetCategoriesScreen>(M::expenses));
  table.page(113, "/assets/import", "asset-import", screen<AssetImportScreen>(M::expenses));
  table.page(114, "/accounting", "accounting", screen<AccountingScreen>(M::accounting));
  table.page(115, "/accounting/owner-tax", "owner-tax", screen<OwnerTaxScreen>(M::accounting));
  table.page(116, "/accounting/owner-tax/import", "owner-tax-import", screen<OwnerTaxImportScreen>(M::accounting));
}

void addStaff(RouteTable& table) {
  auto staffList = screen(M::staff, "StaffListScreen");
  // The maker takes an optional text, so it can ask for a tab by name or, given `std::nullopt`,
  // leave the tab unset. Both forms serve below as fallbacks that are `Describe` values, the
  // second kind `detail` accepts.
  auto payroll = byArgument<std::optional<std::string>>(M::payroll, "PayrollScreen", "tab");
  table.page(117, "/staff/list", "staff-list", staffList);
  // A staff member is added by inviting a user in access control.
  table.page(118, "/staff/create", "staff-create", [](const State&) {
    return screen(M::accessControl, "AccessControlScreen", {arg("tab", 1)});
  });
  table.page(119, "/staff/attendance", "staff-attendance", screen(M::staff, "AttendanceScreen"));
  table.page(120, "/staff/clock-in", "staff-clock-in", screen(M::staff, "ClockInScreen"));
  table.page(121, "/staff/departments", "staff-departments", screen(M::staff, "DepartmentsScreen"));
  table.page(122, "/staff/shifts", "staff-shifts", screen(M::staff, "ShiftScheduleScreen"));
  // The starting tab is fixed here; a "tab" in the query is not read.
  table.page(123, "/staff/leave-requests", "staff-leave-requests", [](const State&) {
    return screen(M::staff, "LeaveRequestsScreen", {arg("tab", 0)});
  });
  table.page(124, "/staff/commissions", "staff-commissions", screen(M::staff, "CommissionsScreen"));
  // "/me?tab=claims" becomes tab number 3 through `myHrTab`, because this screen takes a position
  // and not a name.
  table.page(125, "/me", "my-hr", [](const State& s) { return screen(M::staff, "MyHrScreen", {arg("tab", myHrTab(s))}); });
  table.page(126, "/staff/overview", "staff-overview", screen(M::staff, "HrOverviewScreen"));
  // Unlike "/me", the tab's text goes to the screen unchanged, or as none when the query lacks it.
  // Unknown names are therefore for the payroll screen to handle.
  table.page(127, "/staff/payroll", "staff-payroll", [](const State& s) {
    return screen(M::payroll, "PayrollScreen", {arg("tab", queryText(s, "tab"))});
  });
  // A bad run identifier opens payroll with no tab chosen.
  table.page(128, "/staff/payroll/runs/:id", "staff-pay-run",
             detail(M::payroll, "PayRunDetailScreen", "payRunId", payroll(std::nullopt)));
  // A bad payslip identifier opens payroll on its "payslips" tab, the list the reader most likely
  // came from.
  table.page(129, "/staff/payroll/payslips/:id", "staff-payslip",
             detail(M::payroll, "PayslipDetailScreen", "payslipId", payroll("payslips")));
  // This pattern would match any single word after "/staff/", such as "list" or "payroll". Its
  // number, 232, places it behind the fixed staff pages numbered 117 to 127; a new page of that
  // shape needs a number below 232.
  table.page(232, "/staff/:id", "staff-detail", detail(M::staff, "StaffDetailScreen", "staffId", staffList));
}

void addPromotions(RouteTable& table) {
  // Shown for its own path and, by copy, for a detail or edit path without a usable identifier.
  auto promotions = screen(M::promotions, screenName<PromotionsListScreen>());
  table.page(138, "/discounts/dashboard", "discounts-dashboard", screen(M::promotions, screenName<DiscountsDashboardScreen>()));
  table.page(139, "/discounts/promotions", "promotions-list", promotions);
  // The create, detail and edit routes all name the record "ruleId". None means a new promotion,
  // and number 140 keeps "create" ahead of the ":id" route 238.
  table.page(140, "/discounts/promotions/create", "promotion-create",
             newRecordForm(M::promotions, screenName<CreatePromotionScreen>(), "ruleId"));
  table.page(141, "/discounts/loyalty-tiers", "loyalty-tiers", screen(M::promotions, screenName<LoyaltyTiersScreen>()));
  table.page(238, "/discounts/promotions/:id", "promotion-detail",
             detail(M::promotions, screenName<PromotionDetailScreen>(), "ruleId", promotions));
  table.page(239, "/discounts/promotions/:id/edit", "promotion-edit",
             detail(M::promotions, screenName<CreatePromotionScreen>(), "ruleId", promotions));
}

// The first entry goes through `add` because `page` takes no child routes. Its child has a path
// relative to the parent, so "announcements" answers "/notifications/all/announcements", and it
// carries no name of its own.
void addNotificationsAndWorkflows(RouteTable& table) {
  // The announcements stack on the notifications list: back from them returns to the list.
  table.add(142, Route{.path = "/notifications/all",
                       .name = "notifications",
                       .builder = table.builderFor("notifications", [](const State&) {
                         return screen(M::accessControl, "NotificationsListScreen");
                       }),
                       .routes = {Route{.path = "announcements",
                                        .builder = table.builderFor("/notifications/all/announcements", [](const State&) {
                                          // The platform module's activity screen is reused inside
                                          // the business shell; the "mode" argument selects what
                                          // it shows.
                                          return screen(M::platform, "PlatformActivityScreen",
                                                        {arg("mode", "businessAnnouncements")});
                                        })}}});
  table.page(143, "/notifications/preferences", "notification-preferences",
             screen(M::accessControl, "NotificationPreferencesScreen"));
  table.page(144, "/notifications/low-stock", "notification-low-stock", screen(M::accessControl, "LowStockAlertsScreen"));
  table.page(145, "/workflows", "workflows", screen(M::workflows, "WorkflowsScreen"));
  table.page(146, "/workflows/audit", "workflow-audit", screen(M::workflows, "WorkflowAuditScreen"));
  // The identifier is handed over as the path gives it, without `pathNumber` and without a
  // fallback page, so "/workflows/abc" still asks for the detail screen. Number 147 leaves
  // "/workflows/audit" (146) to be matched first.
  table.page(147, "/workflows/:id", "workflow-detail", [](const State& s) {
    return screen(M::workflows, "WorkflowDetailScreen", {arg("workflowId", s.param("id"))});
  });
}

}  // namespace

// The table is shared with the other areas of the business shell, and `take()` fails on a number
// used twice. A gap in the numbers here does not show that a number is free, so look through the
// other areas before choosing one. The order of these calls does not matter.
void addBackOfficeRoutes(RouteTable& table) {
  addReports(table);
  addServices(table);
  addSystem(table);
  addInventory(table);
  addPurchasing(table);
  addFinance(table);
  addStaff(table);
  addPromotions(table);
  addNotificationsAndWorkflows(table);
}

}  // namespace pos_routes
