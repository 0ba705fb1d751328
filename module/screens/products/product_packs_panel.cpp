/*
 * Shows how a product's stock is counted and which packs it has, and runs the dialog that moves
 * the count from a pack to the single items inside it. The wording and arithmetic sit in two plain
 * functions, so the dialog's summary, its Save button and the save itself work from the same
 * reading of the input. A tap on the panel goes through its change coroutine to a dialog; the
 * changed product comes back as the dialog's result and is handed to the owner's callback. The
 * panel draws from its props and keeps no product of its own, so new figures appear once the owner
 * passes them in. Code that resumes after a wait checks a lifetime token before it touches a view
 * again.
 */
#include "screens/products/product_packs_panel.hpp"

#include <algorithm>

#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/product_repository.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/catalogue_editing_rules.hpp"
#include "screens/products/pack_sizes_editor.hpp"
#include "screens/products/product_detail_rules.hpp"
#include "screens/products/product_form_rules.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scroll.hpp"

namespace {

using namespace ui;

using tones::kAmber;
using tones::kDeepBlue;
using tones::kRed;

// A unit that is itself a pack: packaging or custom.
bool isPackUnit(const UnitOfMeasurement& unit) {
  return unit.category == UnitCategory::packaging || unit.category == UnitCategory::custom;
}

// A product may have no unit. This and the two helpers below then give "unit", "quantity" and an
// empty symbol, so the sentences can still be put together.
std::string unitName(const Product& product) { return product.unit ? product.unit->name : std::string("unit"); }
std::string unitCategory(const Product& product) {
  return product.unit ? std::string(unitCategoryValue(product.unit->category)) : std::string("quantity");
}
std::string unitSymbol(const Product& product) { return product.unit ? product.unit->displaySymbol() : std::string(); }

// The word for the product's own unit in a sentence.
std::string stockWord(const Product& product, std::optional<double> count = std::nullopt) {
  // Without a count the word names the unit in general, as in "is kept in ..."; with one, the
  // wording can follow the number, as in "1 Box = 12 ...".
  return unitLabel(unitName(product), unitCategory(product), unitSymbol(product), count);
}

// Copies the active packs, smallest first. The sort is stable, so packs of equal size keep the
// product's order: sizes 12, 6, 12 come out as 6 and then the two 12s as they stood.
std::vector<ProductPackSize> activePacks(const Product& product) {
  std::vector<ProductPackSize> packs;
  for (const auto& pack : product.packSizes) {
    if (pack.isActive) packs.push_back(pack);
  }
  std::stable_sort(packs.begin(), packs.end(), [](const auto& a, const auto& b) { return a.quantity < b.quantity; });
  return packs;
}

// What the dialog works from: the product as it was on opening, the units already filtered for
// choice, and the two server calls as replaceable functions.
struct ChangeDialogProps {
  Product product;
  std::vector<UnitOfMeasurement> offered;
  StockUnitCalls calls;
};

// Asks for the new unit, how many of it one old unit holds, and a price. It closes with the
// changed product on success and with no value on Cancel, which is how the caller tells the two
// apart.
class ChangeStockUnitDialog final : public StatefulViewOf<ChangeDialogProps> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    const Color muted = context.theme().colors.onSurfaceVariant;
    // Worked out afresh on each build from the current choice and typed number, so labels, summary
    // and the Save button cannot drift apart.
    const StockUnitChangeTexts texts = stockUnitChangeTexts(p.product, chosenUnit(), howMany_.text());
    std::vector<DropdownOption> options;
    // The dropdown deals in text, so the id travels as decimal digits and parseWhole turns it back
    // when an option is picked.
    for (const auto& unit : p.offered) options.push_back({.value = std::to_string(unit.id.value_or(0)), .label = unit.name});
    const std::string prefix = PriceFormatter::inputPrefix();
    Nodes lines{
        Text{.text = texts.intro, .style = {.color = muted}},
        Dropdown{.key = "stock-unit-choice", .value = chosen_ ? std::optional<std::string>(std::to_string(*chosen_)) : std::nullopt,
                 .options = std::move(options),
                 .onChanged = [this](const std::optional<std::string>& value) {
                   // Picking a unit redraws the labels but leaves the price alone, because the
                   // suggestion depends on the selling price and the typed number, not on the
                   // unit.
                   setState([&] { chosen_ = value ? parseWhole(*value) : std::nullopt; });
                 },
                 .label = "Count in", .enabled = !saving_},
        TextField{.key = "stock-unit-how-many", .controller = &howMany_, .label = texts.howManyLabel, .enabled = !saving_,
                  .onChanged = [this](const std::string&) { setState([&] { suggestPrice(); }); }},
        TextField{.key = "stock-unit-price", .controller = &price_, .label = texts.priceLabel,
                  .prefix = prefix.empty() ? Node{} : Node{Text{.text = prefix}}, .enabled = !saving_,
                  .onChanged = [this](const std::string&) { priceTouched_ = true; }},
    };
    // The summary is built only for a usable choice; until then the texts hold no summary lines.
    if (texts.possible) {
      Nodes summary;
      for (std::size_t i = 0; i < texts.summary.size(); ++i) {
        summary.push_back(Text{.text = texts.summary[i], .style = {.size = 13, .weight = i == 0 ? 600 : 400}});
      }
      lines.push_back(Box{.key = "stock-unit-summary", .padding = EdgeInsets::all(12), .color = kDeepBlue.withOpacity(0.08),
                          .radius = BorderRadius::all(10),
                          .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min, .children = std::move(summary)}});
    }
    if (error_) lines.push_back(Text{.key = "stock-unit-error", .text = *error_, .style = {.color = kRed}});
    Node dialog = AlertDialog{
        .title = "Count in a smaller unit",
        .content = Scroll{.child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}},
        .actions = {Button{.key = "stock-unit-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "stock-unit-save", .label = saving_ ? "Changing..." : "Change unit",
                           .onPressed = [this] { spawnFor(*this, save(), "stock unit change"); },
                           .enabled = texts.possible && !saving_}}};
    return escapeCancels(std::move(dialog), saving_, [this] { closePopup(this->context()); });
  }

 private:
  // std::stoll throws both for text that is no number and for one out of range; either becomes
  // "nothing chosen" instead of escaping from the dropdown's callback.
  static std::optional<std::int64_t> parseWhole(const std::string& text) {
    try {
      return std::stoll(text);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // Finds the chosen id among the offered units. An id that is not on offer counts as no choice,
  // which keeps the change from being possible.
  std::optional<UnitOfMeasurement> chosenUnit() const {
    if (!chosen_) return std::nullopt;
    for (const auto& unit : props().offered) {
      if (unit.id == chosen_) return unit;
    }
    return std::nullopt;
  }

  // Refills the price as the number is typed, until the user edits the price. A missing or zero
  // number gives no suggestion and leaves the field's text as it is.
  void suggestPrice() {
    if (priceTouched_) return;
    const StockUnitChangeTexts texts = stockUnitChangeTexts(props().product, chosenUnit(), howMany_.text());
    if (texts.suggestedPrice) price_.setText(*texts.suggestedPrice);
  }

  async::Task<void> save() {
    // A local of the coroutine, so it lives across both server waits and is released when save
    // ends.
    const ui::PopupHold heldOpen(context());
    // The disabled button takes effect only with the next build, so a second press could still
    // start a save; this check ends it.
    if (saving_) co_return;
    const StockUnitChangeTexts texts = stockUnitChangeTexts(props().product, chosenUnit(), howMany_.text());
    // Repeats the button's condition, since the input is read again here, and makes the
    // dereferences of the number and the unit id below valid.
    if (!texts.possible || !texts.howMany || !chosen_) co_return;
    const PackPriceReading price = readPackPrice(price_.text());
    // Stops before attempted_ is set, so a refused price sends nothing and the next press still
    // counts as a first try.
    if (price.refused) {
      setState([&] { error_ = "The price \"" + trimText(price_.text()) + "\" is not an amount."; });
      co_return;
    }
    const auto alive = lifetime();
    // The calls, the product and the numbers are copied into the coroutine before the first wait,
    // so what is sent is what was checked, and the functions outlive their use even if the dialog
    // goes away.
    const StockUnitCalls calls = props().calls;
    const Product product = props().product;
    const std::int64_t productId = product.id.value_or(0);
    const std::int64_t unitId = *chosen_;
    const double perOldUnit = *texts.howMany;
    // Must be read before the block below sets attempted_; otherwise the first try would already
    // take the retry path.
    const bool retry = attempted_;
    setState([&] {
      saving_ = true;
      attempted_ = true;
      error_.reset();
    });
    std::optional<Product> result;
    std::string failure;
    // A failed reread also lands in the catch, so no change is sent while the product's real state
    // is unknown. The message is kept in a local and shown only after the lifetime check.
    try {
      if (retry) {
        // The last try may have reached the server and lost its answer: a second change would count the
        // stock in the new unit again (30 pieces becoming 360). Look first.
        Product fresh = co_await calls.reread(productId);
        const auto was = product.unit ? product.unit->id : std::nullopt;
        const auto now = fresh.unit ? fresh.unit->id : std::nullopt;
        // A unit other than the one at opening means the stock has already been converted: the
        // fresh product becomes the result and the change call below is skipped. The same unit
        // means the earlier try had no effect, so it is sent again.
        if (now != was) result = std::move(fresh);
      }
      if (!result) {
        Product changed = co_await calls.change(productId, unitId, perOldUnit, price.price);
        result = std::move(changed);
      }
    } catch (const std::exception& error) {
      failure = writeFailureText(error);
    }
    // The dialog may have gone during the wait. The context and the members below belong to it, so
    // nothing of it may be touched before this check.
    if (!alive) co_return;
    if (result) {
      closePopup(context(), *result);
      co_return;
    }
    // A failure keeps the dialog open with its input and enables the buttons again, while
    // attempted_ stays set so that the next press looks first.
    setState([&] {
      saving_ = false;
      error_ = failure.empty() ? std::string("The unit could not be changed.") : failure;
    });
  }

  TextController howMany_, price_;
  // Set by the first edit of the price and never cleared, so a later change of the number does not
  // overwrite what the user typed.
  bool priceTouched_ = false;
  // The id of the chosen unit rather than the unit itself; chosenUnit looks it up when needed.
  std::optional<std::int64_t> chosen_;
  bool saving_ = false;
  // True from the first request on, whatever its outcome, because an error alone does not show
  // whether the server made the change.
  bool attempted_ = false;
  std::optional<std::string> error_;
};

}  // namespace

