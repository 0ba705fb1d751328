// The combo editor: dishes and drinks sold together at one price, with what the customer saves and what the
// kitchen earns.

#include <memory>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "providers/modules/production_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/product_option_picker.hpp"
#include "screens/verticals/restaurant/menu/menu_editor_save.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "screens/verticals/restaurant/menu/menu_rules.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/snack_bar_messenger.hpp"

namespace {

using namespace ui;

// With `combo` empty the editor makes a new combo; with a recipe it edits that one. `snacks` is
// taken from the opener's context by `openComboEditor`, and `add` uses it to refuse a pick.
struct ComboEditorProps {
  std::optional<Recipe> combo;
  SnackBarMessenger snacks;
};

// One row of the combo. `key` tells rows apart for as long as the editor is open, in the widget
// keys and when a row is taken out; it is not the product's id.
struct ComboLineState {
  int key = 0;
  ComboLine line;
};

// The rows in `lines_` are the working copy: the buttons change them inside `setState`, `build`
// draws them and the sums from them, and `save` sends a snapshot. The saving flag, the error text,
// `saveThrough` and `createThrough` are not declared here but come from the base, so both kinds of
// save report through it.
class ComboEditor final : public MenuEditorView<ComboEditorProps> {
 public:
  void initState() override {
    // Only an existing combo fills the fields; a new one starts with no rows, no category and an
    // empty price that `add` may suggest.
    if (const auto& combo = props().combo) {
      name_.setText(combo->productName.empty() ? combo->name : combo->productName);
      price_.setText(comboPriceText(combo->sellingPrice));
      // The stored price counts as chosen by hand, otherwise adding a dish to an existing combo
      // would overwrite it with the separate total.
      priceEdited_ = true;
      category_ = combo->category;
      for (const RecipeIngredient& item : combo->ingredients) {
        addLine({.product = item.product, .name = item.productName, .price = item.sellingPrice, .cost = item.unitCost,
                 .quantity = item.quantity});
      }
    }
  }

