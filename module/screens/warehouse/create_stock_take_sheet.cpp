/*
 * Builds a form over one draft, checks that draft, turns it into a request body, and creates and
 * starts a stock take from it. Every control writes into the draft, and build reads it back to
 * decide which sections to show. Pressing start runs validation, then the body builder, then a
 * coroutine that creates the take if no id is held yet and starts it. That id sits in a shared
 * pointer owned jointly by the view and the running coroutine, so a later press can tell a failed
 * create from a failed start. A started take is made current before the sheet closes with true.
 */
#include "screens/warehouse/create_stock_take_sheet.hpp"

#include "core/components/standard_page.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/stock_takes_provider.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/value_choice.hpp"
#include "screens/warehouse/stock_take_counting.hpp"
#include "ui/controls.hpp"
#include "ui/layout.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

using tones::kDeepAmber;

// The value goes into the draft and out as take_type, and the rest of the code compares against
// these exact strings. The label is for display. The wide chip layouts in build index three
// entries directly, so a fourth would appear only in the narrowest layout.
constexpr ValueChoice kTakeTypes[] = {{"full", "Full Count"}, {"partial", "Partial Count"}, {"cycle", "Cycle Count"}};
constexpr ValueChoice kFrequencies[] = {{"daily", "Daily"},     {"weekly", "Weekly"},       {"biweekly", "Every two weeks"},
                                        {"monthly", "Monthly"}, {"quarterly", "Quarterly"}};
constexpr ValueChoice kPriorities[] = {{"a_items", "Critical items"},     {"b_items", "Important items"}, {"c_items", "Routine items"},
                                       {"high_value", "High-value items"}, {"fast_moving", "Fast-moving items"}};
// Used to turn a location's stored type into a readable label; the user does not choose from this
// list.
constexpr ValueChoice kLocationTypes[] = {{"zone", "Zone"}, {"aisle", "Aisle"}, {"shelf", "Shelf"}, {"bin", "Bin"}, {"floor", "Floor"}};

// Any type other than partial or cycle gets the full count text.
std::string typeHelpText(const std::string& type) {
  if (type == "partial") return "Partial count is a one-off audit of a chosen category or location. It must have a scope.";
  if (type == "cycle") {
    return "Cycle count is a recurring control count. Choose which kind of stock to check often and set the next planned count date.";
  }
  return "Full count includes every stocked item in the selected warehouse.";
}

// Gives an empty string for a missing, non-text or unlisted type, which lets the caller leave the
// brackets out of the label.
std::string locationTypeLabel(const json& value) {
  if (!value.is_string()) return {};
  for (const auto& type : kLocationTypes) {
    if (value.get<std::string>() == type.value) return type.label;
  }
  return {};
}

// Turns a dropdown's text value back into an id. A null or empty value and an id of 0 all mean no
// choice, so "7" gives 7 while "0" clears the field.
std::optional<std::int64_t> idOf(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  const std::int64_t id = stockTakeInt(json(*value));
  return id == 0 ? std::nullopt : std::optional<std::int64_t>(id);
}

// The reverse of idOf. It uses the same std::to_string form as the option values, so the dropdown
// can match the current choice to its option.
std::optional<std::string> valueOf(std::optional<std::int64_t> id) {
  return id ? std::optional<std::string>(std::to_string(*id)) : std::nullopt;
}

// Null becomes an empty string, which callers treat as absent. A string is returned without JSON
// quotes, and anything else as its JSON text, so the number 40 gives "40".
std::string textOf(const json& value) {
  if (value.is_null()) return {};
  return value.is_string() ? value.get<std::string>() : value.dump();
}

Node sectionTitle(const std::string& text) { return Text{.text = text, .style = {.size = 14, .weight = 700}}; }

Date today() { return localDateOf(currentTimestamp()); }

}  // namespace

// ---- rules ----

