// The sales: the dashboard, orders, invoices, quotations and customer credit.

#include "screens/orders/invoice_detail_screen.hpp"
#include "screens/orders/invoices_list.hpp"
#include "screens/orders/order_detail_screen.hpp"
#include "screens/orders/quote_detail_screen.hpp"
#include "screens/orders/sales_dashboard.hpp"
#include "screens/orders/sales_list.hpp"
#include "screens/sales_operations/sales_operations_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

void addSalesRoutes(RouteTable& table) {
  const auto salesList = [](std::optional<std::string> view) -> Describe {
    return [view](const State&) { return screen<SalesList>(M::orders, {arg("view", view)}); };
  };
  auto allOrders = salesList(std::nullopt);
  auto invoices = [](std::optional<std::string> status) {
    return screen<InvoicesList>(M::orders, {arg("status", std::move(status))});
  };
  table.redirect(30, "/orders", "orders", "/sales/orders");
  table.page(31, "/sales/dashboard", "sales", screen<SalesScreen>(M::orders));
  table.page(32, "/sales/orders", "sales-orders", allOrders);
  table.page(33, "/sales/orders/:id", "sales-order-detail", [allOrders](const State& s) {
    const auto id = pathNumber(s, "id");
    if (!id) return allOrders(s);
    return screen<OrderDetailScreen>(M::orders, {arg("orderId", *id), arg("order", extraRecord<Order>(s))});
  });
  table.page(34, "/sales/invoices", "sales-invoices", [invoices](const State& s) { return invoices(queryText(s, "status")); });
  table.page(35, "/sales/invoices/:id", "sales-invoice-detail",
             detail(M::orders, screenName<InvoiceDetailScreen>(), "invoiceId", invoices(std::nullopt)));
  // A quotation whose identifier does not read shows the sales operations.
  table.page(36, "/sales/quotations/:id", "sales-quotation-detail",
             detail(M::orders, screenName<QuoteDetailScreen>(), "quotationId", screen<SalesOperationsScreen>(M::salesOperations)));
  table.page(37, "/sales/online-orders", "sales-online-orders", salesList("online"));
  table.page(40, "/sales/customer-credit", "sales-customer-credit", [invoices](const State&) { return invoices("unpaid"); });
  table.redirect(43, "/sales/reports", "sales-reports", "/reports/sales");
}

const RouteRegistration kSalesRoutes{RouteShell::business, addSalesRoutes};

}  // namespace

}  // namespace pos_routes
