/*
 * Builds two dialogs, one that plans a work order and one that edits the costing rates, with the
 * functions that open them. Each dialog keeps its entries and a saving flag in its view; its save
 * checks the entries, sends them through the manufacturing repository, then closes the popup with
 * a result or stays open on failure. For a work order the opener waits for that result, reloads
 * the factory data and moves on to the order's page. The settings dialog reloads and reports by
 * itself. Since a view can go away during a wait, each save checks its lifetime before touching
 * members again.
 */
#include "screens/production/manufacturing/factory_dialogs.hpp"

#include <chrono>
#include <exception>
#include <memory>

#include "core/utils/money.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/whole_numbers.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/manufacturing_providers.hpp"
#include "providers/modules/production_providers.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/production/manufacturing/manufacturing_shared.hpp"
#include "screens/shared/page_navigation.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/snack_bar_messenger.hpp"

using namespace ui;

namespace {

// The common layout of both dialogs' rows: stretched to the dialog's width and only as tall as the
// rows, as the column sits in a scroll.
Node dialogColumn(Nodes rows) {
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

// ---- the new work order ----

struct NewWorkOrderProps {
  // Only its id is used; name, unit and cost are taken from the loaded recipes, so an outdated
  // copy from the opener does no harm to the estimate.
  std::optional<Recipe> recipe;
  std::optional<double> quantity;
  bool operator==(const NewWorkOrderProps&) const = default;
};

class NewWorkOrder final : public ConsumerStatefulViewOf<NewWorkOrderProps> {
 public:
  // The opener's values are starting values: they are copied into the form here and build does not
  // read the props again, so later typing stands. The id is taken unchecked; save decides whether
  // it is on offer.
  void initState() override {
    if (props().recipe) recipeId_ = props().recipe->id;
    if (props().quantity) quantity_.setText(formatQuantity(*props().quantity));
  }

  Node build(BuildContext&) override {
    const auto& loaded = watch(recipesProvider);
    std::vector<Recipe> choices;
    // Recipes that failed to load count as none, even if an older value is still there. save
    // applies the same condition, so it accepts no recipe that the list would not show.
    if (loaded.hasValue() && !loaded.hasError()) {
      for (const Recipe& recipe : loaded.value()) {
        if (recipe.isActive) choices.push_back(recipe);
      }
    }
    // Points into `choices`, which must not change from here on. It stays null while the recipes
    // load or when the id is not among the active ones; recipeId_ is kept, so the choice appears
    // once the list has it.
    const Recipe* chosen = nullptr;
    for (const Recipe& recipe : choices) {
      if (recipeId_ && recipe.id == *recipeId_) chosen = &recipe;
    }
    Nodes rows;
    if (error_) rows.push_back(Text{.key = "new-order-error", .text = *error_, .style = {.color = tones::kRed}});
    std::vector<DropdownOption> options;
    // The id travels as text, since dropdown values are strings, and is parsed back on a change.
    // Two recipes with the same product name therefore stay distinct.
    for (const Recipe& recipe : choices) options.push_back({.value = std::to_string(recipe.id), .label = recipe.productName});
    rows.push_back(Dropdown{.key = "new-order-recipe", .value = chosen ? std::optional<std::string>(std::to_string(chosen->id)) : std::nullopt,
                            .options = std::move(options),
                            .onChanged = [this](const std::optional<std::string>& value) {
                              setState([&] { recipeId_ = value ? parseWholeNumber(*value) : std::nullopt; });
                            },
                            .label = "Make"});
    if (choices.empty()) {
      rows.push_back(Text{.key = "new-order-no-recipes", .text = "Add a bill of materials under Products first.", .style = {.size = 12}});
    }
    // Text that does not read as a number counts as 0 here, which merely leaves the estimate out;
    // the refusal comes in save.
    const double quantity = readAmount(quantity_.text()).value_or(0);
    std::string helper;
    // Cost per portion times the quantity: at 3.20 a portion, 25 gives about 80 in materials.
    if (chosen && quantity > 0) helper = "About " + PriceFormatter::format(chosen->costing.perPortion * quantity) + " in materials";
    // The text already sits in the controller, so the empty setState serves only to rebuild, which
    // recomputes the estimate under the field.
    rows.push_back(TextField{.key = "new-order-quantity", .controller = &quantity_, .label = "How many", .helper = std::move(helper),
                             .suffix = chosen ? Node(Text{.text = chosen->yieldUnit}) : Node{},
                             .onChanged = [this](const std::string&) { setState([] {}); }});
    std::vector<DropdownOption> priorities;
    for (std::string_view p : kWorkOrderPriorities) priorities.push_back({.value = std::string(p), .label = priorityLabel(p)});
    rows.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Expanded{.child = Button{.key = "new-order-due", .label = due_ ? "Due " + factoryDayMonth(*due_) : "Due date",
                                                             .icon = "calendar_today", .variant = ButtonVariant::outlined,
                                                             .onPressed = [this] { spawnFor(*this, pickDue(), "choosing a due date"); }}},
                                    Expanded{.child = Dropdown{.key = "new-order-priority", .value = priority_, .options = std::move(priorities),
                                                               .onChanged = [this](const std::optional<std::string>& value) {
                                                                 // A cleared choice falls back to "normal", so an
                                                                 // order is not sent without a priority.
                                                                 setState([&] { priority_ = value && !value->empty() ? *value : "normal"; });
                                                               },
                                                               .label = "Priority"}}}});
    rows.push_back(TextField{.key = "new-order-notes", .controller = &notes_, .label = "Notes (optional)",
                             .hint = "e.g. for the Zavuna order, oak finish"});
    // Both buttons are disabled during a save. The save button is otherwise enabled even with an
    // incomplete form, as save itself answers with the message at the top.
    return AlertDialog{
        .key = "new-work-order",
        .title = "New work order",
        .content = Box{.width = 460, .child = Scroll{.child = dialogColumn(std::move(rows))}},
        .actions = {Button{.key = "new-order-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "new-order-save", .label = saving_ ? "Saving..." : "Plan it",
                           .onPressed = [this] { spawnFor(*this, save(), "planning a work order"); }, .enabled = !saving_}}};
  }

 private:
  // Offers today up to 365 days ahead and opens on the date chosen before, or a week from today:
  // on 1 March it starts at 8 March.
  async::Task<void> pickDue() {
    const auto alive = lifetime();
    const Date today = localDateOf(currentTimestamp());
    DatePickerOptions options{.initial = due_.value_or(daysAfter(today, 7)), .first = today, .last = daysAfter(today, 365), .title = "Due date"};
    const std::optional<Date> picked = co_await showDatePicker(context(), options);
    // The dialog may have closed while the picker was open, so the lifetime is tested before any
    // member is touched. Leaving the picker without a date keeps the earlier one.
    if (alive && picked) setState([&] { due_ = *picked; });
  }

  async::Task<void> save() {
    // Scoped to the whole coroutine, so the hold spans the wait for the server and ends at
    // whichever return is taken.
    const ui::PopupHold heldOpen(context());
    // Catches a second press that arrives before the rebuild has disabled the button.
    if (saving_) co_return;
    const double quantity = readAmount(quantity_.text()).value_or(0);
    // Only a recipe the list offers counts as chosen (one given by the opener may be inactive or gone).
    bool offered = false;
    const auto& recipes = read(recipesProvider);
    if (recipeId_ && recipes.hasValue() && !recipes.hasError()) {
      for (const Recipe& recipe : recipes.value()) offered = offered || (recipe.isActive && recipe.id == *recipeId_);
    }
    // One message covers a missing recipe and a quantity that is empty, unreadable, zero or
    // negative. Nothing has been sent or marked as saving at this point.
    if (!offered || quantity <= 0) {
      setState([&] { error_ = "Choose what to make and how many."; });
      co_return;
    }
    const std::string notes = trimText(notes_.text());
    // These are the values createWorkOrder sends below, given to keyedCreate along with the key. A
    // field added to the order belongs in both places, or two different orders would look alike
    // here. A missing due date is written as an empty string.
    const nlohmann::json content{{"recipe", *recipeId_}, {"quantity", quantity}, {"due", due_ ? formatIsoDate(*due_) : std::string()},
                                 {"priority", priority_}, {"notes", notes}};
    const KeyedCreate create = keyedCreate(key_, content);
    setState([&] { keyedSaveBegun(create, saving_, error_); });
    // Without a key nothing is sent: the factory data is read again and the dialog stays open.
    if (!create.key) {
      refreshFactory(container());
      co_return;
    }
    // Taken before the wait, because afterwards the view can no longer be asked whether it still
    // exists.
    const auto alive = lifetime();
    auto factory = read(manufacturingRepositoryProvider);
    std::optional<WorkOrder> planned;
    // Kept beyond the catch block, since both settling the key and the choice to reload depend on
    // the kind of failure. It stays null on success.
    std::exception_ptr failure;
    std::string failureText;
    try {
      planned = co_await factory->createWorkOrder(*recipeId_, quantity, due_, priority_, notes, *create.key);
    } catch (const std::exception& error) {
      failure = std::current_exception();
      failureText = writeFailureText(error);
    }
    // Must come before any use of key_, saving_ or context(), which belong to a view that may be
    // gone.
    if (!alive) co_return;
    // Runs for success and failure alike, ahead of the branches, so that the key is settled before
    // the popup closes or another attempt starts.
    settleCreate(key_, failure, kAnyReadBack);
    if (planned) {
      // The order is the dialog's result: openNewWorkOrder receives it and does the reload and the
      // page change.
      closePopup(context(), *planned);
      co_return;
    }
    // No answer came: the work orders behind the dialog show whether it was planned.
    if (failureLeavesPageStale(failure)) refreshFactory(container());
    // The entries are left untouched, so the user can correct them or try again with the failure
    // shown at the top.
    setState([&] {
      saving_ = false;
      error_ = failureText;
    });
  }

  // May hold an id that is not in the list, when the opener's recipe is inactive or gone.
  std::optional<std::int64_t> recipeId_;
  TextController quantity_;
  std::optional<Date> due_;
  std::string priority_ = "normal";
  TextController notes_;
  bool saving_ = false;
  std::optional<std::string> error_;
  // Lives as long as the dialog rather than one save, so that a repeated attempt meets the state
  // the previous one left.
  WriteKey key_{"work-order"};
};

