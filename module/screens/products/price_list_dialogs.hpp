#pragma once
// The dialogs of the price lists page: the list form, the entry form with its product and supplier pickers,
// the list switcher, and "Filters & view". None of them writes anything: the forms hand their payload to
// the page's handler, which saves it and answers with the failure's message (none when it went through).

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/catalogue/product_price_list.hpp"
#include "screens/products/price_list_rules.hpp"
#include "ui/element.hpp"

class ProductRepository;
class PurchasesRepository;

using PriceFormSubmit = std::function<async::Task<std::optional<std::string>>(nlohmann::json payload)>;

// "New price list" / "Edit price list"; true when the handler saved it.
async::Task<std::optional<bool>> showPriceListForm(ui::BuildContext& context, std::optional<ProductPriceList> list,
                                                   PriceFormSubmit submit);

// "Add product price" / "Edit product price" for an entry of `list`; true when the handler saved it.
async::Task<std::optional<bool>> showPriceItemForm(ui::BuildContext& context, ProductPriceList list,
                                                   std::optional<ProductPriceListItem> item,
                                                   std::shared_ptr<ProductRepository> products,
                                                   std::shared_ptr<PurchasesRepository> purchases, PriceFormSubmit submit);

// "Filters & view": the new options on "Apply", none on "Cancel".
async::Task<std::optional<PriceFilterOptions>> showPriceFilters(ui::BuildContext& context, PriceFilterOptions current);

// What the switcher was closed with.
struct PriceListPick {
  enum class Action { select, setDefault, edit, create };
  Action action = Action::select;
  std::optional<ProductPriceList> list;  // none for `create`
};
// "Switch price list": the lists with the shown one highlighted; the default, edit and new-list buttons
// only for a user who may manage lists.
async::Task<std::optional<PriceListPick>> showPriceListPicker(ui::BuildContext& context, std::vector<ProductPriceList> lists,
                                                              std::optional<std::int64_t> currentId, bool canManage);

// "Apply prices to catalogue": the scope (its counts given) and the prices to copy; none on "Cancel".
async::Task<std::optional<BulkApplyOptions>> showBulkApplyDialog(ui::BuildContext& context, ProductPriceList list,
                                                                 std::size_t selectedCount, std::size_t pageCount);

// "Adjust prices by percentage": the scope (its counts given), the pricing rule with its percentage, the
// reason and whether the live catalogue follows at once; none on "Cancel".
async::Task<std::optional<PriceAdjustmentOptions>> showPriceAdjustmentDialog(ui::BuildContext& context, ProductPriceList list,
                                                                             std::size_t selectedCount, std::size_t pageCount);

// A question with "Cancel" and the answers given (the last one filled); the value of the answer pressed.
struct PriceQuestionAnswer {
  std::string value, label;
};
async::Task<std::optional<std::string>> askPriceQuestion(ui::BuildContext& context, std::string title, std::string text,
                                                         std::vector<PriceQuestionAnswer> answers);