std::optional<std::string> stockTakeValidationMessage(const StockTakeDraft& draft) {
  // Either filter alone satisfies the scope rule; both may be set together.
  const bool scoped = draft.categoryId || draft.locationId;
  // Checks run in order and the first failure is the one reported, so a partial count with neither
  // warehouse nor scope asks for the warehouse first.
  if (!draft.warehouseId) return "Select a warehouse first";
  if (draft.takeType == "partial" && !scoped) return "Partial count requires a category or location scope";
  if (draft.takeType == "cycle" && draft.cycleFrequency.empty()) return "Cycle count requires a repeat frequency";
  // A scope can stand in for the stock focus: a weekly cycle with no focus but category 5 passes,
  // and the same draft without the category is refused.
  if (draft.takeType == "cycle" && draft.cyclePriority.empty() && !scoped) return "Cycle count requires a stock focus, category, or location";
  return std::nullopt;
}

json stockTakeCreationBody(const StockTakeDraft& draft) {
  // Expects a draft that passed validation; without a warehouse the id would go out as 0. A
  // partial count of warehouse 3 limited to category 5 yields warehouse_id 3, take_type "partial",
  // the notes and filter_category_id 5, with no cycle keys.
  json body{{"warehouse_id", draft.warehouseId.value_or(0)}, {"take_type", draft.takeType}, {"notes", draft.notes}};
  // Filters are left out of a full count even if the draft still holds them, and an unset filter
  // is omitted rather than sent as null.
  if (draft.takeType != "full") {
    if (draft.categoryId) body["filter_category_id"] = *draft.categoryId;
    if (draft.locationId) body["filter_location_id"] = *draft.locationId;
  }
  // The draft has cycle defaults from the start, so this test is what keeps them out of full and
  // partial requests.
  if (draft.takeType == "cycle") {
    body["cycle_frequency"] = draft.cycleFrequency;
    body["cycle_priority"] = draft.cyclePriority;
    body["next_cycle_date"] = formatIsoDate(draft.nextCycleDate);
  }
  return body;
}

std::string stockTakeLocationLabel(const json& location) {
  const std::string code = textOf(stockTakeField(location, "code"));
  const json& nameValue = stockTakeField(location, "name");
  // A null name falls back to a general word so the label is never just a code with a dangling
  // dash. With no code, a null name and type "bin", the result is "Location (Bin)".
  const std::string name = nameValue.is_null() ? std::string("Location") : textOf(nameValue);
  std::string label = code.empty() ? name : code + " - " + name;
  const std::string type = locationTypeLabel(stockTakeField(location, "location_type"));
  if (!type.empty()) label += " (" + type + ")";
  return label;
}

std::optional<std::string> stockTakeLocationSubtitle(const json& location) {
  std::vector<std::string> parts;
  if (const std::string path = textOf(stockTakeField(location, "path")); !path.empty()) parts.push_back(path);
  if (const std::string barcode = textOf(stockTakeField(location, "barcode")); !barcode.empty()) parts.push_back("Barcode " + barcode);
  // A JSON null already became an empty string in textOf; the second test drops a capacity stored
  // as the text "null".
  if (const std::string capacity = textOf(stockTakeField(location, "max_capacity")); !capacity.empty() && capacity != "null") {
    parts.push_back("Capacity " + capacity);
  }
  if (parts.empty()) return std::nullopt;
  std::string joined;
  // The separator goes before every part but the first, so a missing part leaves no gap: path
  // "Z1/A1", no barcode and capacity 40 give "Z1/A1 | Capacity 40".
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? " | " : "") + parts[i];
  return joined;
}

std::optional<std::int64_t> stockTakeLocationWarehouseId(const json& location) {
  // The warehouse may be a plain id or an object with its own id, under any of these keys. The
  // first key with a non-null value decides, even if it yields 0, which is returned as unknown.
  // For example, a null warehouse_id next to a warehouse object with id 3 gives 3.
  for (const char* key : {"warehouse_id", "warehouse", "warehouseId"}) {
    const json& value = stockTakeField(location, key);
    if (value.is_null()) continue;
    const std::int64_t id = value.is_object() ? stockTakeInt(stockTakeField(value, "id")) : stockTakeInt(value);
    return id == 0 ? std::nullopt : std::optional<std::int64_t>(id);
  }
  return std::nullopt;
}

