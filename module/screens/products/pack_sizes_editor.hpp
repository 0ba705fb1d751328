#pragma once
// The pack sizes editor (every pack of a product in one list, saved in one request), and the typed-name
// confirmation before a product is deleted for good.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

using SavePackSizes = std::function<async::Task<Product>(std::int64_t productId, std::vector<ProductPackSize> packs, std::string key)>;

// Opens the editor over `context`; the units offered are the active ones but the product's base unit.
// After a save, shows "Packs saved" while `alive` (the caller's lifetime) holds and gives the saved product.
async::Task<std::optional<Product>> showPackSizesEditor(ui::BuildContext& context, async::LifetimeToken alive,
                                                        Product product, std::vector<UnitOfMeasurement> units,
                                                        SavePackSizes save);
// The same, with the units and the save of the catalogue's providers.
async::Task<std::optional<Product>> showPackSizesEditor(ui::BuildContext& context, async::LifetimeToken alive,
                                                        state::ConsumerRef& ref, Product product);

// True to delete, false when cancelled, none when dismissed.
async::Task<std::optional<bool>> confirmPermanentProductDeletion(ui::BuildContext& context, std::string productName);
