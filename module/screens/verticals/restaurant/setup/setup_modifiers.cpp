// The Modifiers tab of the restaurant set-up ("Mixers & extras" in the bar) and the page that makes or
// edits one modifier group: its choice limits, its options with their price adjustments, and the products
// and categories it applies to. The group is checked on the page before it is sent; an option kept from
// the group goes back with its id, a new one without, and a removed one is left out.

#include <memory>

#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "providers/modules/restaurant_setup_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/product_option_picker.hpp"
#include "screens/verticals/restaurant/setup/restaurant_setup_rules.hpp"
#include "screens/verticals/restaurant/setup/setup_tabs.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "core/widgets/opener_scope.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "screens/shared/load_failure.hpp"

namespace {

using namespace ui;

// Saves the group; a new one (no id) goes under `key`.
using SaveGroup = std::function<async::Task<void>(ModifierGroupInfo group, std::optional<std::string> key)>;

// The page does not know the repository: it awaits onSave, which reports a failure by throwing.
// Without a group the page makes a new one.
struct ModifierGroupScreenProps {
  std::optional<ModifierGroupInfo> group = {};
  SaveGroup onSave = {};
  std::shared_ptr<WriteKey> createKey = {};  // the key of a new group, the tab's: it lives past the page
  bool isBar = false;
};

// One option row of the page.
struct ModifierDraft {
  std::optional<std::int64_t> id = {};
  // Both editors are held by pointer, so the address a TextField has stays the same when the rows
  // are reallocated, or when a removed row moves to released_.
  std::unique_ptr<TextController> name = {};
  std::unique_ptr<TextController> price = {};
  bool isDefault = false;
  bool isActive = true;
  int key = 0;  // stays with the row while rows above it go
};

// Holds everything typed for one group until it is saved. The props' group fills the editors once
// in initState and is not changed by edits; _submit goes back to it for the id and the display
// order, which have no field on the page.
class ModifierGroupScreen final : public ConsumerStatefulViewOf<ModifierGroupScreenProps> {
 public:
  void initState() override {
    const std::optional<ModifierGroupInfo>& group = props().group;
    // A new group starts as an optional single choice, minimum 0 and maximum 1, with one blank
    // option row to type in.
    if (!group) {
      min_.setText("0");
      max_.setText("1");
      addRow(std::nullopt);
      return;
    }
    name_.setText(group->name);
    min_.setText(std::to_string(group->minSelect));
    max_.setText(std::to_string(group->maxSelect));
    categories_ = group->categories;
    for (const std::int64_t id : group->products) {
      // A product whose name did not come with the group reads as "Product #12", so it can still
      // be seen and removed, and its id is kept on a save.
      const auto named = group->productNames.find(id);
      products_.emplace_back(id, named != group->productNames.end() ? named->second : "Product #" + std::to_string(id));
    }
    for (const ModifierOption& option : group->modifiers) addRow(option);
    // A group without options opens with a blank row, as a new group does.
    if (group->modifiers.empty()) addRow(std::nullopt);
    active_ = group->isActive;
  }

  void dispose() override {
    // released_ is emptied as well, since the page can close before the after-frame callback has
    // run.
    rows_.clear();
    released_.clear();
  }

  Node build(BuildContext& context) override;

  async::Task<void> _submit();
  async::Task<void> _addProduct();

 private:
  // Appends a blank row, or one filled from a saved option. Row keys come from a counter that only
  // goes up: after rows 0, 1 and 2, with 1 removed, the next row gets 3, so no widget key is used
  // twice on one page.
  void addRow(const std::optional<ModifierOption>& option) {
    ModifierDraft row{.key = nextRowKey_++};
    row.name = std::make_unique<TextController>(option ? option->name : std::string());
    // A price of 0 leaves the field empty, where the hint "0" shows instead.
    row.price = std::make_unique<TextController>(option && option->price != 0 ? typedNumberText(option->price, 2) : std::string());
    if (option) {
      row.id = option->id;
      row.isDefault = option->isDefault;
      row.isActive = option->isActive;
    }
    rows_.push_back(std::move(row));
  }
  // Looks the row up by its key, because its index shifts when rows above it go. An unknown key
  // removes nothing.
  void removeRow(int key) {
    setState([&] {
      for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        if (it->key != key) continue;
        // The fields on screen still point at this row's editors until the next frame, so the row
        // is moved aside first and destroyed only after that frame. The move has to come before
        // the erase.
        released_.push_back(std::move(*it));
        rows_.erase(it);
        // The erase invalidates the iterator, so the loop must end here.
        break;
      }
      afterFrame([this] { released_.clear(); });
    });
  }
  Node groupSettings(bool editable);
  Node optionsSection(bool editable);
  Node appliesTo(BuildContext& context, bool editable);