// ---- the costing settings ----

class SettingsDialog final : public ConsumerStatefulViewOf<SnackBarMessenger> {
 public:
  Node build(BuildContext& context) override {
    const auto& loaded = watch(factorySettingsProvider);
    const bool ready = loaded.hasValue() && !(loaded.hasError() && !loaded.isLoading());
    // The settings arrive through the watch, so the fields are filled during the first build that
    // has them. Only once: a later rebuild or reload would otherwise overwrite what is being
    // typed.
    if (ready && !filled_) {
      filled_ = true;
      fill(loaded.value());
    }
    Node content;
    if (!ready) {
      content = SizedBox{.height = 160, .child = Center{.child = CircularProgress{.key = "factory-settings-loading"}}};
    } else {
      // Turns the prefix into capitals while it is typed: "ab" becomes "AB".
      std::vector<InputFilter> capitals{[](const std::string&, const std::string& proposed) { return upperAscii(proposed); }};
      content = dialogColumn(
          {Text{.text = "A finished unit costs its materials, the labour booked to its work order and overhead - rent, power, machines - "
                        "charged at these rates.",
                .style = {.color = moduleMutedColor(context.theme().isDark())}},
           TextField{.key = "factory-overhead-hour", .controller = &fields_[kOverheadPerHour], .label = "Overhead per labour hour",
                     .error = amountError(kOverheadPerHour), .filters = {numberEntryFilter({.negative = true})}},
           TextField{.key = "factory-overhead-unit", .controller = &fields_[kOverheadPerUnit], .label = "Overhead per good unit",
                     .error = amountError(kOverheadPerUnit), .filters = {numberEntryFilter({.negative = true})}},
           TextField{.key = "factory-labour-rate", .controller = &fields_[kDefaultLabourRate], .label = "Default labour rate an hour",
                     .helper = "For workers with no hourly or daily rate on their staff record", .error = amountError(kDefaultLabourRate),
                     .filters = {numberEntryFilter({.negative = true})}},
           TextField{.key = "factory-lot-prefix", .controller = &fields_[kLotPrefix], .label = "Lot number prefix", .filters = std::move(capitals)}});
    }
    // Saving waits for the loaded settings; before that the fields are blank, and blank amounts
    // would be sent as zero rates.
    const bool canSave = ready && !saving_;
    return AlertDialog{
        .key = "factory-settings",
        .title = "Costing settings",
        .content = Box{.width = 460, .child = Scroll{.child = std::move(content)}},
        .actions = {Button{.key = "factory-settings-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "factory-settings-save", .label = saving_ ? "Saving..." : "Save",
                           .onPressed = [this] { spawnFor(*this, save(), "saving the costing settings"); }, .enabled = canSave}}};
  }

