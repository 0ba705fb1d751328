/*
 * Looks a path up in a fixed table and turns a refused action into that row's fallback page. Both
 * the pattern and the path are cut at the slashes and compared piece by piece. The overloads for a
 * user and for a container only supply a different permission question; the one taking a function
 * makes the decision, so a change there reaches all three.
 */
#include "app/routes/guards/action_route_guard.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "screens/shared/can.hpp"

namespace {

// The size must equal the number of rows, since a surplus row would have an empty pattern, which
// matches an empty path. A literal row must stand before one whose parameter also accepts its
// segment: a new /products/categories/edit would have to precede /products/:id/edit.
constexpr std::array<ActionRoute, 30> routes{{
    {"/products/create", AppAction::productCreate, "/products/list"},
    {"/products/:id/edit", AppAction::productEdit, "/products/list"},
    {"/products/bulk-import", AppAction::productImport, "/products/list"},
    {"/products/:id/stock-adjustment", AppAction::stockAdjust, "/products/list"},
    {"/products/categories/create", AppAction::categoryManage, "/products/list"},
    {"/products/categories/:id/edit", AppAction::categoryManage, "/products/list"},
    {"/products/units/create", AppAction::unitManage, "/products/list"},
    {"/products/units/:id/edit", AppAction::unitManage, "/products/list"},
    {"/products/variants/create", AppAction::variantManage, "/products/list"},
    {"/products/variants/:id/edit", AppAction::variantManage, "/products/list"},
    {"/customers/create", AppAction::customerCreate, "/customers/list"},
    {"/customers/:id/edit", AppAction::customerEdit, "/customers/list"},
    {"/customers/import", AppAction::customerImport, "/customers/list"},
    {"/warehouse/warehouses/create", AppAction::warehouseManage, "/warehouse/warehouses"},
    {"/warehouse/warehouses/:id/edit", AppAction::warehouseManage, "/warehouse/warehouses"},
    {"/purchases/suppliers/create", AppAction::supplierManage, "/purchases/suppliers"},
    {"/purchases/suppliers/:id/edit", AppAction::supplierManage, "/purchases/suppliers"},
    {"/purchases/suppliers/import", AppAction::supplierImport, "/purchases/suppliers"},
    {"/purchases/orders/create", AppAction::purchaseOrderCreate, "/purchases/orders"},
    {"/purchases/orders/:id/edit", AppAction::purchaseOrderEdit, "/purchases/orders"},
    {"/purchases/receipts/create", AppAction::goodsReceiptCreate, "/purchases/receipts"},
    {"/purchases/receipts/:id/edit", AppAction::goodsReceiptEdit, "/purchases/receipts"},
    {"/purchases/invoices/create", AppAction::supplierInvoiceCreate, "/purchases/invoices"},
    {"/purchases/payments/create", AppAction::purchasePaymentCreate, "/purchases/payments"},
    {"/purchases/rfqs/create", AppAction::rfqCreate, "/purchases/rfqs"},
    {"/discounts/promotions/create", AppAction::promotionManage, "/discounts/promotions"},
    {"/discounts/promotions/:id/edit", AppAction::promotionManage, "/discounts/promotions"},
    {"/staff/create", AppAction::staffCreate, "/staff/list"},
    {"/sales/operations/import-history", AppAction::historicalImport, "/sales/orders"},
    {"/expenses/import-history", AppAction::historicalImport, "/expenses"},
}};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ":" followed by one or more letters.
bool isParameter(std::string_view segment) {
  // A lone ":" or a name with a digit, such as ":id2", is not a parameter and is compared as
  // literal text.
  return segment.size() > 1 && segment.front() == ':' && std::all_of(segment.begin() + 1, segment.end(), isAsciiLetter);
}

// The pieces of a path split at every "/" ("/a/b" gives "", "a", "b").
std::vector<std::string_view> segments(std::string_view path) {
  // The pieces are views into the given path, so they must not outlive its characters.
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const auto slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      // The rest after the last slash is kept even when empty, so "/a/" gives "", "a", "" and an
      // empty path gives one empty piece.
      pieces.push_back(path.substr(start));
      return pieces;
    }
    pieces.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

}  // namespace

bool ActionRoute::matches(std::string_view path) const {
  // The root "/" is left whole, and only one slash goes: "/staff/create//" still has an extra
  // empty piece and does not match.
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto expected = segments(pattern);
  const auto actual = segments(path);
  if (expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // With /products/:id/edit, the path /products/42/edit matches because "42" is not empty, while
    // /products//edit fails on the empty piece.
    if (isParameter(expected[i]) ? actual[i].empty() : expected[i] != actual[i]) return false;
  }
  return true;
}

std::span<const ActionRoute> actionRoutes() { return routes; }

const ActionRoute* findActionRoute(std::string_view path) {
  const auto row = std::find_if(routes.begin(), routes.end(), [path](const ActionRoute& route) { return route.matches(path); });
  // The row lives in the constant table, so the pointer stays valid for the whole run.
  return row == routes.end() ? nullptr : &*row;
}

std::optional<std::string> actionRouteRedirect(std::string_view path, const std::function<bool(AppAction)>& can) {
  const ActionRoute* route = findActionRoute(path);
  // A path without a row is no refusal, and the permission question is asked only once a row has
  // matched.
  if (route == nullptr || can(route->action)) return std::nullopt;
  return std::string(route->fallback);
}

std::optional<std::string> actionRouteRedirect(std::string_view path, const User* user) {
  return actionRouteRedirect(path, [user](AppAction action) { return userCan(user, action); });
}

std::optional<std::string> actionRouteRedirect(state::Container& container, std::string_view path) {
  return actionRouteRedirect(path, [&container](AppAction action) { return container.read(canProvider(action)); });
}