async::Task<json> createAndStartStockTake(std::shared_ptr<WarehouseRepository> repository, json body,
                                          std::shared_ptr<std::optional<std::int64_t>> createdId, std::string key) {
  // With an id already held, both the check for other open takes and the create are skipped.
  // Otherwise the take created by the earlier press could itself be found in progress and block
  // its own restart.
  if (!createdId->has_value()) {
    // One count of a warehouse at a time: a second one would count the same shelves against moving figures.
    const std::int64_t warehouse = stockTakeInt(stockTakeField(body, "warehouse_id"));
    StockTakesQuery open{.status = std::string("in_progress"), .warehouseId = warehouse};
    for (const json& take : co_await repository->getStockTakes(std::move(open))) {
      const json& status = stockTakeField(take, "status");
      // The status and the warehouse are checked again on each returned row, so a row outside the
      // requested filter cannot block the create.
      if (!status.is_string() || status.get<std::string>() != "in_progress") continue;
      const json& of = stockTakeField(take, "warehouse");
      // The warehouse can arrive as an object, a bare id or a separate warehouse_id. All three are
      // reduced to one number before comparing.
      const std::int64_t takeWarehouse =
          stockTakeInt(of.is_null() ? stockTakeField(take, "warehouse_id") : of.is_object() ? stockTakeField(of, "id") : of);
      if (takeWarehouse != warehouse) continue;
      // Thrown before the create is sent, so createdId stays empty and the caller shows this text
      // as the failure.
      throw ApiException(stockTakeText(take, "take_number", "Another stock take") +
                         " is still in progress in this warehouse. Complete or cancel it before starting another.");
    }
    // The body is moved away here, so anything needed from it, such as the warehouse id above, has
    // to be read earlier.
    json created = co_await repository->createStockTake(std::move(body), std::move(key));
    // An answer without an id is handed back unchanged: there is nothing to start, and createdId
    // stays empty.
    if (!created.is_object() || !created.contains("id")) co_return created;
    *createdId = stockTakeInt(created["id"]);
  }
  // The id is present on both paths, either held on entry or stored just above. It is stored
  // before this call so that it survives if the start throws.
  json started = co_await repository->startStockTake(**createdId);
  co_return started;
}

// ---- the sheet ----

void CreateStockTakeSheet::initState() { draft_.nextCycleDate = daysAfter(today(), 7); }

// Only a switch to a full count clears the scope. Moving between partial and cycle keeps it, so a
// category picked for a partial count is still selected in the cycle form.
void CreateStockTakeSheet::_setTakeType(std::string type) {
  setState([&] {
    draft_.takeType = std::move(type);
    if (draft_.takeType == "full") {
      draft_.categoryId.reset();
      draft_.locationId.reset();
    }
  });
}