 private:
  void fill(const FactorySettings& settings) {
    // A rate of 0 is shown as an empty field, which factorySettingsBody turns back into "0.00", so
    // an untouched zero survives a save.
    const auto amount = [](double value) { return value == 0 ? std::string() : typedNumberText(value, 2); };
    fields_[kOverheadPerHour].setText(amount(settings.overheadPerLabourHour));
    fields_[kOverheadPerUnit].setText(amount(settings.overheadPerUnit));
    fields_[kDefaultLabourRate].setText(amount(settings.defaultLabourRate));
    fields_[kLotPrefix].setText(settings.lotPrefix);
  }

  // Shown under an amount that did not read at the last save.
  std::string amountError(FactorySettingsField field) const { return unreadable_[field] ? "Enter a number" : std::string(); }

  async::Task<void> save() {
    const ui::PopupHold heldOpen(context());
    if (saving_) co_return;
    std::array<std::string, kFactorySettingsFieldCount> texts;
    // One copy of the texts serves both the body and the error marks, so the two cannot disagree.
    for (int i = 0; i < kFactorySettingsFieldCount; ++i) texts[i] = fields_[i].text();
    std::optional<nlohmann::ordered_json> body = factorySettingsBody(texts);
    setState([&] {
      // Covers the amounts only, which relies on kLotPrefix standing after them in the enum. The
      // marks are set anew at each save, so a corrected field loses its error.
      for (int i = 0; i < kLotPrefix; ++i) unreadable_[i] = !readAmount(texts[i]);
    });
    // An amount did not read: the marks set above show which one, and nothing is sent. saving_ has
    // not been set yet, so there is nothing to undo.
    if (!body) co_return;
    const auto alive = lifetime();
    // Copied out of the props because the message is shown after the popup has been closed.
    const SnackBarMessenger snacks = props();
    setState([&] { saving_ = true; });
    auto factory = read(manufacturingRepositoryProvider);
    // Fetched before the wait, as the settings are invalidated even when the dialog has gone by
    // then and container() could no longer be called.
    state::Container& providers = container();
    std::optional<std::string> failure;
    try {
      nlohmann::json sent = std::move(*body);
      co_await factory->saveSettings(std::move(sent));
    } catch (const std::exception& error) {
      failure = writeFailureText(error);
      // Settings whose answer was lost may have been saved: they are read again.
      if (failureLeavesPageStale(std::current_exception())) providers.invalidate(factorySettingsProvider);
    }
    // Stands before the lifetime check on purpose of order: the stored rates have changed, whether
    // or not the dialog is still there to say so.
    if (!failure) providers.invalidate(factorySettingsProvider);
    if (!alive) co_return;
    if (!failure) {
      closePopup(context(), true);
      snacks.show(AppSnackBar::success("Costing settings saved"));
      co_return;
    }
    // The dialog stays open with its texts, and the next save builds its body from them again,
    // since this one was moved away.
    setState([&] { saving_ = false; });
    snacks.show(AppSnackBar::error(*failure));
  }