  TextController name_;
  TextController min_;
  TextController max_;
  // Ids only; the names come from the categories provider when the chips are built.
  std::vector<std::int64_t> categories_ = {};
  // Id and name of each chosen product, with no id twice. The name is for the chip alone: a save
  // sends just the ids.
  std::vector<std::pair<std::int64_t, std::string>> products_ = {};
  // In the order shown, which is also the order in which _submit puts the options into the form.
  std::vector<ModifierDraft> rows_ = {};
  // Removed rows whose editors have to last until the frame without them is built.
  std::vector<ModifierDraft> released_ = {};
  bool active_ = true;
  bool saving_ = false;
  std::optional<std::string> error_ = {};
  int nextRowKey_ = 0;
};

// Gathers the page into a form, has it checked, obtains a key for a new group, then saves and
// closes the page with `true`. On every other outcome the page stays open with its entries, so the
// user can correct them or press again.
async::Task<void> ModifierGroupScreen::_submit() {
  // A local of the coroutine, so it lasts through the wait for the save and ends with whichever
  // return is taken.
  const ui::PopupHold heldOpen(context());
  if (saving_) co_return;
  // The texts go over as typed, and reading the numbers is left to checkModifierGroup. The display
  // order cannot be edited here, so the opened group's is passed on; a new group gets 0.
  ModifierGroupForm form{.id = props().group ? props().group->id : std::nullopt,
                         .name = name_.text(),
                         .minimum = min_.text(),
                         .maximum = max_.text(),
                         .categories = categories_,
                         .isActive = active_,
                         .displayOrder = props().group ? props().group->displayOrder : 0};
  for (const auto& [id, name] : products_) form.products.push_back(id);
  // Every row goes into the form, blank ones included; what becomes of those is decided by the
  // check.
  for (const ModifierDraft& row : rows_) {
    form.options.push_back({.id = row.id, .name = row.name->text(), .price = row.price->text(), .isDefault = row.isDefault,
                            .isActive = row.isActive});
  }
  ModifierGroupCheck checked = checkModifierGroup(form);
  // A failed check ends here, before a key is asked for and before saving_ is set, so the page
  // stays editable.
  if (!checked.group) {
    setState([&] { error_ = checked.error; });
    co_return;
  }
  // A new group goes under the tab's key: pressed again after a lost answer it is one group, and other
  // entries wait until the groups were read again.
  std::optional<std::string> key;
  // An edited group has an id and needs no key: the null pointer skips both the request for one
  // here and the settling after the save.
  std::shared_ptr<WriteKey> keys = checked.group->id ? nullptr : props().createKey;
  if (keys) {
    // The key is asked for with the JSON of the checked group, not with the raw texts, so it goes
    // with what is about to be sent.
    const KeyedCreate attempt = keyedCreate(*keys, nlohmann::json(checked.group->toJson()));
    // Nothing is sent in this case; the page shows the reason and stays open.
    if (!attempt.key) {
      setState([&] { error_ = std::string(kCreateMayHaveBeenRecorded); });
      co_return;
    }
    key = attempt.key;
  }
  // Set only after the last early return, so none of them leaves the page locked.
  setState([&] {
    saving_ = true;
    error_.reset();
  });
  const auto alive = lifetime();
  std::exception_ptr failure = {};
  try {
    // The group and the key are moved away here, so the code after the wait works only with
    // `failure` and `keys`.
    co_await props().onSave(std::move(*checked.group), std::move(key));
  } catch (...) {
    failure = std::current_exception();
  }
  // Comes before the lifetime check, because the key belongs to the tab and must be told the
  // outcome even when the page has gone. Only locals are used, so nothing here needs the page.
  if (keys) settleCreate(*keys, failure, RestaurantServiceRepository::kModifierGroupsPath);
  if (!alive) co_return;
  if (!failure) {
    // This `true` is what _edit looks for. The back button closes without it, so leaving the page
    // causes no reading again and no message.
    closePopup(context(), true);
    co_return;
  }
  // Perhaps saved, or refused as the group moved on: the groups behind the dialog show what the server holds.
  if (failureLeavesPageStale(failure)) invalidate(modifierGroupsProvider);
  // A save whose answer never came says it may have been recorded, as the other set-up writes do.
  setState([&] {
    // Unlocks the page with the entries still in place, together with the message.
    saving_ = false;
    error_ = writeFailureText(failure);
  });
}