// One press of the start button, from validation to closing the sheet. Depending on createdId_ it
// either creates and starts a take or starts the one already created.
async::Task<void> CreateStockTakeSheet::_createStockTake() {
  const ui::PopupHold heldOpen(context());
  // There is no suspension between this test and the line that sets the flag, so two quick presses
  // cannot both get through.
  if (submitting_) co_return;
  if (const auto message = stockTakeValidationMessage(draft_)) {
    showSnackBar(context(), SnackBar{.message = *message});
    co_return;
  }
  // The lifetime token, popup handle, provider container and repository are taken before the first
  // wait, while the view is known to exist.
  const auto alive = lifetime();
  PopupHandle sheet = popupOf(context());
  state::Container* providers = &container();
  std::shared_ptr<WarehouseRepository> repository = read(warehouseRepositoryProvider);
  json body = stockTakeCreationBody(draft_);
  // Remembered now because the call below may fill createdId_. Afterwards the id alone would not
  // tell whether this press did the creating.
  const bool creating = !createdId_->has_value();
  std::string key;
  if (creating) {
    // The key is requested for this exact body. If none is given, nothing is sent and the user is
    // told that the create may already have been recorded.
    const KeyedCreate create = keyedCreate(createKey_, body);
    if (!create.key) {
      showSnackBar(context(), SnackBar{.message = kCreateMayHaveBeenRecorded});
      co_return;
    }
    key = *create.key;
  }
  // Set only after every early return above, so a refused press leaves the buttons usable.
  setState([&] { submitting_ = true; });
  std::optional<std::string> failure;
  std::exception_ptr thrown;
  json started;
  try {
    // The callee gets its own share of createdId_, so it can store the new id even if the view is
    // destroyed during the wait. When a take already exists, the body and the empty key passed
    // here go unused.
    started = co_await createAndStartStockTake(repository, std::move(body), createdId_, std::move(key));
  } catch (const std::exception& error) {
    // Kept as well as the message because settling the key and judging the write outcome both need
    // the exception itself.
    thrown = std::current_exception();
    // A create whose answer never came says so below; a failed start of a take created is told in the
    // server's words, and a press again starts that take under the same key.
    failure = failureText(error);
  }
  // Everything after this touches members or the context, so the coroutine must end here if the
  // view is gone.
  if (!alive.alive()) co_return;
  // The create is recorded once the take's id is known, whatever became of its start.
  if (creating) settleCreate(createKey_, createdId_->has_value() ? std::exception_ptr() : thrown, WarehouseRepository::kStockTakesPath);
  setState([&] { submitting_ = false; });
  if (failure) {
    // Only a create whose answer never came may have left a take unknown to the sheet; a failed start of a
    // take created is told as it is, and a press again starts that take.
    if (!createdId_->has_value() && writeOutcomeOf(thrown) == WriteOutcome::unknown) {
      // Reloads the list in the background so that a take the server did record can show up there;
      // the message does not wait for it.
      async::spawn(read(stockTakesProvider.notifier()).refresh(), "stock takes refresh");
      showSnackBar(context(), SnackBar{.message = kMayHaveBeenRecorded});
      co_return;
    }
    showSnackBar(context(), SnackBar{.message = "Failed to create stock take: " + *failure});
    co_return;
  }
  if (!started.is_object() || !started.contains("id")) co_return;
  // The take must become current before the close, because the close is what lets the waiting page
  // go on to use it.
  setCurrentStockTake(*providers, std::move(started));
  sheet.close(std::any(true));
}

async::Task<void> CreateStockTakeSheet::pickNextCycleDate() {
  const auto alive = lifetime();
  const Date now = today();
  // The range runs from today to 730 days ahead: opened on 1 March 2025, the last day offered is 1
  // March 2027.
  DatePickerOptions options{.initial = draft_.nextCycleDate, .first = now, .last = daysAfter(now, 730), .title = "Next count"};
  const auto chosen = co_await showDatePicker(context(), options);
  // Dismissing the picker gives no value and keeps the earlier date. The lifetime test comes first
  // because the sheet may have gone while the picker was open.
  if (alive.alive() && chosen) setState([&] { draft_.nextCycleDate = *chosen; });
}

