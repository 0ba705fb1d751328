#pragma once
// The business's suppliers at "/purchases/suppliers": a search (applied 350 ms after the last keystroke)
// and status, type and preferred filters handed to the suppliers' holder, which reloads; sorting and rows
// per page over the rows held; a table from 800 px wide, cards below; per row view, edit, activate,
// deactivate and permanent deletion, each confirmed first and offered only to a user with the right; and
// an export of every matching supplier to a workbook built on a worker.

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

enum class SupplierSortColumn { code, name, contact, email, phone, type, status, outstanding };
enum class SupplierRowAction { view, edit, deactivate, activate, permanentDelete };

// A sorted copy: texts by character codes (upper case before lower case), type and status by wire value,
// the balance as a number; descending negates the comparison.
std::vector<SupplierListItem> sortSuppliers(std::vector<SupplierListItem> rows, SupplierSortColumn column, bool ascending);

// "Manufacturer", "Distributor", "Wholesaler", "Importer", "Local"; another value unchanged.
std::string supplierTypeText(const std::string& wire);
// The server's status label, else the label of the wire value.
std::string supplierStatusText(const SupplierListItem& row);

// The list's filters as the screen holds them ("all" for no status or type).
struct SupplierListFilters {
  std::string search = {};
  std::string status = "all";
  std::string type = "all";
  bool preferredOnly = false;

  bool any() const { return !search.empty() || status != "all" || type != "all" || preferredOnly; }
  // One page of the suppliers matching the filters: the search trimmed (none when blank), no status or
  // type for "all", preferred true or none (never false).
  SuppliersQuery query(int page, int pageSize) const;
};

// Every supplier matching the filters, read a page of 1000 at a time until a page comes back short.
async::Task<std::vector<SupplierListItem>> readEverySupplier(std::shared_ptr<PurchasesRepository> store, SupplierListFilters filters);

// The workbook of the export: one sheet "Suppliers", a header row and a row per supplier; texts that
// begin with "=", "+", "-" or "@" stay text. None when it cannot be written.
std::optional<std::string> encodeSuppliersWorkbook(const std::vector<SupplierListItem>& rows, const std::string& currency);

// "suppliers_" + yyyyMMddHHmmss + ".xlsx".
std::string suppliersExportFileName(const std::tm& localTime);

class SuppliersListScreen final : public ui::ConsumerStatefulView {
 public:
  static constexpr std::chrono::milliseconds kSearchPause{350};

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> applyFilters();
  async::Task<void> clearFilters();
  async::Task<void> refreshData();
  async::Task<void> exportSuppliers();
  // Deactivation, activation or permanent deletion, asked first; a second press for the same supplier
  // while the first runs is ignored.
  async::Task<void> runRowAction(SupplierListItem row, SupplierRowAction action);
  void sortBy(SupplierSortColumn column);
  void setPageSize(int size);
  void setPage(int page);
  async::Task<void> loadMore(int nextPage);

 private:
  async::Task<void> pickPageSize();
  void searchChanged();
  void open(const std::string& location);
  ui::Node filterBar(ui::BuildContext& context, bool wide);
  ui::Node chips(ui::BuildContext& context);
  ui::Node content(ui::BuildContext& context);
  ui::Node table(ui::BuildContext& context, const std::vector<SupplierListItem>& rows);
  ui::Node cards(ui::BuildContext& context, const std::vector<SupplierListItem>& rows);
  ui::Node rowMenu(const SupplierListItem& row);
  ui::Node emptyState(ui::BuildContext& context);

  ui::TextController search_;
  int searchListener_ = -1;
  SupplierListFilters filters_;
  int page_ = 1;
  int pageSize_ = 15;
  SupplierSortColumn sortColumn_ = SupplierSortColumn::name;
  bool ascending_ = true;
  bool exporting_ = false;
  std::set<std::int64_t> busy_;
  async::ScopedTimer debounce_;
  ServerReturnReload serverReturn_;
  bool mayChangeStatus_ = false;
  bool mayDelete_ = false;
  // The keys of the rows' activations, deactivations and deletions, one per supplier and action.
  DecisionKeys decisions_ = PurchasesRepository::decisionKeys("supplier");
};