// Builds the panel's wording with no view involved. The pack note is set only when the product's
// own unit is a pack, and the no-packs sentence is always filled in, leaving it to the panel to
// show it when the list is empty.
PacksPanelTexts packsPanelTexts(const Product& product) {
  PacksPanelTexts texts;
  texts.unitName = product.unit ? product.unit->name : std::string("No unit set");
  texts.priceEach = PriceFormatter::format(product.sellingPrice) + " each";
  texts.keptSentence = "Stock of " + product.name + " is kept in " + stockWord(product) +
                       " in every warehouse, so nothing ever rounds. Each warehouse can still show and enter it in a pack below.";
  if (product.unit && isPackUnit(*product.unit)) {
    texts.packNote = product.unit->name + " is a pack. If you also move, count or sell single items, count " + product.name +
                     " in its single item instead - your " + unitLabel(product.unit->name, "packaging", "") +
                     " become a pack of it.";
  }
  texts.noPacks = "No packs yet. If you also buy, move or sell " + product.name +
                  " in a larger pack, add it here and say how many " + unitLabel(unitName(product), unitCategory(product), "") +
                  " it holds.";
  for (const auto& pack : activePacks(product)) {
    PackLine line;
    line.title = "1 " + pack.unitName + " = " + formatQuantity(pack.quantity) + " " + stockWord(product, pack.quantity);
    line.subtitle = !pack.isActive || !pack.sellingPrice ? std::string("Not sold as a pack")
                                                         : "Sold at " + PriceFormatter::format(*pack.sellingPrice);
    if (!pack.barcode.empty()) line.subtitle += " - barcode " + pack.barcode;
    texts.packs.push_back(std::move(line));
  }
  return texts;
}