// Shared by partial and cycle counts. The flag changes the wording and the scope reminder, while
// the fields edit the same two draft values.
Node CreateStockTakeSheet::scopeControls(BuildContext& context, bool partial) {
  const auto& colors = context.theme().colors;
  const std::string categoryHint = partial ? "Select category" : "All categories in cycle group";
  const std::string locationHint = partial ? "Select location" : "All locations in cycle group";
  Nodes parts{sectionTitle(partial ? "Partial Count Scope" : "Cycle Count Scope"),
              Text{.text = partial ? "Choose the exact category or warehouse location for this one-off count."
                                   : "Optionally narrow this recurring cycle to a category or location.",
                   .style = {.size = 12, .color = colors.onSurfaceVariant}}};
  const auto& categories = watch(categoriesProvider);
  if (const auto* list = categories.valueOrNull()) {
    // The leading option has no value; choosing it passes through idOf and clears the category.
    std::vector<DropdownOption> options{{.value = std::nullopt, .label = categoryHint}};
    for (const auto& category : *list) {
      // A category without an id could not be stored in the draft or sent as a filter.
      if (!category.id) continue;
      options.push_back({.value = std::to_string(*category.id), .label = category.name, .searchText = category.name + " " + category.slug});
    }
    parts.push_back(SearchableDropdownField{.key = "stock-take-category", .options = std::move(options), .value = valueOf(draft_.categoryId),
                                            .onChanged = [this](const std::optional<std::string>& value) {
                                              setState([&] { draft_.categoryId = idOf(value); });
                                            },
                                            .labelText = "Category", .hintText = categoryHint, .searchHintText = "Search categories",
                                            .clearable = true});
  } else if (categories.isLoading()) {
    parts.push_back(SizedBox{.width = 20, .height = 20, .child = CircularProgress{}});
  }
  // The provider is keyed by the warehouse, so choosing another one makes the next build watch
  // that warehouse's locations.
  const auto& locations = watch(stockLocationsProvider(draft_.warehouseId));
  if (const auto* list = locations.valueOrNull()) {
    std::vector<DropdownOption> options;
    for (const auto& location : *list) {
      const auto owner = stockTakeLocationWarehouseId(location);
      // Drops locations known to belong elsewhere but keeps those whose warehouse is not stated.
      // With warehouse 3 chosen, owner 3 and no owner are listed and owner 4 is not.
      if (owner && owner != draft_.warehouseId) continue;
      const std::int64_t id = stockTakeInt(stockTakeField(location, "id"));
      const std::string label = stockTakeLocationLabel(location);
      const auto subtitle = stockTakeLocationSubtitle(location);
      std::string search;
      if (location.is_object()) {
        // Every field of the location goes into the search text, so it can be found by values the
        // row does not display. Nested values are added as JSON text.
        for (const auto& [key, value] : location.items()) search += textOf(value) + " ";
      }
      search += " " + label + " " + subtitle.value_or("");
      options.push_back({.value = std::to_string(id), .label = label, .subtitle = subtitle.value_or(""), .searchText = search});
    }
    // Chosen before the placeholder row is inserted, while an empty list still means there are no
    // locations.
    const std::string first = !options.empty()     ? locationHint
                              : !draft_.warehouseId ? "Select warehouse first"
                                                    : "No locations found for selected warehouse";
    // The size is read before the insertion takes place, so it counts real locations only. The row
    // can be picked to clear the choice when there are some, and is a disabled notice when there
    // are none.
    options.insert(options.begin(), DropdownOption{.value = std::nullopt, .label = first, .enabled = options.size() > 0});
    parts.push_back(SearchableDropdownField{.key = "stock-take-location", .options = std::move(options), .value = valueOf(draft_.locationId),
                                            .onChanged = [this](const std::optional<std::string>& value) {
                                              setState([&] { draft_.locationId = idOf(value); });
                                            },
                                            .labelText = "Location",
                                            .hintText = draft_.warehouseId ? locationHint : "Select warehouse first",
                                            .searchHintText = "Search locations", .clearable = true,
                                            .enabled = draft_.warehouseId.has_value()});
  } else if (locations.isLoading()) {
    parts.push_back(SizedBox{.width = 20, .height = 20, .child = CircularProgress{}});
  }
  // Mirrors the partial rule in stockTakeValidationMessage, so the requirement is visible before
  // the button is pressed. Change the two together.
  if (partial && !draft_.categoryId && !draft_.locationId) {
    parts.push_back(Text{.key = "stock-take-scope-needed", .text = "Partial counts require at least one scope.", .style = {.size = 12, .color = kDeepAmber}});
  }
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(parts)};
}

