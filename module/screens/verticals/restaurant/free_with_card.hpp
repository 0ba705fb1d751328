#pragma once
// "Free with": the products a dish or drink comes free with, for businesses running the restaurant or bar
// module (elsewhere, and while the business's modules are not known, the card takes no room). Each is a
// removable chip; "Add" picks another sellable product. Every change is shown at once and saves the whole
// list as the product's `free_with`, then has the product read again; a failed save puts the list back.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// Whether the business's active modules include the restaurant or the bar; not without a module list.
bool freeWithCardShown(const std::optional<std::set<std::string>>& activeModules);

// The product's free-with list in order, each with its name from the details, or "Product <id>".
using FreeWithList = std::vector<std::pair<std::int64_t, std::string>>;
FreeWithList freeWithFromProduct(const Product& product);

struct FreeWithCardProps {
  Product product;
  // After a save: the page reads the product again and hands the card the new one.
  std::function<void()> onSaved = {};
};

class FreeWithCard final : public ui::ConsumerStatefulViewOf<FreeWithCardProps> {
 public:
  void initState() override;
  void didUpdateProps(const FreeWithCardProps& old) override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> add();
  async::Task<void> save(FreeWithList next);
  FreeWithList chosen_;
  bool saving_ = false;
};
