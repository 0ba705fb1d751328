/*
 * Turns an export request into a saved file. exportPurchases checks the connection, asks the
 * repository for the rendered bytes, names them and hands them to the save helper; a missing
 * connection and a thrown error end in the same error message. ExportMenuButton only picks the
 * format: it passes the chosen value to onExport, so starting the export and setting busy are left
 * to its owner.
 */
#include "screens/purchases/purchases_export.hpp"

#include <cstdio>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

std::string compactDay(Timestamp instant) {
  const Date day = localDayOf(instant);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

// Every run of characters other than ASCII letters and digits becomes one "_".
std::string fileSafe(const std::string& name) {
  std::string out;
  bool inRun = false;
  for (const char c : name) {
    // Plain ASCII ranges do not depend on the locale. The bytes of a non-ASCII letter all fail the
    // test, so they join the surrounding run: "Acme & Sons" gives "Acme_Sons".
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain) {
      out.push_back(c);
      inRun = false;
    } else if (!inRun) {
      out.push_back('_');
      inRun = true;
    }
  }
  return out;
}

}  // namespace

std::string purchasesExportKindName(PurchasesExportKind kind) {
  switch (kind) {
    case PurchasesExportKind::receipts: return "receipts";
    case PurchasesExportKind::supplier: return "supplier";
    // Leaves the switch for the shared return, which also gives a value outside the enumerators a
    // result.
    case PurchasesExportKind::orders: break;
  }
  return "orders";
}

std::string toString(PurchasesExportKind kind) { return "PurchasesExportKind." + purchasesExportKindName(kind); }

std::string purchasesExportFileName(const PurchasesExportRequest& request) {
  std::string base = "purchase_orders";
  if (request.kind == PurchasesExportKind::receipts) base = "goods_received";
  if (request.kind == PurchasesExportKind::supplier) base = fileSafe(request.supplierName) + "_purchases";
  const std::string dates =
      request.startDate && request.endDate ? compactDay(*request.startDate) + "_" + compactDay(*request.endDate) : std::string("all");
  return base + "_" + dates + "." + request.format;
}

// The request and the store are held by value because the coroutine outlives the caller's
// statement. The context is a reference, so after a wait it is used only once `alive` has been
// checked.
async::Task<void> exportPurchases(ui::BuildContext& context, async::LifetimeToken alive, std::shared_ptr<PurchasesRepository> store,
                                  PurchasesExportRequest request) {
  std::string failure;
  try {
    const bool online = co_await store->isOnline();
    // Thrown rather than reported here, so that the catch below handles it like a failed download.
    if (!online) throw std::runtime_error("Exporting needs an internet connection.");
    PurchasesExportQuery query{.kind = purchasesExportKindName(request.kind),
                               .format = request.format,
                               .supplierId = request.supplierId,
                               .warehouseId = request.warehouseId,
                               .status = request.status,
                               .startDate = request.startDate,
                               .endDate = request.endDate};
    // Only the query is moved away; the request stays whole because the file name and the choice
    // of save helper still need it.
    std::string bytes = co_await store->exportPurchases(std::move(query));
    std::string fileName = purchasesExportFileName(request);
    std::optional<std::string> saved;
    if (request.format == "pdf") {
      saved = co_await FileSaveHelper::savePdf(std::move(bytes), std::move(fileName));
    } else {
      saved = co_await FileSaveHelper::saveExcel(std::move(bytes), std::move(fileName));
    }
    // An empty result means that no file was saved, which is not a failure and shows nothing.
    if (saved && alive.alive()) AppSnackBar::showSuccess(context, "Exported");
    co_return;
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // Reached only from the catch, as the successful path has already returned.
  if (alive.alive()) AppSnackBar::showError(context, failure);
}

Node ExportMenuButton::build(BuildContext& context) {
  const auto& p = props();
  const Theme& theme = context.theme();
  Node face = p.busy ? Node(CircularProgress{.size = 18, .strokeWidth = 2}) : Node(Icon{.name = "download", .size = 20, .color = theme.colors.onSurface});
  const auto press = [this] {
    // Busy is read again at the tap, since an export may have started after this handler was
    // built.
    if (!props().busy) ui::spawnFor(*this, open(), "export menu");
  };
  if (p.labelled) {
    return Button{.key = "export-menu", .label = "Export", .icon = p.busy ? std::string() : std::string("download"),
                  .variant = ButtonVariant::tonal, .onPressed = press, .enabled = !p.busy, .loading = p.busy, .tooltip = "Export"};
  }
  return Tappable{.key = "export-menu", .onTap = press, .label = "Export", .tooltip = "Export", .enabled = !p.busy,
                  .child = Box{.padding = EdgeInsets::all(8), .child = face}};
}

async::Task<void> ExportMenuButton::open() {
  const auto alive = lifetime();
  MenuOptions menu{.anchor = anchorOf(context()), .alignEnd = true, .minWidth = 260};
  // The entry values become PurchasesExportRequest::format and then the file extension, so they
  // must stay "xlsx" and "pdf".
  menu.entries.push_back({.value = "xlsx", .label = "Excel - Every item, for working with the figures", .icon = "table_chart"});
  menu.entries.push_back({.value = "pdf", .label = "PDF - To print or send", .icon = "picture_as_pdf"});
  const auto chosen = co_await showMenu(context(), menu);
  if (!alive.alive() || !chosen) co_return;
  // The props are read after the menu closes, so the callback is the current one and not the one
  // from when it opened.
  if (props().onExport) props().onExport(*chosen);
}