Node CreateStockTakeSheet::cyclePlanControls(BuildContext&) {
  // A generic lambda, because the choice arrays differ in length and so in type.
  auto dropdown = [](const char* key, const char* label, const auto& choices, const std::string& value,
                     std::function<void(std::string)> change) -> Node {
    std::vector<DropdownOption> options;
    for (const auto& choice : choices) options.push_back({.value = std::string(choice.value), .label = choice.label});
    return Dropdown{.key = key, .value = value, .options = std::move(options),
                    .onChanged = [change](const std::optional<std::string>& chosen) {
                      if (chosen && !chosen->empty()) change(*chosen);
                    },
                    .label = label};
  };
  Node frequency = dropdown("stock-take-frequency", "Repeat every", kFrequencies, draft_.cycleFrequency,
                            [this](std::string value) { setState([&] { draft_.cycleFrequency = std::move(value); }); });
  Node priority = dropdown("stock-take-priority", "Stock focus", kPriorities, draft_.cyclePriority,
                           [this](std::string value) { setState([&] { draft_.cyclePriority = std::move(value); }); });
  // The nodes are captured by value because the builder runs with layout constraints, possibly
  // after this method has returned.
  Node pickers = LayoutBuilder{.builder = [frequency, priority](BuildContext&, const Constraints& constraints) -> Node {
    // At exactly 520 wide the two fields get (520 - 12) / 2 = 254 each; anything narrower stacks
    // them.
    if (constraints.maxWidth >= 520) {
      return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Expanded{.child = frequency}, Expanded{.child = priority}}};
    }
    return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {frequency, priority}};
  }};
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {sectionTitle("Cycle Plan"), std::move(pickers),
                             Button{.key = "stock-take-next-date", .label = "Next count: " + BusinessLocale::date(draft_.nextCycleDate),
                                    .icon = "calendar_today", .variant = ButtonVariant::outlined,
                                    .onPressed = [this] { spawnFor(*this, pickNextCycleDate(), "next cycle date"); }, .expand = true}}};
}