// Reads the typed number and derives the dialog's texts. The labels and a price suggestion are
// given even for an incomplete choice; the summary only once the change is possible.
StockUnitChangeTexts stockUnitChangeTexts(const Product& product, const std::optional<UnitOfMeasurement>& chosen,
                                          const std::string& howManyText) {
  StockUnitChangeTexts texts;
  texts.howMany = readTypedNumber(trimText(howManyText));
  const std::string newName = chosen ? chosen->name : std::string("new unit");
  const std::string newCategory = chosen ? std::string(unitCategoryValue(chosen->category)) : std::string("quantity");
  const std::string newSymbol = chosen ? chosen->displaySymbol() : std::string();
  auto newPlural = [&](std::optional<double> count) { return unitLabel(newName, newCategory, newSymbol, count); };
  const std::string current = product.unit ? product.unit->name : std::string();
  // The old unit is worded as packaging whatever its own category, since after the change it
  // remains as a pack.
  const std::string oldWord = unitLabel(current, "packaging", "");
  texts.intro = product.name + " is counted in " + oldWord +
                ". Count it in single items instead, so a shop can hold, count and sell them one by one.";
  texts.howManyLabel = "How many " + newPlural(std::nullopt) + " in one " + lowerText(current) + "?";
  texts.priceLabel = "Price of one " + lowerText(newName);
  // The test for more than zero keeps the division defined. A carton sold at 144 and holding 12
  // suggests 12 for each item.
  if (texts.howMany && *texts.howMany > 0) texts.suggestedPrice = typedNumberText(product.sellingPrice / *texts.howMany, 2);
  // The number must be above 1: at exactly 1, or below, the new unit would not be smaller than the
  // old one.
  texts.possible = chosen.has_value() && texts.howMany && *texts.howMany > 1;
  if (!texts.possible) return texts;
  const double per = *texts.howMany;
  // Stock is multiplied and cost divided by the same number, which is why the value holds: 3
  // cartons costing 120 each, with 12 in a carton, become 36 items costing 10 each, and both come
  // to 360.
  const double becomes = product.stockQuantity * per;
  texts.summary = {
      "What changes, once:",
      "- " + formatQuantity(product.stockQuantity) + " " + oldWord + " in stock become " + formatQuantity(becomes) + " " +
          newPlural(becomes) + ", in every warehouse.",
      "- Cost per " + lowerText(newName) + ": " + PriceFormatter::format(product.costPrice / per) + ". Stock value stays the same.",
      "- " + current + " stays a pack of " + formatQuantity(per) + ", selling at " + PriceFormatter::format(product.sellingPrice) + ".",
      "- Warehouses keep showing " + lowerText(current) + " counts; past sales and orders keep their quantities.",
  };
  return texts;
}

