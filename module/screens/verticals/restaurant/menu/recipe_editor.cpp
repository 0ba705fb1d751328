// The recipe editor: a dish recipe, or in factory mode a bill of materials with its routing stages, costed
// live line by line at today's stock costs.

#include <memory>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "providers/modules/production_providers.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "screens/shared/product_option_picker.hpp"
#include "screens/shared/can.hpp"
#include "screens/verticals/restaurant/menu/menu_editor_save.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "screens/verticals/restaurant/menu/menu_rules.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/snack_bar_messenger.hpp"

namespace {

using namespace ui;

// Dropdown values are strings, so the stock unit, which has no id, travels under this word while
// other units travel as their id in decimal. The word must stay non-numeric: the unit handler
// compares against it first and gives everything else to std::stoll.
constexpr const char* kStockUnitEntry = "stock";


// Shared by the editor's own app bar and the modal opened around it, so both layouts show the same
// title. With a recipe the factory flag makes no difference: the title is "Edit " and the recipe's
// name.
std::string recipeEditorTitle(const std::optional<Recipe>& recipe, bool factory) {
  if (recipe) return "Edit " + recipe->name;
  return factory ? "New bill of materials" : "New recipe";
}

// An empty recipe means a new one is being made, which is what unlocks the choice of dish and
// selects create over update on saving. The page flag is fixed when the editor opens and decides
// whether the editor draws its own bars or sits inside a modal. The messenger is handed in by the
// opener rather than looked up from the editor's context.
struct RecipeEditorProps {
  std::optional<Recipe> recipe;
  bool factory = false;
  bool page = false;
  SnackBarMessenger snacks;
};

// One ingredient row. The draft is what costing and saving read; the two controllers only hold
// what is shown in the fields, and their change handlers copy the text into the draft. Text set on
// a controller by code therefore has to be put in the draft as well, as addLine does. The key
// names the row's widgets and stays the same when its position changes.
struct RecipeLineState {
  int key = 0;
  RecipeLineDraft draft;
  TextController quantity;
  TextController waste;
};

// One routing stage. Unlike an ingredient row it has no separate draft: its controllers are the
// only copy of the text, and draft() reads them when saving.
struct RecipeStageState {
  int key = 0;
  TextController name;
  TextController minutes;
};

// Holds the form's state and redraws from it. A change to a line, the yield, the unit or the dish
// goes through setState, and the next build works out the cost again from the drafts, the yield
// text and the selling price, so no computed cost is stored. Popups and saving run as coroutines
// started from button handlers, and the ones that touch this object after a popup first check that
// it is still alive. The saving and error state it reads is not declared here but comes with the
// base view.
class RecipeEditor final : public MenuEditorView<RecipeEditorProps> {
 public:
  void initState() override {
    const bool factory = props().factory;
    // Defaults for a new recipe are set first and then overwritten when an existing one is given,
    // so an untouched new form already reads as 1 portion, or 1 unit in factory mode, with zero
    // minutes.
    makes_.setText("1");
    of_.setText(factory ? "units" : "portions");
    prep_.setText("0");
    cooking_.setText("0");
    if (const auto& recipe = props().recipe) {
      name_.setText(recipe->name);
      makes_.setText(recipeQuantityText(recipe->yieldQuantity));
      of_.setText(recipe->yieldUnit);
      prep_.setText(std::to_string(recipe->prepTimeMinutes));
      cooking_.setText(std::to_string(recipe->processTimeMinutes));
      steps_.setText(recipe->instructions);
      // Only the id and name are known here; the price does not come from the option, as it does
      // in selectDish, but from the recipe's costing on the next line.
      dish_ = IngredientOption{.id = recipe->product, .name = recipe->productName};
      sellingPrice_ = recipe->costing.sellingPrice;
      for (const RecipeIngredient& ingredient : recipe->ingredients) addLine(RecipeLineDraft::fromIngredient(ingredient));
      for (const RecipeStage& stage : recipe->stages) {
        // A stage with 0 minutes opens with an empty field rather than a "0"; one with 45 opens
        // with "45".
        addStage(stage.name, stage.standardMinutes == 0 ? std::string() : std::to_string(stage.standardMinutes));
      }
    }
  }