Node CreateStockTakeSheet::build(BuildContext& context) {
  const auto& colors = context.theme().colors;
  const WarehousesState& warehouses = watch(warehousesProvider);
  std::vector<DropdownOption> warehouseOptions;
  for (const auto& warehouse : warehouses.warehouses) {
    warehouseOptions.push_back({.value = std::to_string(warehouse.id), .label = warehouse.name, .subtitle = warehouse.code,
                                .searchText = warehouse.name + " " + warehouse.code + " " + warehouse.city + " " + warehouse.country});
  }
  Nodes chips;
  for (const auto& type : kTakeTypes) {
    // The handler owns a string copy of the value, so it does not depend on the loop variable.
    chips.push_back(Chip{.key = std::string("stock-take-type-") + type.value, .label = type.label,
                         .selected = draft_.takeType == type.value,
                         .onPressed = [this, value = std::string(type.value)] { _setTakeType(value); }});
  }
  Node typeChips = LayoutBuilder{.builder = [chips](BuildContext&, const Constraints& constraints) -> Node {
    // At 460 three chips share 460 - 16 = 444, or 148 each. From 340 up to there, two per row get
    // at least (340 - 8) / 2 = 166. Below 340 each chip takes a full row.
    if (constraints.maxWidth >= 460) {
      return Row{.gap = 8, .children = {Expanded{.child = chips[0]}, Expanded{.child = chips[1]}, Expanded{.child = chips[2]}}};
    }
    if (constraints.maxWidth >= 340) {
      // The empty box fills the second half of the last row, so the third chip keeps the width of
      // those above it.
      return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {Row{.gap = 8, .children = {Expanded{.child = chips[0]}, Expanded{.child = chips[1]}}},
                                 Row{.gap = 8, .children = {Expanded{.child = chips[2]}, Expanded{.child = SizedBox{}}}}}};
    }
    return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = chips};
  }};
  Nodes form{sectionTitle("Warehouse"),
             SearchableDropdownField{.key = "stock-take-warehouse", .options = std::move(warehouseOptions),
                                     .value = valueOf(draft_.warehouseId),
                                     .onChanged = [this](const std::optional<std::string>& value) {
                                       // A location belongs to a warehouse, so it is dropped
                                       // whenever the warehouse changes; keeping it could send a
                                       // filter from another warehouse. The category is not tied
                                       // to one and stays.
                                       setState([&] {
                                         draft_.warehouseId = idOf(value);
                                         draft_.locationId.reset();
                                       });
                                     },
                                     .hintText = "Select Warehouse", .searchHintText = "Search warehouses"},
             sectionTitle("Stock Take Type"), std::move(typeChips)};
  if (draft_.takeType == "partial") form.push_back(scopeControls(context, true));
  if (draft_.takeType == "cycle") {
    form.push_back(cyclePlanControls(context));
    form.push_back(scopeControls(context, false));
  }
  form.push_back(sectionTitle("Notes (Optional)"));
  // Typing updates the draft without setState, since nothing in build reads the notes. The
  // controller is a member, so the text outlives each rebuild.
  form.push_back(TextField{.key = "stock-take-notes", .controller = &notes_, .hint = "Add any notes about this stock take...",
                           .multiline = true, .minLines = 3, .maxLines = 3,
                           .onChanged = [this](const std::string& text) { draft_.notes = text; }});
  form.push_back(Box{.padding = EdgeInsets::all(12), .color = colors.primary.withOpacity(0.08), .radius = BorderRadius::all(10),
                     .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                  .children = {Icon{.name = "info_outline", .color = colors.primary},
                                               Expanded{.child = Text{.key = "stock-take-type-help", .text = typeHelpText(draft_.takeType),
                                                                      .style = {.size = 12}}}}}});
  // Hidden while a request runs, so it does not claim that the take is unstarted during the
  // attempt to start it.
  if (createdId_->has_value() && !submitting_) {
    form.push_back(Text{.key = "stock-take-created-note",
                        .text = "The stock take was created but not started. Start Stock Take tries to start it again.",
                        .style = {.size = 12, .color = kDeepAmber}});
  }
  // Only a missing warehouse or a running request disables the button. The other rules are checked
  // on the press, which explains the failure in a message.
  const bool canStart = draft_.warehouseId && !submitting_;
  // Only the form scrolls; the title and the buttons stay outside the scroll area and remain
  // visible. Cancel is disabled during a request.
  return Box{.key = "create-stock-take-sheet",
             .padding = EdgeInsets::only(16, 0, 16, 16),
             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {Row{.gap = 10, .children = {Icon{.name = "inventory", .color = colors.primary},
                                                                      Expanded{.child = SheetTitleBar{.title = "New Stock Take"}}}},
                                          Expanded{.child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                   .mainAxisSize = MainAxisSize::min,
                                                                                   .children = std::move(form)}}},
                                          Row{.gap = 12,
                                              .children = {Expanded{.child = Button{.key = "create-stock-take-cancel", .label = "Cancel",
                                                                                    .variant = ButtonVariant::outlined,
                                                                                    .onPressed = [this] { closePopup(this->context()); },
                                                                                    .enabled = !submitting_, .expand = true}},
                                                           Expanded{.flex = 2,
                                                                    .child = Button{.key = "create-stock-take-start", .label = "Start Stock Take",
                                                                                    .onPressed = [this] { spawnFor(*this, _createStockTake(), "stock take start"); },
                                                                                    .enabled = canStart, .loading = submitting_,
                                                                                    .expand = true}}}}}}};
}

async::Task<bool> showCreateStockTakeSheet(BuildContext& context) {
  SheetOptions options{.initialHeightFactor = 0.85, .maxHeightFactor = 0.92};
  // The opener's scope is captured when the sheet is requested and applied whenever the overlay
  // builds its content.
  OverlayBuilder builder = [scope = openerProviders(context)](BuildContext&) -> Node {
    return SnackBarHost{.child = scope(view<CreateStockTakeSheet>())};
  };
  const auto started = co_await showBottomSheet<bool>(context, options, std::move(builder));
  // Closing without a result, as Cancel does, counts as false.
  co_return started.value_or(false);
}
