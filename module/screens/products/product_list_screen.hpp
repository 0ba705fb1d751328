#pragma once
// The back office's product catalogue: a grid of cards or a list of rows over the shared product list
// (`productsProvider`), paged as the user scrolls, searched and filtered, with the warehouse row and the
// figures bar; the start of opening, creating, editing, duplicating, deleting and importing products, of
// the category, unit and price-list pages, and of opening a product by scanning its code.
//
// The list's filters live in the list's state: the catalogue clears them when it opens, so it always
// starts unfiltered, and the till's list (`posProductsProvider`) is never touched.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/widgets/list_end.hpp"
#include "data/models/catalogue/product.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/scroll.hpp"

class ProductListScreen final : public ui::ConsumerStatefulView {
 public:
  static constexpr async::Duration kBarcodeFlashTime = std::chrono::seconds(2);

  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;
  void dispose() override;

 private:
  struct Rights {
    bool create = false;
    bool import = false;
    bool edit = false;
    bool remove = false;
    bool administrator = false;
    bool mraEis = false;  // the business's MRA EIS integration is on
  };

  ui::Node header(ui::BuildContext& context, const Rights& rights, bool compact);
  ui::Node body(ui::BuildContext& context, const Rights& rights, bool compact, bool desktop);
  ui::Node emptyState(ui::BuildContext& context, bool filtered, const std::optional<std::string>& error);
  ui::Node barcodeFlash() const;

  async::Task<void> refreshCatalog();
  async::Task<void> goToCreate();
  async::Task<void> goToImport();
  // Opens the page; when it closes with true and the catalogue is still shown, page 1 reloads.
  async::Task<void> openAndRefreshOnTrue(std::string location);
  async::Task<void> goToEdit(Product product);
  void openProduct(const Product& product);
  void openRoute(const std::string& location);
  async::Task<void> confirmDelete(Product product);
  async::Task<void> confirmPermanentDelete(Product product);
  async::Task<void> duplicate(Product product);
  // Tells why the last product write failed; after an unknown outcome the list is read again.
  void showWriteFailure(const char* fallback);
  async::Task<void> openCameraScanner();
  // The administrator's upload of the opening inventory to MRA EIS; a second start while one runs is ignored.
  async::Task<void> uploadMraEisInitialInventory();
  async::Task<void> onBarcodeDetected(std::string code);
  void showBarcodeFlash(std::string text, bool error);
  void onScroll();

  ui::TextController search_;
  ui::ScrollController scroll_;
  NextPageOnScroll nextPage_{scroll_, [this] { onScroll(); }};
  bool showFilters_ = false;
  std::string viewMode_ = "grid";
  std::optional<std::string> barcodeFlash_;
  bool barcodeFlashIsError_ = false;
  async::ScopedTimer barcodeFlashTimer_;
  std::set<std::int64_t> busy_;  // products with a write under way
  bool mraEisFlowRunning_ = false;  // from the first tap until the flow has ended
  bool isUploadingMraEis_ = false;  // from the confirmation until the answer is shown
  async::Subscription barcodes_;
  ServerReturnReload serverReturn_;
};
