/*
 * Decides whether a user may take an action that a screen offers. A constant table pairs each
 * action with up to three codenames, and a compile-time check holds its rows in enumeration order,
 * so codenamesOf can use the action's value as an index. userCan lets a superuser through first
 * and then asks the user about each codename until one is held. An action whose row is empty is
 * thereby left to superusers. The table never changes while the program runs, so callers share it
 * without copying.
 */
#include "data/models/auth/app_actions.hpp"

#include <array>

#include "data/models/auth/user.hpp"

namespace {

// The length of the longest row. A row with a fourth codename does not compile until this is
// raised.
constexpr std::size_t maxCodenames = 3;

// One action with its codenames, packed from the front. An empty place ends the list, so a gap in
// the middle would hide the codenames behind it.
struct ActionRights {
  AppAction action;
  std::array<std::string_view, maxCodenames> codenames;  // the unused places stay empty

  // Gives the number of filled places: 1 for {"delete_product"}, 0 for {} and 3 for a full row.
  // The bound is tested before the element is read, which keeps a full row from running past the
  // array.
  constexpr std::size_t count() const {
    std::size_t n = 0;
    while (n < codenames.size() && !codenames[n].empty()) ++n;
    return n;
  }
};

// One row per member, in the enumeration's order (checked below).
constexpr std::array actionRights{
    ActionRights{AppAction::productCreate, {"add_product", "create_product"}},
    ActionRights{AppAction::productImport, {"import_product", "add_product", "create_product"}},
    ActionRights{AppAction::productEdit, {"change_product", "edit_product"}},
    ActionRights{AppAction::productDelete, {"delete_product"}},
    ActionRights{AppAction::variantManage, {"products.add_productvariant", "products.change_productvariant"}},
    ActionRights{AppAction::variantDelete, {"products.delete_productvariant"}},
    ActionRights{AppAction::categoryManage, {"products.add_category", "products.change_category"}},
    ActionRights{AppAction::categoryDelete, {"products.delete_category"}},
    ActionRights{AppAction::unitManage, {"products.add_unitofmeasurement", "products.change_unitofmeasurement"}},
    ActionRights{AppAction::unitDelete, {"products.delete_unitofmeasurement"}},
    ActionRights{AppAction::stockAdjust, {"manage_stock", "warehouse.add_stockadjustment"}},
    ActionRights{AppAction::stockTransfer, {"manage_stock", "warehouse.add_stocktransfer"}},
    ActionRights{AppAction::stockTake, {"manage_stock", "warehouse.add_stocktake"}},
    ActionRights{AppAction::stockTakeDelete, {"warehouse.delete_stocktake"}},
    ActionRights{AppAction::warehouseManage, {"warehouse.add_warehouse", "warehouse.change_warehouse"}},
    ActionRights{AppAction::warehouseDelete, {"warehouse.delete_warehouse"}},
    ActionRights{AppAction::warehouseExport, {"export_product", "manage_stock", "view_reports"}},
    ActionRights{AppAction::customerCreate, {"add_customer", "create_customer"}},
    ActionRights{AppAction::customerEdit, {"change_customer", "edit_customer"}},
    ActionRights{AppAction::customerDelete, {"delete_customer"}},
    ActionRights{AppAction::customerImport, {"import_customer"}},
    ActionRights{AppAction::customerExport, {"export_customer", "export_reports"}},
    ActionRights{AppAction::customerBlacklist, {"blacklist_customer"}},
    ActionRights{AppAction::loyaltyPointsAdjust, {"discounts.change_loyaltytier", "discounts.add_loyaltytier"}},
    ActionRights{AppAction::segmentManage,
                 {"customers.add_customersegmentation", "customers.change_customersegmentation"}},
    ActionRights{AppAction::segmentDelete, {"customers.delete_customersegmentation"}},
    ActionRights{AppAction::groupManage, {"customers.add_customergroup", "customers.change_customergroup"}},
    ActionRights{AppAction::groupDelete, {"customers.delete_customergroup"}},
    ActionRights{AppAction::orderCancel, {"orders.change_order", "void_order", "edit_order"}},
    ActionRights{AppAction::invoiceCreate, {"orders.add_invoice"}},
    ActionRights{AppAction::invoiceEdit, {"orders.change_invoice"}},
    ActionRights{AppAction::invoicePayment, {"payments.add_payment"}},
    ActionRights{AppAction::invoiceVoid, {}},
    ActionRights{AppAction::quotationCreate, {"orders.add_salesquotation"}},
    ActionRights{AppAction::quotationEdit, {"orders.change_salesquotation"}},
    ActionRights{AppAction::depositCreate, {"orders.add_customerdeposit"}},
    ActionRights{AppAction::exchangeCreate, {"orders.add_salesexchange"}},
    ActionRights{AppAction::lostSaleCreate, {"orders.add_lostsale"}},
    ActionRights{AppAction::promotionManage, {"discounts.add_promotion", "discounts.change_promotion"}},
    ActionRights{AppAction::promotionDelete, {"discounts.delete_promotion"}},
    ActionRights{AppAction::loyaltyManage, {"discounts.add_loyaltytier", "discounts.change_loyaltytier"}},
    ActionRights{AppAction::loyaltyDelete, {"discounts.delete_loyaltytier"}},
    ActionRights{AppAction::sessionApprove, {"approve_session", "manage_settings"}},
    ActionRights{AppAction::sessionForceClose, {"approve_session", "manage_settings"}},
    ActionRights{AppAction::supplierManage, {"purchases.add_supplier", "purchases.change_supplier"}},
    ActionRights{AppAction::supplierImport, {"purchases.add_supplier"}},
    ActionRights{AppAction::supplierStatusChange, {"purchases.change_supplier"}},
    ActionRights{AppAction::supplierDelete, {"purchases.delete_supplier"}},
    ActionRights{AppAction::supplierExport, {"purchases.view_supplier", "export_reports"}},
    ActionRights{AppAction::purchaseOrderCreate, {"purchases.add_purchaseorder"}},
    ActionRights{AppAction::purchaseOrderEdit, {"purchases.change_purchaseorder"}},
    ActionRights{AppAction::goodsReceiptCreate, {"purchases.add_goodsreceipt"}},
    ActionRights{AppAction::goodsReceiptEdit, {"purchases.change_goodsreceipt"}},
    ActionRights{AppAction::purchasePaymentCreate, {"purchases.add_purchasepayment"}},
    ActionRights{AppAction::supplierInvoiceCreate, {"purchases.add_supplierinvoice"}},
    ActionRights{AppAction::rfqCreate, {"purchases.add_requestforquotation"}},
    ActionRights{AppAction::expenseCategoryCreate, {"expenses.add_expensecategory", "add_expensecategory"}},
    ActionRights{AppAction::expenseCategoryManage, {"expenses.change_expensecategory", "change_expensecategory"}},
    ActionRights{AppAction::expenseCategoryDelete, {"expenses.delete_expensecategory", "delete_expensecategory"}},
    ActionRights{AppAction::staffCreate, {"staff.add_staffprofile", "manage_staff"}},
    ActionRights{AppAction::payrollManage, {"staff.change_payrollperiod", "manage_staff"}},
    ActionRights{AppAction::payrollApprove,
                 {"staff.approve_payrollperiod", "staff.change_payrollperiod", "manage_staff"}},
    ActionRights{AppAction::leaveManage, {"staff.change_leaverequest", "manage_staff"}},
    ActionRights{AppAction::historicalImport, {}},
};

// Compares each row's action with its position. productImport has the value 1, for example, so its
// row must stand at index 1; a swapped, repeated or skipped row breaks the match.
constexpr bool rowsFollowTheEnumeration() {
  for (std::size_t i = 0; i < actionRights.size(); ++i) {
    if (static_cast<std::size_t>(actionRights[i].action) != i) return false;
  }
  // The loop alone would accept a table that lacks its last rows, so the size is compared as well.
  // This relies on historicalImport being the last member: one added behind it must take its place
  // here, or its missing row would go unnoticed.
  return static_cast<std::size_t>(AppAction::historicalImport) + 1 == actionRights.size();
}
// A mismatch stops the build. Without this guarantee codenamesOf could return the codenames of a
// different action.
static_assert(rowsFollowTheEnumeration(), "every AppAction has its row, in order");

}  // namespace

// The span points into the constant table, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const std::string_view> codenamesOf(AppAction action) {
  const auto index = static_cast<std::size_t>(action);
  // A number cast to AppAction from outside the enumeration yields an empty span, which userCan
  // treats like an action reserved to superusers. A negative value becomes a very large index and
  // is caught here too.
  if (index >= actionRights.size()) return {};
  const auto& row = actionRights[index];
  // Covers the filled places only, so the empty padding is never handed to hasPermission as a
  // codename.
  return {row.codenames.data(), row.count()};
}

bool userCan(const User* user, AppAction action) {
  if (user == nullptr) return false;
  // Presence is tested before the flag is read. This step must come before the codenames, because
  // invoiceVoid and historicalImport have empty rows and nothing further down could allow them.
  if (user->tenantPermissions && user->tenantPermissions->isSuperuser) return true;
  const auto codenames = codenamesOf(action);
  // One codename is enough. A user whose only match is "create_product" passes productImport on
  // the third try, after "import_product" and "add_product" have failed.
  for (const std::string_view codename : codenames) {
    if (user->hasPermission(codename)) return true;
  }
  // Reached when no codename is held, and at once when the row is empty.
  return false;
}