// Waits for the product picker and adds what was picked; leaving it without a choice changes
// nothing. A product already listed keeps its place and only takes over the picked name, so its id
// does not appear twice.
async::Task<void> ModifierGroupScreen::_addProduct() {
  const auto alive = lifetime();
  const std::optional<IngredientOption> picked = co_await showProductOptionPicker(context(), ProductOptionPickerProps::modifierProduct());
  if (!picked || !alive) co_return;
  setState([&] {
    for (auto& entry : products_) {
      if (entry.first != picked->id) continue;
      entry.second = picked->name;
      // Leaves only the setState callback, which skips the append below.
      return;
    }
    products_.emplace_back(picked->id, picked->name);
  });
}

// These text fields have no error line of their own: a wrong limit is reported in the footer after
// Save is pressed, by the check in _submit.
Node ModifierGroupScreen::groupSettings(bool editable) {
  return TavrinSectionCard{.child = Column{.gap = 12,
                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {TextField{.key = "group-name", .controller = &name_, .label = "Group name",
                                             .hint = props().isBar ? "e.g. Mixer" : "e.g. Cooking preference", .enabled = editable,
                                             .maxLength = 80},
                                   Switch{.key = "group-active", .value = active_,
                                          .onChanged = [this](bool on) { setState([&] { active_ = on; }); }, .enabled = editable,
                                          .label = "Available when ordering"},
                                   TextField{.key = "group-min", .controller = &min_, .label = "Minimum choices",
                                             .helper = "0 means optional", .enabled = editable},
                                   TextField{.key = "group-max", .controller = &max_, .label = "Maximum choices",
                                             .helper = "0 means unlimited", .enabled = editable}}},
                           .title = "Group settings", .look = CardLook::module};
}