  Node build(BuildContext& context) override {
    const Color muted = moduleMutedColor(context.theme().isDark());
    const auto& categories = watch(categoriesProvider);
    std::vector<DropdownOption> categoryOptions;
    // While the categories load, or after they fail, the list of options is empty, but `category_`
    // keeps its value and is still what a save sends.
    if (const auto* list = categories.valueOrNull(); list && !categories.hasError()) {
      for (const Category& category : *list) {
        // The id as text is the option's value, so a category without an id could not be chosen
        // and is left out.
        if (category.id) categoryOptions.push_back({.value = std::to_string(*category.id), .label = category.name});
      }
    }
    Nodes rows;
    for (const auto& state : lines_) rows.push_back(lineRow(*state, muted));
    if (rows.empty()) rows.push_back(Text{.text = "Nothing yet. Add the dishes and drinks that come together.", .style = {.color = muted}});
    Nodes content{
        TextField{.key = "combo-name", .controller = &name_, .label = "Name on the menu", .hint = "e.g. Chicken with rice"},
        TavrinSectionCard{.key = "combo-lines",
                          .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                              .children = std::move(rows)},
                          .title = "What comes in it",
                          .subtitle = "Any dishes or drinks on the menu, as many of each as you like.",
                          .trailing = Button{.key = "combo-add", .label = "Add", .icon = "add", .variant = ButtonVariant::text,
                                                 .onPressed = [this] { spawnFor(*this, add(), "adding to a combo"); }},
                          .look = CardLook::module},
        Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
            .children = {Expanded{.child = TextField{.key = "combo-price", .controller = &price_, .label = "Combo price",
                                                     .helper = "What the customer pays for all of it",
                                                     .onChanged = [this](const std::string&) { setState([&] { priceEdited_ = true; }); }}},
                         Expanded{.child = SearchableDropdownField{
                                      .key = "combo-category", .options = std::move(categoryOptions),
                                      .value = category_ ? std::optional<std::string>(std::to_string(*category_)) : std::nullopt,
                                      .onChanged = [this](const std::optional<std::string>& value) {
                                        // The values offered are ids written with
                                        // `std::to_string`, so `std::stoll` reads them back; any
                                        // option added here must stay numeric, as `std::stoll`
                                        // throws on other text.
                                        setState([&] { category_ = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt; });
                                      },
                                      .labelText = "Menu category", .helperText = "Where the till shows it",
                                      .searchHintText = "Search categories"}}}}};
    if (!lines_.empty()) content.push_back(sums(muted));
    if (error_) {
      content.push_back(Box{.key = "combo-error", .padding = EdgeInsets::all(12), .color = tones::kRed.withOpacity(0.08),
                            .radius = BorderRadius::all(12), .child = Text{.text = *error_, .style = {.color = tones::kRed}}});
    }
    content.push_back(Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                          .children = {Button{.key = "combo-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                              .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                       Button{.key = "combo-save", .label = saving_ ? "Saving..." : "Save combo", .icon = "check",
                                              .onPressed = [this] { spawnFor(*this, save(), "saving a combo"); }, .enabled = !saving_}}});
    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(content)};
  }

 private:
  // Does not call `setState` itself: `initState` runs it before the first build and `add` calls it
  // within its own `setState`. Keys start at 1 and are not reused, so a dish taken out and added
  // again gets a fresh row identity.
  void addLine(ComboLine line) {
    auto state = std::make_unique<ComboLineState>();
    state->key = ++nextKey_;
    state->line = std::move(line);
    lines_.push_back(std::move(state));
  }
  // Gives copies, so what `save` checks and sends stays the same even if the rows change
  // afterwards.
  std::vector<ComboLine> lines() const {
    std::vector<ComboLine> out;
    for (const auto& state : lines_) out.push_back(state->line);
    return out;
  }
  // The price as typed, 0 when it does not read (the sums only; a save refuses it).
  double priceValue() const { return comboPrice(price_.text()).value_or(0); }

  Node lineRow(ComboLineState& state, Color muted) {
    const std::string id = std::to_string(state.key);
    ComboLine& line = state.line;
    // The pointer stays good when `lines_` grows, because each state is allocated on its own and
    // the vector moves only the owning pointers. It ends with the row, so the step buttons must
    // not outlive it.
    ComboLineState* at = &state;
    auto step = [this, at](double by) {
      setState([&] {
        // A step that would fall below 1 is dropped: from 2 a step of -1 gives 1, from 1 it would
        // give 0 and nothing changes. Removing a dish is left to the close button.
        if (at->line.quantity + by >= 1) at->line.quantity += by;
      });
    };
    return Row{.key = Key("combo-line-" + id), .gap = 6,
               .children = {Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                                     .children = {Text{.text = line.name, .style = {.weight = 700}, .maxLines = 1},
                                                                  Text{.text = PriceFormatter::format(line.price) + " on its own",
                                                                       .style = {.size = 12, .color = muted}}}}},
                            IconButton{.key = Key("combo-less-" + id), .icon = "remove", .onPressed = [step] { step(-1); },
                                       .enabled = line.quantity > 1, .tooltip = "One less"},
                            Text{.key = Key("combo-quantity-" + id), .text = menuNumber(line.quantity), .style = {.weight = 700}},
                            IconButton{.key = Key("combo-more-" + id), .icon = "add", .onPressed = [step] { step(1); }, .tooltip = "One more"},
                            IconButton{.key = Key("combo-out-" + id), .icon = "close",
                                       .onPressed = [this, key = state.key] {
                                         setState([&] {
                                           // Matches by the copied key rather than by pointer or
                                           // position, so the handler does not depend on the state
                                           // it destroys, and a key already gone removes nothing.
                                           std::erase_if(lines_, [key](const std::unique_ptr<ComboLineState>& s) { return s->key == key; });
                                         });
                                       },
                                       .tooltip = "Take out", .color = tones::kRed}}};
  }

  Node sums(Color muted) {
    const ComboSums sums = ComboSums::of(lines(), priceValue());
    const ComboSavingRow saving = comboSavingRow(sums);
    // What is left after the ingredients' cost: a price of 10 with a cost of 6 gives 4, in green.
    // A price of 5 gives -1, in red, and so does an empty price field, which counts as 0 here.
    const double make = sums.price - sums.cost;
    auto row = [](std::string label, std::string amount, Key key, std::optional<Color> color, bool bold) -> Node {
      return Row{.children = {Expanded{.child = Text{.text = std::move(label), .style = {.weight = bold ? 700 : 400}}},
                              Text{.key = std::move(key), .text = std::move(amount), .style = {.weight = bold ? 700 : 500, .color = color}}}};
    };
    (void)muted;
    return TavrinSectionCard{.key = "combo-sums",
                             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = {row("Bought one by one", PriceFormatter::format(sums.separate), "combo-separate", std::nullopt, false),
                                     row("Combo price", PriceFormatter::format(sums.price), "combo-sum-price", std::nullopt, true),
                                     row(saving.label, saving.amount, "combo-saving", saving.good ? tones::kGreen : tones::kAmber, false),
                                     Divider{},
                                     row("Costs the kitchen", PriceFormatter::format(sums.cost), "combo-cost", std::nullopt, false),
                                     row("You make", PriceFormatter::format(make), "combo-make", make >= 0 ? tones::kGreen : tones::kRed, true)}},
                             .look = CardLook::module};
  }

  async::Task<void> add() {
    // Taken before the picker opens, since the editor may be closed while this coroutine waits for
    // the choice.
    const auto alive = lifetime();
    const std::optional<IngredientOption> picked = co_await showProductOptionPicker(context(), ProductOptionPickerProps::comboItem());
    // The lifetime check comes first and before any member is touched; a picker closed without a
    // choice ends here too.
    if (!alive || !picked) co_return;
    // Compares product ids, not recipe ids, because rows hold products. A new combo has no product
    // yet, so the check applies only when editing.
    if (props().combo && props().combo->product == picked->id) {
      props().snacks.show(AppSnackBar::error("A combo cannot be part of itself."));
      co_return;
    }
    setState([&] {
      bool raised = false;
      // Picking a dish already listed raises its row instead of adding a second: rice at 1 becomes
      // rice at 2.
      for (auto& state : lines_) {
        if (state->line.product == picked->id) {
          state->line.quantity += 1;
          raised = true;
          break;
        }
      }
      if (!raised) addLine({.product = picked->id, .name = picked->name, .price = picked->price, .cost = picked->cost, .quantity = 1});
      // Until a price is set by hand, the field follows the total of the dishes bought separately.
      // The 0 passed as the combo price does not matter, as only `separate` is read.
      if (!priceEdited_) price_.setText(comboPriceText(ComboSums::of(lines(), 0).separate));
      // Suggests a name only while the field is blank and exactly two rows exist, so "Chicken" and
      // "Rice" give "Chicken with Rice". A third dish leaves that name alone.
      if (trimText(name_.text()).empty() && lines_.size() == 2) name_.setText(lines_[0]->line.name + " with " + lines_[1]->line.name);
    });
  }

  // Refuses bad input first, then splits: an existing recipe is written by its id, a new one is
  // created under a key. Both paths get the same reread and message.
  async::Task<void> save() {
    // Stops a second press from starting another save while one runs.
    if (saving_) co_return;
    const std::vector<ComboLine> current = lines();
    // Gets the price as typed, not as a number, because `priceValue` would turn unreadable text
    // into 0 and hide the mistake.
    if (auto refusal = comboSaveRefusal(name_.text(), current, price_.text())) {
      setState([&] { error_ = std::move(refusal); });
      co_return;
    }
    auto repository = read(productionRepositoryProvider);
    std::vector<ComboItem> items;
    for (const ComboLine& line : current) items.push_back({.productId = line.product, .quantity = line.quantity});
    const std::string name = trimText(name_.text());
    const std::optional<std::int64_t> recipeId = props().combo ? std::optional<std::int64_t>(props().combo->id) : std::nullopt;
    const double price = priceValue();
    // A combo is both a recipe and a product, so the recipe providers and the product list are all
    // invalidated for the new name and price to show.
    auto reread = [this] {
      invalidate(recipesProvider);
      invalidate(menuRecipesProvider);
      invalidate(recipeDetailsProvider);
      invalidate(productsProvider);
    };
    std::string message = name + " saved: it sells at the till";
    if (recipeId) {
      // Holds its own copies instead of `this`. A coroutine lambda reads its captures from the
      // closure, so whatever runs it must keep the closure alive until the task ends.
      auto write = [repository, category = category_, recipeId, items = std::move(items), name, price]() -> async::Task<void> {
        co_await repository->saveCombo(category, recipeId, items, name, price);
      };
      co_await saveThrough(std::move(write), std::move(reread), std::move(message));
      co_return;
    }
    // A new combo goes under the editor's key: pressed again after a lost answer it is the same combo.
    const nlohmann::json content = ProductionRepository::comboBody(category_, items, name, price);
    // Moves `items` away, so the body above has to be built before this line.
    auto create = [repository, category = category_, items = std::move(items), name, price](std::string key) -> async::Task<void> {
      co_await repository->saveCombo(category, std::nullopt, items, name, price, std::move(key));
    };
    co_await createThrough(key_, content, ProductionRepository::kRecipesPath, std::move(create), std::move(reread), std::move(message));
  }

  TextController name_, price_;
  std::vector<std::unique_ptr<ComboLineState>> lines_;
  std::optional<std::int64_t> category_;
  // Once true it stays true for this editor, and the suggested price stops.
  bool priceEdited_ = false;
  int nextKey_ = 0;
  // Lives as long as the editor, so repeated presses of save share it, while a newly opened editor
  // starts with its own.
  WriteKey key_{"combo"};
};

}  // namespace

async::Task<void> openComboEditor(BuildContext& context, std::optional<Recipe> combo) {
  // Built before `combo` is moved into the props below; read afterwards, the name could be gone.
  const std::string title = combo ? "Edit " + combo->name : std::string("New combo");
  Node content = withOpenerProviders(context, view<ComboEditor>(ComboEditorProps{.combo = std::move(combo), .snacks = windowSnackBars(context)},
                                                                Key("combo-editor")));
  // Waits until the dialog closes and drops its result; the lists are refreshed by the save
  // itself, not by the opener.
  co_await showModuleModal<bool>(context, title,
                                     "Dishes and drinks sold together at one price. Each dish comes from its ready portions, else is cooked.",
                                     "lunch_dining", std::move(content), 720.0);
}