  Node build(BuildContext& context) override {
    const auto& unitsValue = watch(unitsProvider);
    // Until the units arrive, or if loading them failed, the list is empty and the form is still
    // drawn. Because the provider is watched, their arrival rebuilds the editor. This must run
    // before buildForm and costSummary, which both read units_ for unit choices and costs.
    units_ = unitsValue.valueOrNull() && !unitsValue.hasError() ? *unitsValue.valueOrNull() : std::vector<UnitOfMeasurement>{};
    mayCreate_ = watch(canProvider(AppAction::productCreate));
    const bool dark = context.theme().isDark();
    const double width = context.metrics().size.width;
    Node form = buildForm(context);
    Node cost = costSummary(context);
    // The page layout takes over both parts and adds its own error box and save button, so nothing
    // below this line runs for it.
    if (props().page) return pageFrame(context, std::move(form), std::move(cost));
    Nodes content;
    // The modal was opened on a window at least 900 wide, but the width is checked again in each
    // build: if the window is narrowed while the editor is open, the cost moves from the side
    // column to below the form.
    if (width >= 900) {
      content.push_back(Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {Expanded{.child = std::move(form)}, SizedBox{.width = 300, .child = std::move(cost)}}});
    } else {
      content.push_back(std::move(form));
      content.push_back(std::move(cost));
    }
    // The failure stands by the save button, where the user who pressed it looks, not above a form scrolled away.
    if (error_) content.push_back(errorBox());
    // Nothing closes the editor while its save is on its way: how it ended is said in it.
    content.push_back(Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                          .children = {Button{.key = "recipe-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                              .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                       saveButton(props().factory ? "Save bill of materials" : "Save recipe")}});
    (void)dark;
    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(content)};
  }

 private:
  // Callers that run after the first build wrap this in setState; initState calls it bare because
  // nothing has been drawn yet.
  void addLine(RecipeLineDraft draft) {
    auto line = std::make_unique<RecipeLineState>();
    // Lines and stages draw from one counter that only goes up, so a key is not used again after
    // its row is removed and a new row cannot take over the widget state of an old one.
    line->key = ++nextKey_;
    // The fields must be filled before the draft is moved into the line below; after that move its
    // strings can no longer be relied on.
    line->quantity.setText(draft.quantity);
    line->waste.setText(draft.waste);
    line->draft = std::move(draft);
    lines_.push_back(std::move(line));
  }
  void addStage(std::string name, std::string minutes) {
    auto stage = std::make_unique<RecipeStageState>();
    stage->key = ++nextKey_;
    stage->name.setText(std::move(name));
    stage->minutes.setText(std::move(minutes));
    stages_.push_back(std::move(stage));
  }
  // A removed row's fields go once the frame without it is shown.
  template <typename T>
  void release(std::vector<std::unique_ptr<T>>& from, std::size_t index, std::vector<std::unique_ptr<T>>& bin) {
    // Ownership moves to the bin before the slot is erased, so the controllers outlive the widgets
    // still pointing at them. The row leaves the live list at once, and so is already absent from
    // the next cost and from a save.
    bin.push_back(std::move(from[index]));
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(index));
    // Both bins are emptied whichever kind of row was removed. When two rows go within one frame,
    // the first callback clears them together and the second finds nothing left to do.
    afterFrame([this] {
      releasedLines_.clear();
      releasedStages_.clear();
    });
  }

  // Copies the lines in screen order. The cost figures and the saved recipe both start from this
  // list, so what is costed is what gets saved.
  std::vector<RecipeLineDraft> drafts() const {
    std::vector<RecipeLineDraft> out;
    for (const auto& line : lines_) out.push_back(line->draft);
    return out;
  }

  // Reads error_ without a check, so callers must test that it is set first, as build and
  // pageFrame do.
  Node errorBox() const {
    return Box{.key = "recipe-error", .padding = EdgeInsets::all(12), .color = tones::kRed.withOpacity(0.08),
               .radius = BorderRadius::all(12), .child = Text{.text = *error_, .style = {.color = tones::kRed}}};
  }

  // While a save is running the button loses its handler as well as its enabled state, and its
  // label turns to "Saving...". The same button serves both layouts, which differ only in the
  // label they pass.
  Node saveButton(std::string label) {
    return Button{.key = "recipe-save", .label = saving_ ? "Saving..." : std::move(label), .icon = "check",
                  .onPressed = saving_ ? std::function<void()>{} : std::function<void()>([this] { spawnFor(*this, save(), "saving a recipe"); }),
                  .enabled = !saving_};
  }

