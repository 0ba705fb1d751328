#pragma once
// The purchasing lists' export: the server renders the list (purchase orders, goods received, or one
// supplier's orders) as a workbook or a PDF, named by kind and period, saved through the save dialog; and
// the menu that offers the two formats. Exporting needs the server.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

enum class PurchasesExportKind { orders, receipts, supplier };

// "orders", "receipts", "supplier".
std::string purchasesExportKindName(PurchasesExportKind kind);
// "PurchasesExportKind.orders".
std::string toString(PurchasesExportKind kind);

struct PurchasesExportRequest {
  PurchasesExportKind kind = PurchasesExportKind::orders;
  std::string format = "xlsx";  // or "pdf"
  std::optional<Timestamp> startDate = std::nullopt;
  std::optional<Timestamp> endDate = std::nullopt;
  std::optional<std::int64_t> supplierId = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  std::string supplierName = {};
  std::optional<std::int64_t> warehouseId = std::nullopt;
};

// "purchase_orders_20310301_20310331.xlsx", "goods_received_all.pdf", "Acme_Sons_Ltd_purchases_all.xlsx":
// the dates in local time, "all" unless both are given.
std::string purchasesExportFileName(const PurchasesExportRequest& request);

// Reports its outcome itself ("Exported", or the failure) while `alive`; a cancelled save is silent.
async::Task<void> exportPurchases(ui::BuildContext& context, async::LifetimeToken alive, std::shared_ptr<PurchasesRepository> store,
                                  PurchasesExportRequest request);

// The "Export" menu: "Excel" ("xlsx") and "PDF" ("pdf"); a spinner and no menu while busy.
struct ExportMenuButtonProps {
  std::function<void(std::string)> onExport = {};
  bool busy = false;
  bool labelled = false;
};

class ExportMenuButton final : public ui::StatefulViewOf<ExportMenuButtonProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> open();
};
