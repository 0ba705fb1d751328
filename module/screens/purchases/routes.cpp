// Purchasing: suppliers, purchase orders, goods receipts, supplier invoices and payments, requests for
// quotation.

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
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

// Adds each purchasing page with its path, its route name and what builds it. Fixed words such as
// "create" and "import" would also fit the ":id" of a detail path, so those paths are added ahead
// of the ":id" path of the same section; keep that order when adding a page.
void addPurchasingRoutes(RouteTable& table) {
  // These five list pages are held in variables because each is used more than once: as the page
  // at its own path, and again as the list handed to the detail and edit routes of that section.
  auto suppliers = screen<SuppliersListScreen>(M::suppliers);
  auto orders = screen<PurchaseOrdersScreen>(M::purchaseOrders);
  auto receipts = screen<GoodsReceiptScreen>(M::goodsReceipts);
  auto rfqs = screen<RequestForQuotationScreen>(M::quotationRequests);
  // Invoices have no module value of their own here; like the payment pages they come under
  // M::suppliers, so whatever depends on that value covers them together with the suppliers.
  auto invoices = screen<SupplierInvoicesScreen>(M::suppliers);
  table.page(85, "/purchases/dashboard", "purchases-dashboard", screen<PurchasesDashboardScreen>(M::purchaseOrders));
  table.page(86, "/purchases/suppliers", "purchases-suppliers", suppliers);
  table.page(87, "/purchases/suppliers/import", "purchases-supplier-import", screen<SupplierImportScreen>(M::suppliers));
  table.page(96, "/purchases/suppliers/create", "purchases-supplier-create",
             newRecordForm(M::suppliers, screenName<CreateSupplierScreen>(), "supplierId"));
  table.page(97, "/purchases/orders", "purchases-orders", orders);
  // The same screen serves creating and editing. Here orderId is passed empty, and the supplier
  // can be preset from the address under either spelling: "?supplier_id=7" and "?supplierId=7" are
  // both looked for.
  table.page(98, "/purchases/orders/create", "purchases-order-create", [](const State& s) {
    return screen(M::purchaseOrders, screenName<CreatePurchaseOrderScreen>(),
                  {arg("orderId", std::optional<Id>()), arg("supplierId", firstQueryNumber(s, {"supplier_id", "supplierId"}))});
  });
  table.page(99, "/purchases/receipts", "purchases-receipts", receipts);
  // As with orders, the empty receiptId means there is no receipt to edit, while the purchase
  // order being received may come from the query as "po_id" or "purchaseOrderId".
  table.page(100, "/purchases/receipts/create", "purchases-receipt-create", [](const State& s) {
    return screen(M::goodsReceipts, screenName<GoodsReceiptFormScreen>(),
                  {arg("receiptId", std::optional<Id>()),
                   arg("purchaseOrderId", firstQueryNumber(s, {"po_id", "purchaseOrderId"}))});
  });
  table.page(102, "/purchases/invoices", "purchases-invoices", invoices);
  table.page(103, "/purchases/payments", "purchases-payments", screen<PurchasePaymentsScreen>(M::suppliers));
  // The invoice is looked for under two spellings, the receipt only under "receipt_id"; a link
  // that writes "receiptId" is not picked up by this route.
  table.page(104, "/purchases/payments/create", "purchases-payment-create", [](const State& s) {
    return screen(M::suppliers, screenName<RecordPaymentScreen>(),
                  {arg("invoiceId", firstQueryNumber(s, {"invoice_id", "invoiceId"})),
                   arg("receiptId", queryNumber(s, "receipt_id"))});
  });
  table.page(105, "/purchases/rfqs", "purchases-rfqs", rfqs);
  table.page(106, "/purchases/rfqs/create", "purchases-rfq-create",
             screen<CreateRequestForQuotationScreen>(M::quotationRequests));
  table.page(245, "/purchases/suppliers/:id", "purchases-supplier-detail",
             detail(M::suppliers, screenName<SupplierDetailScreen>(), "supplierId", suppliers));
  // Editing opens the form that the create path uses. Both routes name the argument "supplierId",
  // so renaming it means changing both along with the screen that reads it.
  table.page(246, "/purchases/suppliers/:id/edit", "purchases-supplier-edit",
             detail(M::suppliers, screenName<CreateSupplierScreen>(), "supplierId", suppliers));
  table.page(247, "/purchases/orders/:id", "purchases-order-detail",
             detail(M::purchaseOrders, screenName<PurchaseOrderDetailScreen>(), "orderId", orders));
  // The order id comes from the path, and supplierId is passed empty, so the form gets the same
  // two arguments as on the create path and a "supplier_id" in the query is not read here.
  table.page(248, "/purchases/orders/:id/edit", "purchases-order-edit",
             detail(M::purchaseOrders, screenName<CreatePurchaseOrderScreen>(), "orderId", orders,
                    {arg("supplierId", std::optional<Id>())}));
  table.page(249, "/purchases/receipts/:id/edit", "purchases-receipt-edit",
             detail(M::goodsReceipts, screenName<GoodsReceiptFormScreen>(), "receiptId", receipts,
                    {arg("purchaseOrderId", std::optional<Id>())}));
  table.page(250, "/purchases/rfqs/:id/compare", "purchases-rfq-compare",
             detail(M::quotationRequests, screenName<RfqQuoteComparisonScreen>(), "rfqId", rfqs));
  // Quotations have no list page in this table, so the requests list is handed over in its place,
  // under the same module as the requests.
  table.page(251, "/purchases/quotations/:id", "purchases-supplier-quotation-detail",
             detail(M::quotationRequests, screenName<SupplierQuotationDetailScreen>(), "quotationId", rfqs));
  table.page(252, "/purchases/rfqs/:id", "purchases-rfq-detail",
             detail(M::quotationRequests, screenName<RequestForQuotationDetailScreen>(), "rfqId", rfqs));
  table.page(253, "/purchases/receipts/:id", "purchases-receipt-detail",
             detail(M::goodsReceipts, screenName<GoodsReceiptDetailScreen>(), "receiptId", receipts));
  // Added just before the ":id" path of invoices, which "create" would also fit. Both presets are
  // read under one spelling each, with underscores.
  table.page(254, "/purchases/invoices/create", "purchases-invoice-create", [](const State& s) {
    return screen(M::suppliers, screenName<SupplierInvoiceFormScreen>(),
                  {arg("purchaseOrderId", queryNumber(s, "purchase_order_id")),
                   arg("goodsReceiptId", queryNumber(s, "goods_receipt_id"))});
  });
  table.page(255, "/purchases/invoices/:id", "purchases-invoice-detail",
             detail(M::suppliers, screenName<SupplierInvoiceDetailScreen>(), "invoiceId", invoices));
}

// Constructing this constant at program start hands addPurchasingRoutes over for the business
// shell; nothing in this namespace calls the function directly, so without the constant the
// purchasing pages would not be added.
const RouteRegistration kPurchasingRoutes{RouteShell::business, addPurchasingRoutes};

}  // namespace

}  // namespace pos_routes