  Node buildForm(BuildContext& context) {
    const bool factory = props().factory;
    const bool isNew = !props().recipe;
    const Color muted = moduleMutedColor(context.theme().isDark());
    std::string dishLabel = factory ? "Choose the product this makes" : "Choose the dish customers order";
    if (dish_) {
      dishLabel = dish_->name;
      // A price of zero counts as no price, so the label then shows the name alone.
      if (sellingPrice_ > 0) dishLabel += "  ·  sells at " + PriceFormatter::format(sellingPrice_);
    }
    // The dish can be chosen only for a new recipe. On an existing one the button stays as a
    // disabled label, since the recipe remains tied to its product.
    Nodes dishRow{Expanded{.child = Button{.key = "recipe-dish", .label = dishLabel, .icon = factory ? "inventory_2" : "restaurant",
                                           .variant = ButtonVariant::outlined,
                                           .onPressed = isNew ? std::function<void()>([this] { spawnFor(*this, pickDish(), "choosing a dish"); })
                                                              : std::function<void()>{},
                                           .enabled = isNew}}};
    // Offered only where a new dish makes sense: not for a bill of materials, not on an existing
    // recipe, and only when the user may create products.
    if (!factory && isNew && mayCreate_) {
      dishRow.push_back(Button{.key = "recipe-create-dish", .label = "Create dish", .icon = "add", .variant = ButtonVariant::text,
                               .onPressed = [this] { spawnFor(*this, createDish(), "creating a dish"); }});
    }
    Nodes dishCard{Row{.gap = 8, .children = std::move(dishRow)},
                   TextField{.key = "recipe-name", .controller = &name_, .label = factory ? "Name" : "Recipe name"}};
    if (!factory) {
      dishCard.push_back(Text{.text = "Cook it ahead in batches, or to order - or both. A sale takes ready portions first; when they run out "
                                      "it is cooked from these ingredients, if they are in stock.",
                              .style = {.size = 12, .color = muted}});
    }
    // The controllers already hold the typed text, so the handlers call setState with nothing to
    // change. The rebuild is still needed, because the cost per unit, the unit's name beside it
    // and the routing subtitle are all read from these two fields.
    dishCard.push_back(Row{.gap = 12,
                           .children = {Expanded{.child = TextField{.key = "recipe-makes", .controller = &makes_, .label = "Makes",
                                                                    .onChanged = [this](const std::string&) { setState(); }}},
                                        Expanded{.child = TextField{.key = "recipe-of", .controller = &of_, .label = "of",
                                                                    .hint = factory ? "units, pieces, bags, litres..." : "portions, plates, litres...",
                                                                    .onChanged = [this](const std::string&) { setState(); }}}}});
    Nodes cards{TavrinSectionCard{.key = "recipe-dish-card",
                                  .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                      .mainAxisSize = MainAxisSize::min, .children = std::move(dishCard)},
                                  .title = factory ? "The product" : "The dish", .look = CardLook::module}};
    Nodes lineRows;
    for (std::size_t i = 0; i < lines_.size(); ++i) lineRows.push_back(lineRow(context, i));
    if (lineRows.empty()) {
      lineRows.push_back(Text{.text = factory ? "No materials yet." : "No ingredients yet.", .style = {.color = muted}});
    }
    cards.push_back(TavrinSectionCard{.key = "recipe-lines",
                                      .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = std::move(lineRows)},
                                      .title = factory ? "Materials" : "Ingredients",
                                      .subtitle = factory ? "What one batch uses, in any unit; loss is what cutting or trimming wastes."
                            : "Amounts as the cook uses them, prepared; loss is what peeling, boning or trimming takes.",
                                      .trailing = Button{.key = "recipe-add-line", .label = "Add", .icon = "add", .variant = ButtonVariant::text,
                           .onPressed = [this] { spawnFor(*this, addIngredient(), "adding an ingredient"); }},
                                      .look = CardLook::module});
    // The last card depends on the mode: factory mode gets the routing stages, a dish gets its
    // times and steps. The fields of the card left out keep the values from initState and still go
    // into the draft.
    if (factory) {
      cards.push_back(routing(muted));
    } else {
      cards.push_back(TavrinSectionCard{.key = "recipe-method",
                                        .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = {Row{.gap = 12,
                                           .children = {Expanded{.child = TextField{.key = "recipe-prep", .controller = &prep_,
                                                                                    .label = "Prep (minutes)", .filters = {filters::digitsOnly()}}},
                                                        Expanded{.child = TextField{.key = "recipe-cooking", .controller = &cooking_,
                                                                                    .label = "Cooking (minutes)",
                                                                                    .filters = {filters::digitsOnly()}}}}},
                                       TextField{.key = "recipe-steps", .controller = &steps_, .label = "Steps and plating",
                                                 .multiline = true, .minLines = 2, .maxLines = 6}}},
                                        .title = "Method", .look = CardLook::module});
    }
    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(cards)};
  }

  // Draws one ingredient from its draft, asking the menu rules for the unit choices, the loss
  // error, the stock taken and the cost. The stock taken and the cost are optional, and a missing
  // one is shown as a dash or a hint instead of a zero.
  Node lineRow(BuildContext& context, std::size_t index) {
    RecipeLineState& line = *lines_[index];
    const Color muted = moduleMutedColor(context.theme().isDark());
    const std::string id = std::to_string(line.key);
    std::string heading = line.draft.productName;
    Nodes head{Expanded{.child = Text{.text = line.draft.productName, .style = {.weight = 700}, .maxLines = 1}}};
    std::string notes;
    if (line.draft.alsoSold) notes += "  · also sold";
    if (!line.draft.stockKept) notes += "  · no stock kept";
    // Placed right after the name. The Remove button is added afterwards, so it stays at the end
    // of the row whether or not there are notes.
    if (!notes.empty()) head.insert(head.begin() + 1, Text{.text = notes, .style = {.size = 12, .color = muted}});
    head.push_back(Button{.key = Key("recipe-line-remove-" + id), .label = "Remove", .variant = ButtonVariant::text,
                          .onPressed = [this, key = line.key] {
                            // The row is looked up by its key at the moment of the press instead
                            // of by the index it was drawn at, which changes when an earlier row
                            // is removed. If the key is no longer there, nothing happens.
                            for (std::size_t i = 0; i < lines_.size(); ++i) {
                              if (lines_[i]->key == key) {
                                setState([&] { release(lines_, i, releasedLines_); });
                                return;
                              }
                            }
                          }});
    std::vector<DropdownOption> unitOptions;
    const std::vector<RecipeUnitEntry> unitEntries = recipeUnitEntries(line.draft, units_);
    for (const RecipeUnitEntry& entry : unitEntries) {
      unitOptions.push_back({.value = entry.id ? std::to_string(*entry.id) : std::string(kStockUnitEntry), .label = entry.label});
    }
    // No id here means the stock unit, so it has to be turned back into the stock entry's word for
    // the dropdown to find its selected value.
    const std::optional<std::int64_t> shown = recipeUnitShown(line.draft, unitEntries);
    const std::string selected = shown ? std::to_string(*shown) : std::string(kStockUnitEntry);
    // The handlers keep a plain pointer to the line. It stays valid when lines_ grows or shifts,
    // because the vector holds unique_ptrs and only those move, and a removed line lives on in the
    // bin until the frame without it is shown.
    RecipeLineState* at = &line;
    Node amount = TextField{.key = Key("recipe-line-amount-" + id), .controller = &line.quantity, .label = "Amount",
                            .onChanged = [this, at](const std::string& text) { setState([&] { at->draft.quantity = text; }); }};
    Node unit = Dropdown{.key = Key("recipe-line-unit-" + id), .value = selected, .options = std::move(unitOptions),
                         .onChanged = [this, at](const std::optional<std::string>& value) {
                           // Stays empty for the stock entry and for a cleared choice, so both are
                           // passed to chooseRecipeUnit as the stock unit. Other values were made
                           // with std::to_string from an id and parse back to the same number.
                           std::optional<std::int64_t> chosen;
                           if (value && *value != kStockUnitEntry) chosen = std::stoll(*value);
                           setState([&] { chooseRecipeUnit(at->draft, chosen, units_); });
                         },
                         .label = "Unit"};
    Node loss = TextField{.key = Key("recipe-line-loss-" + id), .controller = &line.waste, .label = "Loss %",
                          .error = recipeLossError(line.draft),
                          .onChanged = [this, at](const std::string& text) { setState([&] { at->draft.waste = text; }); }};
    // Both are worked out afresh from the draft and the loaded units in each build, so a change of
    // amount, unit or loss shows at once.
    const std::optional<double> taken = recipeLineStockQuantity(line.draft, units_);
    const std::optional<double> cost = recipeLineCost(line.draft, units_);
    std::string takes;
    // A loss that cannot be read is reported before anything else. Without this order the user
    // would be told to set a pack size when the loss field is what needs attention.
    if (!line.draft.wastePercent()) {
      takes = "check the loss";
    } else if (taken) {
      // Rounded to three decimals for display only: 0.12345 becomes 123.45, rounds to 123 and
      // shows as 0.123. The cost beside it comes from its own call and is not based on the rounded
      // figure.
      takes = "takes " + productOptionQuantity(std::round(*taken * 1000) / 1000) + " " + line.draft.stockUnitLabel;
    } else {
      takes = "set a pack size to cost it";
    }
    Node costColumn = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.key = Key("recipe-line-cost-" + id), .text = cost ? PriceFormatter::format(*cost) : "-",
                                               .style = {.weight = 700}},
                                          Text{.key = Key("recipe-line-takes-" + id), .text = takes, .style = {.size = 12, .color = muted}}}};
    // The layout follows the width the row is given, not the window's, since the same row stands
    // in a wide modal, a narrowed one and a page. The nodes are captured by copy because the
    // builder runs after this method has returned.
    Node fields = LayoutBuilder{.builder = [amount, unit, loss, costColumn](BuildContext&, const Constraints& c) -> Node {
      // The fixed fields take 96 + 110 + 84 = 290 and the three gaps 24, so at 440 the cost column
      // still has 126 left. Below that it goes on a line of its own.
      if (c.maxWidth >= 440) {
        return Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {SizedBox{.width = 96, .child = amount}, SizedBox{.width = 110, .child = unit},
                                SizedBox{.width = 84, .child = loss}, Expanded{.child = Align{.alignment = alignment::topRight, .child = costColumn}}}};
      }
      return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                                     .children = {Expanded{.child = amount}, Expanded{.child = unit}, Expanded{.child = loss}}},
                                 Align{.alignment = alignment::centerRight, .child = costColumn}}};
    }};
    return Column{.key = Key("recipe-line-" + id), .gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min, .children = {Row{.gap = 6, .children = std::move(head)}, std::move(fields)}};
  }

  // The order of stages_ is the order of the routing: the number shown is the position plus one,
  // and saving walks the same vector. Moving a stage therefore only swaps two pointers, and its
  // fields keep their text and key.
  Node routing(Color muted) {
    Nodes rows;
    for (std::size_t i = 0; i < stages_.size(); ++i) {
      RecipeStageState& stage = *stages_[i];
      const std::string id = std::to_string(stage.key);
      // The buttons use the index they were drawn with, which holds because each change to the
      // list goes through setState and redraws the rows. For the third stage i is 2, it shows as
      // 3, and Move up swaps slots 2 and 1. The first row's button is disabled because there i - 1
      // would wrap around to a huge index.
      rows.push_back(Row{.key = Key("recipe-stage-" + id), .gap = 8,
                         .children = {Text{.text = std::to_string(i + 1), .style = {.weight = 700}},
                                      Expanded{.child = TextField{.key = Key("recipe-stage-name-" + id), .controller = &stage.name,
                                                                  .label = "Stage", .hint = "e.g. Cutting, Assembly, Finishing"}},
                                      SizedBox{.width = 100, .child = TextField{.key = Key("recipe-stage-minutes-" + id), .controller = &stage.minutes,
                                                                                .label = "Minutes", .filters = {filters::digitsOnly()}}},
                                      IconButton{.key = Key("recipe-stage-up-" + id), .icon = "arrow_upward",
                                                 .onPressed = [this, i] { setState([&] { std::swap(stages_[i], stages_[i - 1]); }); },
                                                 .enabled = i > 0, .tooltip = "Move up"},
                                      IconButton{.key = Key("recipe-stage-remove-" + id), .icon = "close",
                                                 .onPressed = [this, i] { setState([&] { release(stages_, i, releasedStages_); }); },
                                                 .tooltip = "Remove"}}});
    }
    if (rows.empty()) rows.push_back(Text{.text = "No stages: the work order is made in one go.", .style = {.color = muted}});
    return TavrinSectionCard{.key = "recipe-routing",
                             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = std::move(rows)},
                             .title = "Routing",
                             .subtitle = "The stages, in order. Work orders follow them; minutes are for one batch of " + makes_.text() + " " + of_.text() + ".",
                             .trailing = Button{.key = "recipe-add-stage", .label = "Stage", .icon = "add", .variant = ButtonVariant::text,
                           .onPressed = [this] { setState([&] { addStage("", ""); }); }},
                             .look = CardLook::module};
  }

  // Names one unit of the yield for the "per" texts. An empty or blank field falls back to
  // "portion", in factory mode too. The flag only decides whether spaces around the typed word are
  // dropped before it is made singular.
  std::string unitWord(bool trimmed) const {
    const std::string of = trimmed ? trimText(of_.text()) : of_.text();
    return singularUnit(trimText(of).empty() ? std::string("portion") : of);
  }

  Node costSummary(BuildContext& context) {
    const bool dark = context.theme().isDark();
    const Color muted = moduleMutedColor(dark);
    // Takes the yield as raw text, so what a blank or half-typed number means is decided in
    // recipeCostFigures and not here. pageFrame makes the same call with the same inputs, which
    // keeps its bottom bar in step with this card.
    const RecipeCostFigures figures = recipeCostFigures(drafts(), units_, makes_.text(), sellingPrice_);
    auto row = [](std::string label, std::string value, Key key, bool big) -> Node {
      return Row{.children = {Expanded{.child = Text{.text = std::move(label), .style = {.size = big ? 15.0 : 13.0, .weight = big ? 700 : 400}}},
                              Text{.key = std::move(key), .text = std::move(value), .style = {.size = big ? 18.0 : 13.0, .weight = big ? 800 : 600}}}};
    };
    Nodes rows{row("Ingredients", PriceFormatter::format(figures.total), "recipe-total", false),
               row("Per " + unitWord(false), PriceFormatter::format(figures.perUnit), "recipe-per-unit", true)};
    // Margin and food cost mean something only against a price. Until a dish with a price above
    // zero is chosen, the card stops at the ingredient total and the cost per unit.
    if (sellingPrice_ > 0) {
      const Color tone = menuToneColor(figures.tone, dark);
      // One decimal, without a currency symbol. A missing percentage is shown as 0, while the
      // colour comes separately from the tone in the figures.
      const std::string percent = PriceFormatter::formatWithoutSymbol(figures.foodCostPercent.value_or(0), 1);
      rows.push_back(Divider{});
      rows.push_back(row("Sells at", PriceFormatter::format(sellingPrice_), "recipe-sells-at", false));
      rows.push_back(row("Margin", PriceFormatter::format(figures.margin), "recipe-margin", false));
      rows.push_back(Box{.key = "recipe-food-cost", .padding = EdgeInsets::all(10), .color = tone.withOpacity(0.12), .radius = BorderRadius::all(10),
                         .child = Row{.gap = 8, .children = {Icon{.name = "pie_chart", .size = 18, .color = tone},
                                                             Expanded{.child = Text{.key = "recipe-food-cost-text",
                                                                                    .text = std::string("Food cost ") + percent + "% of the price",
                                                                                    .style = {.weight = 600, .color = tone}}}}}});
    }
    rows.push_back(Text{.text = "At what the ingredients cost in stock today.", .style = {.size = 12, .color = muted}});
    return TavrinSectionCard{.key = "recipe-cost",
                             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(rows)},
                             .title = "Cost", .look = CardLook::module};
  }

  // The full-window layout: the form and the cost share one scroll area, at most 720 wide, between
  // an app bar and a bottom bar that both stay in place. The bar repeats the cost per unit because
  // the cost card, at the end of the scroll, is often out of sight while ingredients are edited.
  Node pageFrame(BuildContext& context, Node form, Node cost) {
    const RecipeCostFigures figures = recipeCostFigures(drafts(), units_, makes_.text(), sellingPrice_);
    Nodes bar;
    // Put in the fixed bar above the save button, so a refusal is visible wherever the form is
    // scrolled to.
    if (error_) bar.push_back(errorBox());
    bar.push_back(Row{.gap = 12,
                      .children = {Expanded{.child = Text{.key = "recipe-bar-cost",
                                                          .text = PriceFormatter::format(figures.perUnit) + " per " + unitWord(true),
                                                          .style = {.weight = 700}, .maxLines = 2}},
                                   saveButton("Save")}});
    return Box{.color = context.theme().colors.background,
               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {AppBar{.title = title(),
                                                   .leading = IconButton{.key = "recipe-back", .icon = "arrow_back",
                                                                         .onPressed = [this] { closePopup(this->context()); },
                                                                         .enabled = !saving_, .tooltip = "Back"}},
                                            Expanded{.child = Scroll{.child = Center{.child = Box{
                                                                         .padding = EdgeInsets::all(16), .maxWidth = 720.0,
                                                                         .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                         .mainAxisSize = MainAxisSize::min,
                                                                                         .children = {std::move(form), std::move(cost)}}}}}},
                                            Box{.padding = EdgeInsets::all(12), .color = context.theme().colors.surface,
                                                .shadows = {Shadow{.color = Color::rgb(0).withOpacity(0.12), .blur = 8}},
                                                .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min, .children = std::move(bar)}}}}};
  }

  std::string title() const { return recipeEditorTitle(props().recipe, props().factory); }

  // Where picking and creating a dish meet. An empty option, as when the popup gave no choice,
  // leaves the current dish, price and name alone.
  void selectDish(const std::optional<IngredientOption>& option) {
    if (!option) return;
    setState([&] {
      dish_ = *option;
      sellingPrice_ = option->price;
      // The recipe takes the dish's name only while its own is blank, so a name already typed
      // survives a change of dish.
      if (trimText(name_.text()).empty()) name_.setText(option->name);
    });
  }

  async::Task<void> pickDish() {
    // Taken before the wait, because the editor can be gone by the time the popup answers. After
    // co_await the token, itself a local of the coroutine, must be tested before any member is
    // touched.
    const auto alive = lifetime();
    ProductOptionPickerProps picker = props().factory ? ProductOptionPickerProps::billOfMaterialsProduct() : ProductOptionPickerProps::recipeDish();
    const std::optional<IngredientOption> picked = co_await showProductOptionPicker(context(), std::move(picker));
    if (!alive) co_return;
    selectDish(picked);
  }

  async::Task<void> createDish() {
    const auto alive = lifetime();
    ProductsNotifier& products = read(productsProvider.notifier());
    // Holds the notifier for the length of the popup, since showNewDish is given only a reference
    // to it and the wait may outlast its other owners.
    auto keep = products.shared_from_this();
    // The recipe name typed so far is passed along trimmed, and so is the lifetime token.
    const std::optional<IngredientOption> dish = co_await showNewDish(context(), products, trimText(name_.text()), alive);
    if (!alive) co_return;
    selectDish(dish);
  }

  async::Task<void> addIngredient() {
    const auto alive = lifetime();
    const std::optional<IngredientOption> picked = co_await showProductOptionPicker(context(), ProductOptionPickerProps::recipeIngredient());
    if (!alive || !picked) co_return;
    // Checked against the dish chosen so far; with none chosen yet there is nothing to compare and
    // the pick goes on to the next check.
    if (dish_ && dish_->id == picked->id) {
      props().snacks.show(AppSnackBar::error("A dish cannot be its own ingredient."));
      co_return;
    }
    // Compared by product id, not by name, so two products that share a name can both be added
    // while the same product is refused a second time.
    for (const auto& line : lines_) {
      if (line->draft.productId == picked->id) {
        props().snacks.show(AppSnackBar::error(picked->name + " is already in the recipe."));
        co_return;
      }
    }
    setState([&] { addLine(RecipeLineDraft::fromOption(*picked)); });
  }

  // A snapshot of the form with the numbers still as typed text; recipeSaveRefusal judges it and
  // recipeFromDraft converts it. The original recipe travels with it, and its presence is what
  // later makes save() update instead of create.
  RecipeDraft draft() const {
    RecipeDraft d{.factory = props().factory, .original = props().recipe,
                  .dishId = dish_ ? std::optional<std::int64_t>(dish_->id) : std::nullopt,
                  .name = name_.text(), .makes = makes_.text(), .of = of_.text(), .prepMinutes = prep_.text(),
                  .cookingMinutes = cooking_.text(), .steps = steps_.text(), .lines = drafts()};
    // Added in screen order, straight from the controllers, since a stage keeps no other copy of
    // its text.
    for (const auto& stage : stages_) d.stages.push_back({.name = stage->name.text(), .minutes = stage->minutes.text()});
    return d;
  }

  // Takes one snapshot of the form, checks it, converts it and hands the write to the base view's
  // helpers. Nothing is sent when the check refuses: the reason goes into error_ and the editor
  // stays open with its contents.
  async::Task<void> save() {
    // A second press can arrive before the disabled button has been drawn, so the flag is checked
    // here too.
    if (saving_) co_return;
    const RecipeDraft current = draft();
    if (auto refusal = recipeSaveRefusal(current)) {
      setState([&] { error_ = std::move(refusal); });
      co_return;
    }
    // Must come after the refusal check, so that only a draft that passed it is converted. The
    // units are needed again here, as they were for costing.
    const Recipe recipe = recipeFromDraft(current, units_);
    auto repository = read(productionRepositoryProvider);
    // Passed on as a callback, not run here, so the helper decides when the lists and the details
    // page are read again. All three are named because each holds recipe data that this save makes
    // stale.
    auto reread = [this] {
      invalidate(recipesProvider);
      invalidate(menuRecipesProvider);
      invalidate(recipeDetailsProvider);
    };
    if (current.original) {
      // Repository, id and recipe are captured by value, so typing during the save cannot alter
      // what is sent. As this lambda is a coroutine, its captures live in the lambda object, which
      // has to outlast the task it returns.
      auto write = [repository, id = current.original->id, recipe]() -> async::Task<void> { co_await repository->updateRecipe(id, recipe); };
      co_await saveThrough(std::move(write), std::move(reread), "Recipe saved");
      co_return;
    }
    // A new recipe goes under the editor's key: pressed again after a lost answer it is the same recipe.
    auto create = [repository, recipe](std::string key) -> async::Task<void> { co_await repository->createRecipe(recipe, std::move(key)); };
    co_await createThrough(key_, recipe.toCreateJson(), ProductionRepository::kRecipesPath, std::move(create), std::move(reread),
                           "Recipe saved");
  }

  TextController name_, makes_, of_, prep_, cooking_, steps_;
  std::optional<IngredientOption> dish_;
  // Zero stands for no known price and hides the price, margin and food cost.
  double sellingPrice_ = 0;
  // The second list holds removed rows until the frame without them is shown; nothing reads it for
  // costing or saving.
  std::vector<std::unique_ptr<RecipeLineState>> lines_, releasedLines_;
  std::vector<std::unique_ptr<RecipeStageState>> stages_, releasedStages_;
  std::vector<UnitOfMeasurement> units_;
  bool mayCreate_ = false;
  int nextKey_ = 0;
  // Belongs to the editor and not to a single save() call, so each attempt from the same open form
  // passes the same key object. A newly opened editor starts with its own.
  WriteKey key_{"recipe"};
};

}  // namespace