// One card per row. The callbacks carry the row's key instead of an index or a reference, because
// the vector can shift or be reallocated between this build and a press.
Node ModifierGroupScreen::optionsSection(bool editable) {
  Nodes cards;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    ModifierDraft& row = rows_[i];
    const std::string key = std::to_string(row.key);
    const int rowKey = row.key;
    // Makes the toggle for one flag of one row, with the field given as a member pointer so that
    // Default and Active share the code. The row is searched for at the press; if it has gone,
    // nothing changes.
    auto flag = [this, rowKey](bool ModifierDraft::*field) {
      return [this, rowKey, field] {
        setState([&] {
          for (ModifierDraft& each : rows_) {
            if (each.key == rowKey) each.*field = !(each.*field);
          }
        });
      };
    };
    // The Default chip of an inactive option looks off and cannot be pressed, but isDefault keeps
    // its value. An option marked as default, then switched to inactive and back, shows as default
    // again.
    cards.push_back(Box{
        .key = Key("option-row-" + key),
        .padding = EdgeInsets::all(10),
        .border = Border{.color = Color::rgb(0xCBD5E1), .width = 1},
        .radius = BorderRadius::all(10),
        .child = Column{
            .gap = 8,
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .children = {Row{.gap = 8,
                             .children = {Expanded{.child = TextField{.key = Key("option-name-" + key), .controller = row.name.get(),
                                                                      .label = "Option name", .enabled = editable}},
                                          IconButton{.key = Key("option-remove-" + key), .icon = "close",
                                                     .onPressed = [this, rowKey] { removeRow(rowKey); }, .enabled = editable,
                                                     .tooltip = "Remove option"}}},
                         TextField{.key = Key("option-price-" + key), .controller = row.price.get(), .label = "Price adjustment per item",
                                   .hint = "0", .enabled = editable},
                         Wrap{.spacing = 8,
                              .children = {Chip{.key = Key("option-default-" + key), .label = "Default",
                                                .selected = row.isDefault && row.isActive,
                                                .onPressed = editable && row.isActive ? flag(&ModifierDraft::isDefault)
                                                                                      : std::function<void()>()},
                                           Chip{.key = Key("option-active-" + key), .label = "Active", .selected = row.isActive,
                                                .onPressed = editable ? flag(&ModifierDraft::isActive) : std::function<void()>()}}}}}});
  }
  cards.push_back(Align{.alignment = alignment::centerLeft,
                        .child = Button{.key = "option-add", .label = "Add option", .icon = "add", .variant = ButtonVariant::text,
                                        .onPressed = [this] { setState([&] { addRow(std::nullopt); }); }, .enabled = editable}});
  return TavrinSectionCard{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(cards)},
                           .title = "Options shown when ordering",
                           .subtitle = "Defaults are preselected. A price adjustment applies to each item ordered.",
                           .look = CardLook::module};
}

// Products are removed by their chips and added through the picker, while categories are switched
// on and off in place. The two lists are independent, so a group can use either or both.
Node ModifierGroupScreen::appliesTo(BuildContext& context, bool editable) {
  Nodes chips;
  for (const auto& [id, name] : products_) {
    // The handler copies the id. The loop's `id` refers into the very entry that the erase
    // removes, so comparing against it there would read a changed value.
    chips.push_back(Chip{.key = Key("group-product-" + std::to_string(id)), .label = name,
                         .onRemove = editable ? std::function<void()>([this, id = id] {
                           setState([&] { std::erase_if(products_, [&](const auto& entry) { return entry.first == id; }); });
                         })
                                              : std::function<void()>()});
  }
  const auto& categories = watch(categoriesProvider);
  Node picker;
  // Covers four cases: chips, a note for an empty list, a retry button after an error, and a
  // progress bar while loading. categories_ is left as it is in all of them, so a save made while
  // the list is not there still sends the chosen ids.
  if (const auto* loaded = categories.valueOrNull(); loaded && !categories.hasError()) {
    if (loaded->empty()) {
      picker = Text{.text = "No categories available."};
    } else {
      picker = setupCategoryPicker(*loaded, categories_,
                                   [this](std::int64_t id, bool on) {
                                     setState([&] {
                                       // Erasing first keeps an id from being listed twice. From
                                       // {7}, (3, true) gives {7, 3}, a repeated (3, true) gives
                                       // the same again, and (7, false) then leaves {3}.
                                       std::erase(categories_, id);
                                       if (on) categories_.push_back(id);
                                     });
                                   },
                                   editable);
    }
  } else if (categories.hasError()) {
    picker = Button{.key = "group-categories-retry", .label = "Retry loading categories", .variant = ButtonVariant::outlined,
                    .onPressed = [this] { invalidate(categoriesProvider); }};
  } else {
    picker = LinearProgress{};
  }
  (void)context;
  return TavrinSectionCard{.child = Column{.gap = 10,
                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {Wrap{.spacing = 8, .runSpacing = 6, .children = std::move(chips)},
                                   Align{.alignment = alignment::centerLeft,
                                         .child = Button{.key = "group-add-product", .label = "Add product", .icon = "add",
                                                         .variant = ButtonVariant::outlined,
                                                         .onPressed = [this] { spawnFor(*this, _addProduct(), "add product"); },
                                                         .enabled = editable}},
                                   Text{.text = "Categories", .style = {.weight = 700}}, std::move(picker)}},
                           .title = "Applies to", .subtitle = "Choose individual products, entire categories, or both.",
                           .look = CardLook::module};
}