  // Indexed by FactorySettingsField, so the enum's order is also the order of these controllers
  // and of the texts given to factorySettingsBody.
  std::array<TextController, kFactorySettingsFieldCount> fields_;
  // Set by save for the amounts; the prefix's entry stays false, as any text is accepted there.
  std::array<bool, kFactorySettingsFieldCount> unreadable_{};
  bool filled_ = false;
  bool saving_ = false;
};

}  // namespace

// All or nothing: "12.5", "" and "8" give "12.50", "0.00" and "8.00", while "abc" in any amount
// gives no body at all.
std::optional<nlohmann::ordered_json> factorySettingsBody(const std::array<std::string, kFactorySettingsFieldCount>& texts) {
  const std::optional<double> perHour = readAmount(texts[kOverheadPerHour]);
  const std::optional<double> perUnit = readAmount(texts[kOverheadPerUnit]);
  const std::optional<double> labourRate = readAmount(texts[kDefaultLabourRate]);
  if (!perHour || !perUnit || !labourRate) return std::nullopt;
  // The ordered type keeps the keys in the order they are added. The amounts go in as text with
  // two decimals, not as JSON numbers.
  nlohmann::ordered_json body;
  body["overhead_per_labour_hour"] = twoDecimalText(*perHour);
  body["overhead_per_unit"] = twoDecimalText(*perUnit);
  body["default_labour_rate"] = twoDecimalText(*labourRate);
  const std::string prefix = trimText(texts[kLotPrefix]);
  // Checked after trimming, so a prefix of spaces alone also becomes "LOT".
  body["lot_prefix"] = prefix.empty() ? "LOT" : prefix;
  return body;
}