// Content shown in a popup is wrapped so that it reads the same provider container as the screen
// that opened it; the lists the editor invalidates are then the ones that screen watches. Where
// the opener has no container above it, the content is returned unchanged.
Node withOpenerProviders(BuildContext& opener, Node content) {
  if (const ProviderContainerRef* scope = opener.find<ProviderContainerRef>()) {
    return view<ProviderScope>(ProviderScopeProps{.container = scope->container, .shared = scope->owner, .child = std::move(content)});
  }
  return content;
}

// Picks the layout once, by the window's width at opening: under 900 a dialog filling the window,
// otherwise a modal 1040 wide. The coroutine finishes when the popup closes, so a caller can wait
// for it; no result is passed back.
async::Task<void> openRecipeEditor(BuildContext& context, std::optional<Recipe> recipe, bool factory) {
  // Has to be worked out before the recipe is moved into the props below.
  const std::string title = recipeEditorTitle(recipe, factory);
  const bool page = context.metrics().size.width < 900;
  Node content = withOpenerProviders(
      context, view<RecipeEditor>(RecipeEditorProps{.recipe = std::move(recipe), .factory = factory, .page = page,
                                                    .snacks = windowSnackBars(context)},
                                  Key("recipe-editor")));
  if (!page) {
    co_await showModuleModal<bool>(context, title,
                                       factory ? "What goes into the product, the stages it goes through, and what it costs."
                                               : "The standard for the dish: what goes in, what it makes, what it costs.",
                                       factory ? "account_tree" : "menu_book", std::move(content), 1040.0);
    co_return;
  }
  // No margin, no corner radius, full height and a maximum width beyond any real window make the
  // dialog look like a page.
  DialogOptions options{.minWidth = 0, .maxWidth = 100000, .heightFactor = 1.0, .margin = 0, .radius = 0};
  // The page covers the window, so it gets a snack bar host of its own inside the dialog. The
  // content is captured by copy and copied again on each call, so the builder can run more than
  // once.
  OverlayBuilder builder = [content](BuildContext&) -> Node { return SnackBarHost{.child = content}; };
  co_await showDialog<bool>(context, options, std::move(builder));
}

// The switch names each tone and has no default, so a compiler can warn when a new one is added
// without a colour. Only the muted grey depends on the theme; it is also what an unlisted value
// would get.
ui::Color menuToneColor(MenuTone tone, bool dark) {
  switch (tone) {
    case MenuTone::good: return tones::kGreen;
    case MenuTone::fair: return tones::kAmber;
    case MenuTone::poor: return tones::kRed;
    case MenuTone::muted: break;
  }
  return moduleMutedColor(dark);
}