// Each function holds its own shared pointer, so the repository lives as long as any copy of the
// calls, including the one a running save keeps.
StockUnitCalls StockUnitCalls::of(std::shared_ptr<ProductRepository> repository) {
  StockUnitCalls calls;
  calls.change = [repository](std::int64_t productId, std::int64_t unitId, double perOldUnit, std::optional<double> price) {
    return repository->changeStockUnit(productId, unitId, perOldUnit, price);
  };
  calls.reread = [repository](std::int64_t productId) { return repository->getProduct(productId, true); };
  return calls;
}

// Filters the units, shows the dialog and announces success. Its result is empty when the dialog
// was closed without a change.
async::Task<std::optional<Product>> showChangeStockUnitDialog(BuildContext& context, async::LifetimeToken alive, Product product,
                                                              std::vector<UnitOfMeasurement> units, StockUnitCalls calls) {
  std::vector<UnitOfMeasurement> offered;
  const std::optional<std::int64_t> current = product.unit ? product.unit->id : std::nullopt;
  for (auto& unit : units) {
    // Inactive units and the product's present unit are left out. A product without a unit
    // excludes none, because there is no id to compare with.
    if (unit.isActive && !(current && unit.id == current)) offered.push_back(std::move(unit));
  }
  // Copied here because the product is moved into the builder below, and the success message still
  // needs the name.
  const std::string before = product.name;
  // A tap beside the dialog does not close it, so typed input is not lost by a stray touch.
  ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 520, .desktopMinWidth = 520};
  auto builder = [product = std::move(product), offered = std::move(offered), calls = std::move(calls)](BuildContext&) -> Node {
    // The props are copied from the captures rather than moved, so the builder can run more than
    // once and give the same content.
    return view<ChangeStockUnitDialog>(ChangeDialogProps{product, offered, calls});
  };
  std::optional<Product> changed = co_await showResponsiveDialog<Product>(context, options, builder);
  // Only the message needs the caller's view to be alive. The changed product is returned either
  // way, and the caller makes its own check before using it.
  if (changed && alive) {
    AppSnackBar::showSuccess(context, before + " is now counted in " + (changed->unit ? changed->unit->name : std::string("its new unit")));
  }
  co_return changed;
}

// Gathers the units and the repository's calls, then hands over to the overload above.
async::Task<std::optional<Product>> showChangeStockUnitDialog(BuildContext& context, async::LifetimeToken alive,
                                                              state::ConsumerRef& ref, Product product) {
  // The units the dialog offers: still loading, they are waited for, so the choice never opens empty; a
  // failed read opens the dialog with none to choose.
  std::vector<UnitOfMeasurement> units;
  // Units already loaded are copied at once, so the dialog opens without a wait.
  if (const auto* loaded = ref.read(unitsProvider).valueOrNull()) {
    units = *loaded;
  } else {
    try {
      std::vector<UnitOfMeasurement> read = co_await ref.read(unitsProvider.future());
      units = std::move(read);
    } catch (const std::exception&) {
    }
    // The context and ref belong to the caller's view, which may have gone while the units loaded;
    // both are used below.
    if (!alive) co_return std::nullopt;
  }
  StockUnitCalls calls = StockUnitCalls::of(ref.read(productRepositoryProvider));
  co_return co_await showChangeStockUnitDialog(context, std::move(alive), std::move(product), std::move(units), std::move(calls));
}

