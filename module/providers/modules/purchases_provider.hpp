#pragma once
// The purchasing module's entries into the state container: the one purchasing store of the program, the
// five list holders of the purchasing screens (one per business), and the details, sub-lists and figures
// the screens watch. Everything but the store is built anew when the tenant epoch moves (a business
// switch, a sign-out); the store reads nothing and lives as long as the program.
//
//   const auto& orders = ref.watch(purchaseOrdersProvider);
//   const auto& order = ref.watch(purchaseOrderDetailProvider(id));

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/utils/json.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "providers/modules/purchases_lists.hpp"
#include "state/provider.hpp"

// Defined in purchases_provider.cpp, so that each file including this header carries no start-up code for it.
extern const state::Provider<std::shared_ptr<PurchasesRepository>> purchasesRepositoryProvider;

// The list holders; each starts its first load when built. A goods receipt saved through
// `goodsReceiptsProvider` refreshes the low-stock lists.
extern const state::StateNotifierProvider<SuppliersNotifier> suppliersProvider;
extern const state::StateNotifierProvider<PurchaseOrdersNotifier> purchaseOrdersProvider;
extern const state::StateNotifierProvider<GoodsReceiptsNotifier> goodsReceiptsProvider;
extern const state::StateNotifierProvider<SupplierInvoicesNotifier> supplierInvoicesProvider;
extern const state::StateNotifierProvider<PurchasePaymentsNotifier> purchasePaymentsProvider;

// Reads of the business's records, loaded on first watch and kept until invalidated or the business changes.
// Every supplier up to 1000 (page 1, no filters).
extern const state::FutureProvider<std::vector<SupplierListItem>> allSuppliersProvider;
extern const state::FutureProviderFamily<std::optional<Supplier>, std::int64_t> supplierDetailProvider;
// The supplier's catalogue links (the first 200).
extern const state::FutureProviderFamily<std::vector<SupplierProduct>, std::int64_t> supplierProductsProvider;
// Every order of the supplier, fresh from the server when online.
extern const state::FutureProviderFamily<std::vector<PurchaseOrder>, std::int64_t> supplierPurchaseOrdersProvider;
// Every receipt of the supplier, fresh from the server when online.
extern const state::FutureProviderFamily<std::vector<GoodsReceipt>, std::int64_t> supplierGoodsReceiptsProvider;
extern const state::FutureProviderFamily<nlohmann::ordered_json, std::int64_t> supplierPerformanceProvider;
extern const state::FutureProviderFamily<std::optional<PurchaseOrder>, std::int64_t> purchaseOrderDetailProvider;
// An order's receipts and invoices (the first 200 of each).
extern const state::FutureProviderFamily<std::vector<GoodsReceipt>, std::int64_t> purchaseOrderReceiptsProvider;
extern const state::FutureProviderFamily<std::vector<SupplierInvoice>, std::int64_t> purchaseOrderInvoicesProvider;
extern const state::FutureProviderFamily<std::optional<GoodsReceipt>, std::int64_t> goodsReceiptDetailProvider;
extern const state::FutureProviderFamily<std::optional<SupplierInvoice>, std::int64_t> supplierInvoiceDetailProvider;
// An invoice's payments (the first 200).
extern const state::FutureProviderFamily<std::vector<PurchasePayment>, std::int64_t> invoicePaymentsProvider;
// The dashboard's figures; also loaded again once per burst of change notices of orders, suppliers,
// receipts, payments and invoices.
extern const state::FutureProvider<nlohmann::ordered_json> purchasesDashboardProvider;
// The newest 50 supplier quotations and purchase requisitions.
extern const state::FutureProvider<std::vector<SupplierQuotation>> supplierQuotationsProvider;
extern const state::FutureProvider<std::vector<PurchaseRequisition>> purchaseRequisitionsProvider;
// A supplier's bills (page 1, 200 a page).
extern const state::FutureProviderFamily<std::vector<SupplierInvoice>, std::int64_t> supplierInvoicesBySupplierProvider;
extern const state::FutureProviderFamily<std::optional<RequestForQuotation>, std::int64_t> requestForQuotationDetailProvider;
// The quotations of a request, found offline by the request's number (so it follows the request's detail).
extern const state::FutureProviderFamily<std::vector<SupplierQuotation>, std::int64_t> rfqQuotationsProvider;
// The signed-in supplier's invitations, every page.
extern const state::FutureProvider<std::vector<SupplierRfqInvite>> currentSupplierRfqsProvider;