// Everything is rebuilt from the page's own state; while saving_ is set, the fields, the back
// button and Save are all disabled.
Node ModifierGroupScreen::build(BuildContext& context) {
  const bool editable = !saving_;
  const Theme& theme = context.theme();
  const double width = context.metrics().size.width;
  Node content;
  // From a width of 900 the options get a column of their own beside the other two sections. Below
  // that, all three stand in one column with the options in the middle, so they come before the
  // products and categories.
  if (width >= 900) {
    content = Row{.gap = 16,
                  .crossAxisAlignment = CrossAxisAlignment::start,
                  .children = {Expanded{.child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                        .children = {groupSettings(editable), appliesTo(context, editable)}}},
                               Expanded{.child = optionsSection(editable)}}};
  } else {
    content = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {groupSettings(editable), optionsSection(editable), appliesTo(context, editable)}};
  }
  Nodes footer;
  if (error_) {
    footer.push_back(Text{.key = "group-error", .text = *error_, .style = {.color = theme.colors.error}, .align = TextAlign::center});
  }
  footer.push_back(Button{.key = "group-save", .label = saving_ ? "Saving..." : "Save",
                          .onPressed = [this] { spawnFor(*this, _submit(), "save modifier group"); }, .enabled = !saving_});
  // Disabled during a save, so that the page cannot be left this way while the answer is awaited.
  // The handler asks for this->context() at the press instead of holding on to build's parameter.
  Node back = IconButton{.key = "group-back", .icon = "arrow_back", .onPressed = [this] { closePopup(this->context()); },
                         .enabled = !saving_, .tooltip = "Back"};
  return Box{.key = "modifier-group-page",
             .color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = props().group ? "Edit modifier group" : "New modifier group",
                                                 .leading = std::move(back)},
                                          Expanded{.child = Scroll{.child = Box{.padding = EdgeInsets::all(16),
                                                                                .alignment = alignment::topCenter,
                                                                                .child = Box{.maxWidth = 1120.0, .child = std::move(content)}}}},
                                          Box{.padding = EdgeInsets::symmetric(16, 12),
                                              .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                              .children = std::move(footer)}}}}};
}

// A free coroutine rather than a coroutine lambda: its parameters are kept in its own frame, so
// the repository, the group and the key last until the request ends, whatever becomes of the
// closure that called it.
async::Task<void> saveGroupWith(std::shared_ptr<RestaurantServiceRepository> repository, ModifierGroupInfo group,
                                std::optional<std::string> key) {
  co_await repository->saveModifierGroup(std::move(group), std::move(key));
}
// Takes the shared pointer by value for the same reason, which keeps the repository alive until
// the delete is answered.
async::Task<void> deleteGroupWith(std::shared_ptr<RestaurantServiceRepository> repository, std::int64_t id) {
  co_await repository->deleteModifierGroup(id);
}

}  // namespace

// Opens the page on a copy of the group, or on none for a new one, and waits until it closes. The
// saving itself happens inside the page; here only its result is acted on.
async::Task<void> ModifiersTab::_edit(std::optional<ModifierGroupInfo> group) {
  const auto alive = lifetime();
  auto repository = read(restaurantServiceRepositoryProvider);
  // Each page this tab opens gets the same groupKey_. If an answer is lost and the user closes the
  // page, a new page carries on with that key instead of starting a fresh one.
  ModifierGroupScreenProps page{.group = std::move(group),
                                .onSave = [repository](ModifierGroupInfo saved, std::optional<std::string> key) {
                                  return saveGroupWith(repository, std::move(saved), std::move(key));
                                },
                                .createKey = groupKey_,
                                .isBar = props().isBar};
  // The scope is taken from the tab's context now, while the page itself is built later in the
  // popup. The page gets its own SnackBarHost there, and the props are captured by value so the
  // layer does not depend on this function's locals.
  OverlayBuilder layer = [page, scope = openerProviders(context())](BuildContext&) -> Node {
    return SnackBarHost{.child = scope(view<ModifierGroupScreen>(page))};
  };
  std::any result = co_await openPopup(context(), router::PopupKind::dialog, std::move(layer), false);
  if (!alive) co_return;
  // The pointer form of any_cast gives null instead of throwing when the result is empty or of
  // another type, so only a page closed with `true` counts as saved.
  if (const bool* saved = std::any_cast<bool>(&result); saved && *saved) {
    invalidate(modifierGroupsProvider);
    AppSnackBar::showSuccess(context(), "Modifier group saved");
  }
}