Node ProductPacksPanel::build(BuildContext& context) {
  const Product& product = props().product;
  watch(unitsProvider);  // loaded ahead of the unit dialog, which offers them
  const PacksPanelTexts texts = packsPanelTexts(product);
  const auto& colors = context.theme().colors;
  // Both buttons need the right to edit and a unit on the product, since a pack's size and a unit
  // change are both stated in terms of that unit.
  const bool canChange = props().mayEdit && product.unit.has_value();
  // Puts the title in front of the given rows, so the lists below hold only their own content.
  auto card = [&](const std::string& title, Nodes children) -> Node {
    children.insert(children.begin(), Text{.text = title, .style = {.size = 16, .weight = 700}});
    return Box{.padding = EdgeInsets::all(16), .color = colors.surface, .border = Border{.color = colors.outline, .width = 1},
               .radius = BorderRadius::all(12),
               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = std::move(children)}};
  };

  Nodes counted{Row{.gap = 12,
                    .children = {Expanded{.child = Text{.key = "packs-unit-name", .text = texts.unitName, .style = {.size = 20, .weight = 700}}},
                                 Text{.text = texts.priceEach, .style = {.weight = 600}}}},
                Text{.text = texts.keptSentence, .style = {.size = 13, .color = colors.onSurfaceVariant}}};
  if (texts.packNote) {
    counted.push_back(Box{.key = "packs-note", .padding = EdgeInsets::all(12), .color = kAmber.withOpacity(0.12),
                          .radius = BorderRadius::all(10), .child = Text{.text = *texts.packNote, .style = {.size = 13}}});
  }
  if (canChange) {
    counted.push_back(Align{.alignment = alignment::centerLeft,
                            .child = Button{.key = "packs-change-unit", .label = "Count in a smaller unit", .icon = "call_split",
                                            .variant = ButtonVariant::outlined,
                                            .onPressed = [this] { spawnFor(*this, change(true), "stock unit"); }, .enabled = !open_}});
  }

  Nodes packs;
  if (texts.packs.empty()) {
    packs.push_back(Text{.key = "packs-none", .text = texts.noPacks, .style = {.color = colors.onSurfaceVariant}});
  }
  for (const auto& line : texts.packs) {
    packs.push_back(Row{.gap = 12,
                        .children = {Icon{.name = "inventory_2", .size = 22, .color = colors.onSurfaceVariant},
                                     Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                              .children = {Text{.text = line.title, .style = {.weight = 700}},
                                                                           Text{.text = line.subtitle,
                                                                                .style = {.size = 13, .color = colors.onSurfaceVariant}}}}}}});
  }
  if (canChange) {
    packs.push_back(Align{.alignment = alignment::centerLeft,
                          .child = Button{.key = "packs-edit", .label = texts.packs.empty() ? "Add a pack" : "Edit packs",
                                          .icon = texts.packs.empty() ? "add" : "edit", .variant = ButtonVariant::tonal,
                                          .onPressed = [this] { spawnFor(*this, change(false), "pack sizes"); }, .enabled = !open_}});
  }
  return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {card("Counted in", std::move(counted)), card("Packs", std::move(packs))}};
}

async::Task<void> ProductPacksPanel::change(bool unit) {
  // One flag covers both buttons, so the unit dialog and the pack editor cannot be open together,
  // even if a second tap arrives before the disabled buttons are drawn.
  if (open_) co_return;
  const auto alive = lifetime();
  // Copied before the wait, so the callback of the moment of the tap is the one called, even if
  // the panel has been given new props since.
  const auto onChanged = props().onChanged;
  setState([&] { open_ = true; });
  std::optional<Product> changed;
  if (unit) {
    changed = co_await showChangeStockUnitDialog(context(), alive, ref(), props().product);
  } else {
    changed = co_await showPackSizesEditor(context(), alive, ref(), props().product);
  }
  // If the panel has gone, neither its state nor the owner's callback is touched.
  if (!alive) co_return;
  setState([&] { open_ = false; });
  // An empty result means nothing was changed, so the owner is not told; the callback itself may
  // also be unset.
  if (changed && onChanged) onChanged(*changed);
}
