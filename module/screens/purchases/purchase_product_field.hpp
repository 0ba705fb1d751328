#pragma once
// The product field of a purchase line: a search over the editor's product list that asks the server a
// moment after the last key (one request per pause), pages further as its options list is scrolled, and
// offers "Add product" for one the catalogue lacks. The editor gives each line a new field whenever its
// product list or selection mode changes.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "ui/controls.hpp"
#include "ui/focus.hpp"
#include "ui/view.hpp"

using PurchaseProductFetch = std::function<async::Task<PurchaseProductPage>(std::string query, int page)>;

struct PurchaseProductField {
  // Of the field's parts: "<name>" the text, "<name>-add" the add button, "<name>-option-<id>" a row.
  std::string name = {};
  std::shared_ptr<const std::vector<Product>> products = {};
  // The line's product as the list holds it.
  std::optional<Product> product = {};
  std::function<void(const Product&)> onProductSelected = {};
  std::function<void()> onQuickCreate = {};
  std::string selectionMode = "low_first";
  bool productsLoaded = false;
  PurchaseProductFetch fetchPage = {};
  // The save asked the fields for their messages.
  bool showErrors = false;
};

class PurchaseProductFieldView final : public ui::StatefulViewOf<PurchaseProductField> {
 public:
  static constexpr auto kSearchDelay = std::chrono::milliseconds(280);

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  const std::vector<Product>& options() const { return options_; }
  bool hasMore() const { return hasMore_; }
  bool loading() const { return loading_; }
  async::Task<void> loadPage(bool reset);

 protected:
  void didUpdateProps(const PurchaseProductField& old) override;

 private:
  void startOver();
  void scheduleSearch(const std::string& text);
  void choose(const Product& product);
  std::vector<Product> shownOptions() const;
  std::vector<Product> ordered(std::vector<Product> products) const;

  ui::TextController text_;
  ui::FocusNode group_;
  async::Debouncer debounce_{kSearchDelay};
  std::vector<Product> options_;
  std::string query_;
  std::string filter_;
  int nextPage_ = 1;
  bool loading_ = false;
  bool hasMore_ = true;
  bool open_ = false;
};