async::Task<void> openNewWorkOrder(const StatefulView& screen, state::Container& providers, std::optional<Recipe> recipe,
                                   std::optional<double> quantity) {
  // `screen` and `providers` are references that the coroutine does not keep alive. `recipe` and
  // `quantity` are its own copies.
  const auto alive = screen.lifetime();
  // Captures copies, as the builder may run again while the dialog is open.
  OverlayBuilder builder = [recipe, quantity](BuildContext&) -> Node {
    return view<NewWorkOrder>(NewWorkOrderProps{.recipe = recipe, .quantity = quantity}, Key("new-work-order-view"));
  };
  ResponsiveDialogOptions options;
  OverlayBuilder scoped = withOpenerScopes(screen.context(), std::move(builder));
  const std::optional<WorkOrder> planned = co_await showResponsiveDialog<WorkOrder>(screen.context(), std::move(options), std::move(scoped));
  // Cancelling gives no order and ends here. The lifetime is tested first, so neither reference is
  // used once the screen is gone.
  if (!alive || !planned) co_return;
  refreshFactory(providers);
  pushFromPage(screen.context(), factoryWorkOrderRoute(planned->id()));
}

async::Task<void> openFactorySettings(BuildContext& context) {
  // The messenger is looked up from the opener's context before the dialog exists and handed in as
  // the dialog's props.
  OverlayBuilder builder = [snacks = windowSnackBars(context)](BuildContext&) -> Node {
    return view<SettingsDialog>(snacks, Key("factory-settings-view"));
  };
  ResponsiveDialogOptions options;
  OverlayBuilder scoped = withOpenerScopes(context, std::move(builder));
  // The result is ignored: the dialog has already reloaded the settings and shown its message, so
  // nothing is left to do and `context` is not used after the wait.
  co_await showResponsiveDialog<bool>(context, std::move(options), std::move(scoped));
}
