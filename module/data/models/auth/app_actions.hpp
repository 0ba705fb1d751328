#pragma once
// The actions that screens offer behind a rights test, each with the codenames that allow it.
//
// Screens name the action (`userCan(user, AppAction::productCreate)`) instead of testing codenames
// themselves, so one table decides what each button needs. A codename may carry an application label
// ("products.add_category"); matching goes through `User::hasPermission` and its aliases.

#include <span>
#include <string_view>

struct User;

enum class AppAction {
  productCreate,
  productImport,
  productEdit,
  productDelete,
  variantManage,
  variantDelete,
  categoryManage,
  categoryDelete,
  unitManage,
  unitDelete,
  stockAdjust,
  stockTransfer,
  stockTake,
  stockTakeDelete,
  warehouseManage,
  warehouseDelete,
  warehouseExport,
  customerCreate,
  customerEdit,
  customerDelete,
  customerImport,
  customerExport,
  customerBlacklist,
  loyaltyPointsAdjust,
  segmentManage,
  segmentDelete,
  groupManage,
  groupDelete,
  orderCancel,
  invoiceCreate,
  invoiceEdit,
  invoicePayment,
  invoiceVoid,
  quotationCreate,
  quotationEdit,
  depositCreate,
  exchangeCreate,
  lostSaleCreate,
  promotionManage,
  promotionDelete,
  loyaltyManage,
  loyaltyDelete,
  sessionApprove,
  sessionForceClose,
  supplierManage,
  supplierImport,
  supplierStatusChange,
  supplierDelete,
  supplierExport,
  purchaseOrderCreate,
  purchaseOrderEdit,
  goodsReceiptCreate,
  goodsReceiptEdit,
  purchasePaymentCreate,
  supplierInvoiceCreate,
  rfqCreate,
  expenseCategoryCreate,
  expenseCategoryManage,
  expenseCategoryDelete,
  staffCreate,
  payrollManage,
  payrollApprove,
  leaveManage,
  historicalImport,
};

// The codenames of which any one allows the action, in order; empty for the actions reserved to the
// business superuser.
std::span<const std::string_view> codenamesOf(AppAction action);

// False without a user; true for the business superuser; false for an action without codenames;
// otherwise whether the user holds any of its codenames.
bool userCan(const User* user, AppAction action);
