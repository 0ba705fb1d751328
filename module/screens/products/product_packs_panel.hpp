#pragma once
// The Units & packs tab of the product detail screen: plain sentences of how the product's stock is
// counted (always in its own unit, in every warehouse) and which packs it is also bought, moved or sold
// in; for users who may edit, the change to a smaller counting unit and the pack editor. Both changes
// need the server; the panel stores nothing itself.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

class ProductRepository;

// ---- what the panel says ----

struct PackLine {
  std::string title;     // "1 Carton = 12 pieces"
  std::string subtitle;  // "Sold at K 120.00 - barcode 600123", "Not sold as a pack"
};
struct PacksPanelTexts {
  std::string unitName;  // "No unit set" without a unit
  std::string priceEach;
  std::string keptSentence;
  std::optional<std::string> packNote;  // only for a unit that is itself a pack
  std::string noPacks;
  std::vector<PackLine> packs;  // the active packs, smallest first
};
PacksPanelTexts packsPanelTexts(const Product& product);

// The change-stock-unit dialog as it stands for the chosen unit and the typed how-many text.
struct StockUnitChangeTexts {
  std::optional<double> howMany;
  bool possible = false;  // a unit is chosen and one current unit holds more than 1 of it
  std::string intro;
  std::string howManyLabel;
  std::string priceLabel;
  std::optional<std::string> suggestedPrice;  // the selling price shared out, while the price is untouched
  std::vector<std::string> summary;           // five lines, only when the change is possible
};
StockUnitChangeTexts stockUnitChangeTexts(const Product& product, const std::optional<UnitOfMeasurement>& chosen,
                                          const std::string& howManyText);

// ---- the changes ----

// The calls the dialog makes: the change itself, and a fresh read of the product from the server.
struct StockUnitCalls {
  std::function<async::Task<Product>(std::int64_t productId, std::int64_t unitId, double perOldUnit,
                                     std::optional<double> sellingPrice)>
      change;
  std::function<async::Task<Product>(std::int64_t productId)> reread;
  static StockUnitCalls of(std::shared_ptr<ProductRepository> repository);
};

// "Count in a smaller unit": the active units but the current one are offered. Gives the product the
// server returned, or none when cancelled; after a change, "<name> is now counted in <unit>" while
// `alive` holds.
async::Task<std::optional<Product>> showChangeStockUnitDialog(ui::BuildContext& context, async::LifetimeToken alive,
                                                              Product product, std::vector<UnitOfMeasurement> units,
                                                              StockUnitCalls calls);
// The same, with the units and the calls of the catalogue's providers.
async::Task<std::optional<Product>> showChangeStockUnitDialog(ui::BuildContext& context, async::LifetimeToken alive,
                                                              state::ConsumerRef& ref, Product product);

struct ProductPacksPanelProps {
  Product product;
  bool mayEdit = false;
  // The product after either change succeeded.
  std::function<void(const Product&)> onChanged = {};
};

class ProductPacksPanel final : public ui::ConsumerStatefulViewOf<ProductPacksPanelProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  // The stock-unit dialog (`unit`) or the pack editor; the changed product goes to `onChanged`.
  async::Task<void> change(bool unit);
  bool open_ = false;
};