Node ModifiersTab::build(BuildContext& context) {
  const bool isBar = props().isBar;
  const auto& groups = watch(modifierGroupsProvider);
  // The names load apart from the groups. Until they are there the map is empty, and the groups
  // are listed all the same.
  const std::map<std::int64_t, std::string> names = setupCategoryMap(watch(categoriesProvider));
  std::optional<Nodes> rows;
  // With an error or no value yet, `rows` stays unset, which makes setupListPage show the failure
  // or the spinner.
  if (const auto* all = groups.valueOrNull(); all && !groups.hasError()) {
    Nodes column;
    // An empty list still sets `rows`, so the user sees this explanation and not a spinner.
    if (all->empty()) {
      column.push_back(Text{
          .key = "groups-empty",
          .text = isBar ? "Modifiers are the choices with a drink: \"Mixer\" (soda, tonic), \"Ice\" (with, without), \"Size\" (single, "
                          "double +1 000). Add a group and choose the categories it applies to."
                        : "Modifiers are the choices with a dish: \"Cooking\" (rare, medium, well done), \"Extras\" (cheese +500), "
                          "\"Sides\" (pick 2). Add a group and choose the categories it applies to.",
          .style = {.color = moduleMutedColor(context.theme().isDark())}});
    }
    for (const ModifierGroupInfo& group : *all) {
      const std::string id = std::to_string(group.id.value_or(0));
      Node remove = IconButton{.key = Key("group-delete-" + id),
                               .icon = "delete_outline",
                               .onPressed = [this, groupId = group.id.value_or(0)] {
                                 // One flag for the whole tab: while one group is being removed, a
                                 // press on any group's remove button is ignored.
                                 if (writing_) return;
                                 writing_ = true;
                                 auto repository = read(restaurantServiceRepositoryProvider);
                                 const auto alive = lifetime();
                                 std::function<async::Task<void>()> write = [repository, groupId] { return deleteGroupWith(repository, groupId); };
                                 // Carries its own lifetime token, since the shared write helper
                                 // calls it even when the tab has been closed in the meantime.
                                 std::function<void()> done = [this, alive] {
                                   if (alive) invalidate(modifierGroupsProvider);
                                 };
                                 // writing_ is reset by the callback given to spawnFor and not by
                                 // `done`, because `done` is not called for every failure and the
                                 // remove buttons would then stay dead.
                                 spawnFor(*this, runSetupWrite(*this, std::move(write), std::move(done)), [this] { writing_ = false; },
                                          "remove modifier group");
                               },
                               .tooltip = "Remove"};
      // The card opens the editor with a copy of the group as this build had it, so a later
      // reading of the list does not change what an open page started from.
      column.push_back(Tappable{.key = Key("group-card-" + id),
                                .onTap = [this, group] { spawnFor(*this, _edit(group), "edit modifier group"); },
                                .label = group.name,
                                .child = TavrinSectionCard{.title = modifierGroupTitle(group),
                                                           .subtitle = modifierGroupSubtitle(group, names),
                                                           .trailing = std::move(remove), .look = CardLook::module}});
    }
    rows = std::move(column);
  }
  // The error text only shows when `rows` is unset. The floating button opens the same editor
  // without a group, which makes a new one.
  return setupListPage(context, std::move(rows), groups.hasError() ? loadFailureText("the modifier groups", groups.error()) : std::string(), "groups-error",
                       FloatingActionButton{.key = "group-add", .icon = "add", .label = "Modifier group",
                                            .onPressed = [this] { spawnFor(*this, _edit(std::nullopt), "add modifier group"); }});
}
