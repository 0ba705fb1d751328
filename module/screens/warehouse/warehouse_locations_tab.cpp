/*
 * Shows a warehouse's storage locations as cards and lets a user with the right to manage them
 * add, edit and delete them. build parses the JSON records handed in by the detail screen on each
 * pass, so the tab keeps no list of its own that could go stale. The form sheet checks the input
 * and builds the request body, while the tab sends it through the callback it gave the sheet.
 * After a confirmed change _reload has the records fetched anew; after a write with an unknown
 * outcome _readBack asks the server first and reloads then.
 */
#include "screens/warehouse/warehouse_locations_tab.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/inventory_providers.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "screens/warehouse/warehouse_detail_tabs.hpp"
#include "screens/warehouse/warehouse_look.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;
using namespace warehouse_look;

namespace {

// One kind of location: value is what the records and requests carry, the other fields are what
// the user sees.
struct LocationType {
  const char* value;
  const char* label;
  const char* description;
  const char* icon;
};
// The order here is the order in the type dropdown. A kind the table does not know still works
// elsewhere: it gets a general icon and its raw value as its label.
constexpr LocationType kLocationTypes[] = {
    {"zone", "Zone", "Large area inside a warehouse", "map"},
    {"aisle", "Aisle", "Walkway or row section", "view_column"},
    {"shelf", "Shelf", "Rack or shelf position", "table_rows"},
    {"bin", "Bin / Slot", "Smallest pickable storage point", "inventory_2"},
    {"floor", "Floor Area", "Open floor storage", "crop_square"},
};

std::string locationTypeIcon(const std::string& type) {
  for (const auto& known : kLocationTypes) {
    if (type == known.value) return known.icon;
  }
  return "inventory_2";
}

// Reads a field as text whatever its form: a string as it is, the number 12 as "12". Missing,
// null, boolean and nested values give an empty text, so one odd field does not cost the whole
// record.
std::string textOf(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number()) return found->dump();
  return {};
}

// Accepts the null pointer that member returns for a missing key, so the two can be chained
// without a test between them.
std::optional<double> numberOf(const json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    const std::string text = trimText(value->get<std::string>());
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text has to be the number: " 12.5 " is trimmed and gives 12.5, while "12kg" stops
    // at the k and gives nothing.
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return parsed;
  }
  return std::nullopt;
}

// The pointer leads into the object passed in, so it is valid only while that object lives and
// stays unchanged.
const json* member(const json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string capacityText(double capacity) {
  // Rounds to a whole number for the card and drops the fraction, so 99.6 reads "100". The form
  // does not use this text; it shows the stored value through typedNumberText.
  const double rounded = std::round(capacity);
  return json(static_cast<std::int64_t>(rounded)).dump();
}

// ---- the location form sheet ----


struct LocationSheetProps {
  // Goes into the request body as the warehouse the location belongs to.
  std::int64_t warehouseId = 0;
  // The tab's parsed locations, from which the choices for the parent are taken.
  std::vector<WarehouseLocation> locations;
  // The location being edited; without one the sheet creates a new location.
  std::optional<WarehouseLocation> location;
  // Sends the finished body and answers with the failure's text, or with nothing when the location
  // was saved.
  SheetSave save;
};

// Holds what the user types until it is saved. It never talks to the repository: _save checks the
// fields, builds the body and passes it to the callback from the props, so the tab decides between
// creating and updating.
class LocationFormSheet final : public SaveSheet<LocationSheetProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const bool editing = props().location.has_value();
    const KitTones tones = kitTones(context.theme());
    std::vector<DropdownOption> types;
    for (const auto& type : kLocationTypes) {
      types.push_back({.value = type.value, .label = type.label, .subtitle = type.description, .icon = type.icon});
    }
    std::vector<DropdownOption> parents{{.value = std::nullopt, .label = "Warehouse root"}};
    // The edited location's id lets parentChoices leave out the location itself and what lies
    // beneath it. For a new location nothing is left out.
    const auto edited = editing ? std::optional<std::int64_t>(props().location->id) : std::nullopt;
    for (const auto& choice : parentChoices(props().locations, edited)) {
      // The id is the option's value, so two locations with the same name remain separate choices;
      // path and code help the user tell them apart.
      parents.push_back({.value = std::to_string(choice.id), .label = choice.shownPath(), .subtitle = choice.code,
                         .searchText = choice.searchText()});
    }
    Node name = TextField{.key = "location-name", .controller = &name_, .label = "Name *", .error = nameError_};
    Node type = SearchableDropdownField{.key = "location-type", .options = std::move(types), .value = locationType_,
                                        .onChanged = [this](const std::optional<std::string>& v) {
                                          if (v) setState([&] { locationType_ = *v; });
                                        },
                                        .labelText = "Type", .searchHintText = "Search location type"};
    Node parent = SearchableDropdownField{
        .key = "location-parent", .options = std::move(parents),
        .value = parent_ ? std::optional<std::string>(std::to_string(*parent_)) : std::nullopt,
        .onChanged = [this](const std::optional<std::string>& v) {
          // Clearing the field or choosing "Warehouse root" arrives without a value and unsets the
          // parent. Other values were made by std::to_string above, so std::stoll can read them.
          setState([&] { parent_ = v ? std::optional<std::int64_t>(std::stoll(*v)) : std::nullopt; });
        },
        .labelText = "Parent Location", .hintText = "Warehouse root", .searchHintText = "Search location name, code or path",
        .clearable = true};
    Node barcode = TextField{.key = "location-barcode", .controller = &barcode_, .label = "Barcode"};
    Node capacity = TextField{.key = "location-capacity", .controller = &capacity_, .label = "Max Capacity",
                              .error = capacityError_};
    // The fields are captured by value because the builder runs later, after this method has
    // returned, and can run again when the width changes.
    Nodes fields{LayoutBuilder{.builder = [name, type, parent, barcode, capacity](BuildContext&, const Constraints& constraints) -> Node {
      Nodes rows;
      // The width measured is that of the sheet's content, not of the screen. From 720 up, type
      // and parent share a row, as do barcode and capacity; below that the five fields are
      // stacked.
      if (constraints.maxWidth >= 720) {
        rows = {name, Row{.gap = 12, .children = {Expanded{.child = type}, Expanded{.child = parent}}},
                Row{.gap = 12, .children = {Expanded{.child = barcode}, Expanded{.child = capacity}}}};
      } else {
        rows = {name, type, parent, barcode, capacity};
      }
      return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = std::move(rows)};
    }}};
    fields.push_back(TextField{.key = "location-notes", .controller = &notes_, .label = "Notes", .multiline = true,
                               .minLines = 3, .maxLines = 4});
    fields.push_back(Switch{.key = "location-active", .value = isActive_,
                            .onChanged = [this](bool on) { setState([&] { isActive_ = on; }); }, .label = "Active"});
    fields.push_back(Text{.text = "Inactive locations stay in history but are hidden from normal receiving.",
                          .style = {.size = 12, .color = tones.muted}});
    Node main = Button{.key = "location-save", .label = editing ? "Save Changes" : "Create Location", .icon = "save",
                       .onPressed = [this] { ui::spawnFor(*this, _save(), "location save"); }, .enabled = !saving_,
                       .loading = saving_};
    return Column{
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children = {Box{.padding = EdgeInsets::symmetric(16, 8),
                         .child = Row{.gap = 10,
                                      .children = {Icon{.name = "place", .color = kBlue},
                                                   Expanded{.child = Text{.text = editing ? "Edit Location" : "Add Location",
                                                                          .style = {.size = 17, .weight = 700, .color = tones.strong}}},
                                                   IconButton{.key = "location-close", .icon = "close",
                                                              .onPressed = [this] { closePopup(this->context()); },
                                                              .enabled = !saving_, .tooltip = "Close"}}}},
                     Divider{},
                     Expanded{.child = Scroll{.padding = EdgeInsets::all(16),
                                              .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                              .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}},
                     Divider{},
                     Box{.padding = EdgeInsets::all(16),
                         .child = Row{.gap = 12,
                                      .children = {Expanded{.child = Button{.key = "location-cancel", .label = "Cancel",
                                                                            .variant = ButtonVariant::outlined,
                                                                            .onPressed = [this] { closePopup(this->context()); },
                                                                            .enabled = !saving_}},
                                                   Expanded{.flex = 2, .child = std::move(main)}}}}}};
  }

 protected:
  void initState() override {
    // A new location skips this and keeps the defaults of the members: a bin at the warehouse
    // root, switched on.
    if (const auto& location = props().location) {
      name_.setText(location->name);
      code_.setText(location->code);
      barcode_.setText(location->barcode);
      // A location without a capacity leaves the field blank, which _save turns back into null.
      // Writing a zero here would change the location on its next save.
      if (location->maxCapacity) capacity_.setText(typedNumberText(*location->maxCapacity));
      notes_.setText(location->notes);
      locationType_ = location->locationType;
      parent_ = location->parentId;
      isActive_ = location->isActive;
    }
  }

 private:
  async::Task<void> _save() {
    // Stops a second press that arrives before the button is drawn disabled.
    if (saving_) co_return;
    const std::string capacityTyped = trimText(capacity_.text());
    const auto capacity = readTypedNumber(capacityTyped);
    setState([&] {
      nameError_ = trimText(name_.text()).empty() ? "Enter a name" : "";
      // A blank capacity is allowed and means no limit was given. Only typed text that cannot be
      // read is an error: "abc" is refused.
      capacityError_ = !capacityTyped.empty() && !capacity ? "Enter a valid number" : "";
    });
    // Both checks run before this return, so the user sees both errors at once and not one after
    // the other.
    if (!nameError_.empty() || !capacityError_.empty()) co_return;
    json body = json::object();
    // The body carries the complete form on an edit too, so a field the user has emptied is sent
    // as empty and not left out.
    body["warehouse"] = props().warehouseId;
    body["name"] = trimText(name_.text());
    body["code"] = trimText(code_.text());
    body["location_type"] = locationType_;
    // Null puts the location at the warehouse root, which also lets an edit move a location out of
    // its parent.
    body["parent"] = parent_ ? json(*parent_) : json(nullptr);
    body["barcode"] = trimText(barcode_.text());
    body["max_capacity"] = capacity ? json(*capacity) : json(nullptr);
    body["is_active"] = isActive_;
    body["notes"] = trimText(notes_.text());
    // The body is moved away here, so nothing after this line may use it.
    co_await saveAndClose(props().save, std::move(body));
  }

  ui::TextController name_, code_, barcode_, capacity_, notes_;
  // Has to be one of the values in kLocationTypes, or the type field would open on something it
  // does not offer.
  std::string locationType_ = "bin";
  std::optional<std::int64_t> parent_;
  bool isActive_ = true;
  std::string nameError_, capacityError_;
};

ui::Node locationChip(const std::string& text, ui::Color color, const std::string& key = {}) {
  using namespace ui;
  // The chip derives both colours from one: the text takes it in full and the background takes a
  // tenth of its opacity.
  return Box{.key = key, .padding = EdgeInsets::symmetric(8, 3), .color = color.withOpacity(0.1), .radius = BorderRadius::all(8),
             .child = Text{.text = text, .style = {.size = 11, .weight = 600, .color = color}, .maxLines = 1}};
}

}  // namespace

// Reads a flag in the forms a record may use. The number 0 is false and other numbers are true; "
// Yes " is trimmed, lower-cased and read as true. A missing or null value, or a text such as
// "maybe", gives the fallback.
bool readLocationFlag(const json* value, bool fallback) {
  if (!value || value->is_null()) return fallback;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  if (value->is_string()) {
    std::string text = trimText(value->get<std::string>());
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes outside ASCII.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
  }
  return fallback;
}

WarehouseLocation WarehouseLocation::fromJson(const json& object) {
  WarehouseLocation location;
  // Anything but an object gives a location with its default values instead of an exception.
  if (!object.is_object()) return location;
  if (const auto id = numberOf(member(object, "id"))) location.id = static_cast<std::int64_t>(*id);
  const json* parent = member(object, "parent");
  // The parent's id is taken from "parent" when that is a number, and from "parent_id" otherwise.
  // A record whose "parent" is a nested object and whose "parent_id" is 4 gets parent 4; with
  // neither a number, the location counts as having no parent.
  if (!parent || !parent->is_number()) parent = member(object, "parent_id");
  if (parent && parent->is_number()) location.parentId = static_cast<std::int64_t>(parent->get<double>());
  location.name = textOf(object, "name");
  location.code = textOf(object, "code");
  location.barcode = textOf(object, "barcode");
  // An empty or missing type leaves the member's default in place.
  if (const std::string type = textOf(object, "location_type"); !type.empty()) location.locationType = type;
  location.maxCapacity = numberOf(member(object, "max_capacity"));
  // A record that says nothing about the flag counts as active.
  location.isActive = readLocationFlag(member(object, "is_active"), true);
  location.notes = textOf(object, "notes");
  // The first of the three keys with any text wins, so "parent_path" goes before "full_path" and
  // "path". When none has text, the path stays empty.
  for (const char* key : {"parent_path", "full_path", "path"}) {
    location.path = textOf(object, key);
    if (!location.path.empty()) break;
  }
  return location;
}

std::string WarehouseLocation::searchText() const {
  // The spaces keep the fields apart, so a search cannot match across the end of one and the start
  // of the next. Name "Rack A" with code "R1" starts the text as "rack a r1".
  std::string joined = name + " " + code + " " + barcode + " " + locationType + " " + shownPath();
  for (char& c : joined) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return joined;
}

std::string locationTypeLabel(const std::string& type) {
  for (const auto& known : kLocationTypes) {
    if (type == known.value) return known.label;
  }
  // A type outside the table is shown under its own value, so the card still tells the user
  // something.
  return type;
}

// Gives the locations that may become the parent of the edited one. The location itself and its
// descendants are left out, since choosing one of them would close a loop. With 2 under 1, 3 under
// 2 and 4 at the root, editing 1 leaves only 4; without an edited id the whole list comes back.
std::vector<WarehouseLocation> parentChoices(const std::vector<WarehouseLocation>& locations,
                                             std::optional<std::int64_t> edited) {
  std::set<std::int64_t> excluded;
  if (edited) {
    // Grows the set by every location whose parent is in it, until no more join (also ends on a loop
    // already in the data).
    excluded.insert(*edited);
    // One pass is not enough when a child is listed before its parent. For the order 3 (under 2),
    // 2 (under 1), 1 and edited id 1, the first pass adds 2, the second adds 3, and the third adds
    // nothing and ends the loop.
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& location : locations) {
        // insert reports true only for an id that was not yet in the set. Each further pass
        // therefore needs a new member, and the list can supply only so many.
        if (location.parentId && excluded.count(*location.parentId) && excluded.insert(location.id).second) grew = true;
      }
    }
  }
  std::vector<WarehouseLocation> choices;
  // Keeps the order of the list, so the choices appear in the same order as the cards.
  for (const auto& location : locations) {
    if (!excluded.count(location.id)) choices.push_back(location);
  }
  return choices;
}

void WarehouseLocationsTab::_reload() {
  // The provider is invalidated before the callback runs, so a read started by the callback does
  // not meet the old records.
  if (props().warehouse.id) invalidate(stockLocationsProvider(std::optional<std::int64_t>(*props().warehouse.id)));
  if (props().onRefresh) props().onRefresh();
}

async::Task<void> WarehouseLocationsTab::_readBack() {
  if (!props().warehouse.id) co_return;
  const auto alive = lifetime();
  // The repository is taken before the wait, as the tab may be gone when the call returns.
  auto repository = read(warehouseRepositoryProvider);
  try {
    // The answer itself is not used. The call is made for its effect on the device's copy, which
    // _reload then has read again.
    co_await repository->getStockLocations(*props().warehouse.id);
  } catch (...) {
    // Out of reach again: the device's copy is what can be shown.
  }
  // Reloads after a failed call as well, so the cards are built anew from whatever can be had.
  if (alive) _reload();
}

// Both parameters are taken by value on purpose: the coroutine waits for as long as the sheet is
// open, long after the caller's own variables are gone.
async::Task<void> WarehouseLocationsTab::_openLocationForm(std::vector<WarehouseLocation> locations,
                                                           std::optional<WarehouseLocation> location) {
  const auto alive = lifetime();
  auto repository = read(warehouseRepositoryProvider);
  // Taken before the location is moved into the sheet's props below. The save callback uses it to
  // choose between an update and a create.
  const std::optional<std::int64_t> id = location ? std::optional<std::int64_t>(location->id) : std::nullopt;
  // The sheet's one key: saved again after a lost answer, the same location goes under it.
  auto key = std::make_shared<WriteKey>("stock-location");
  // Runs while the sheet is open; the failure is told from the tab, whose messages show above the sheet.
  SheetSave save = [this, alive, repository, id, key](json body) -> async::Task<std::optional<std::string>> {
    // Holds its own copies of the repository, id and body, so it does not depend on variables of
    // the callback around it. The key comes in as an argument because sendKeyedCreate decides
    // which one an attempt uses.
    std::function<async::Task<void>(std::string)> send = [repository, id, body](std::string attemptKey) -> async::Task<void> {
      if (id) {
        co_await repository->updateStockLocation(*id, body, std::move(attemptKey));
      } else {
        co_await repository->createStockLocation(body, std::move(attemptKey));
      }
    };
    const KeyedSend sent = co_await sendKeyedCreate(*key, body, "/api/warehouse/locations/", std::move(send));
    // The cases are tested in this order and the first that fits gives the text: held back, then
    // outcome unknown, then a plain failure with its message. If none fits, the text stays unset,
    // which the sheet takes as saved.
    std::optional<std::string> failure;
    if (sent.heldBack) failure = kCreateMayHaveBeenRecorded;
    else if (sent.outcome == WriteOutcome::unknown) failure = kMayHaveBeenRecorded;
    else if (sent.failure) failure = "Failed to save location: " + sent.message;
    // With the tab gone, its context may no longer be used for a message or a reload, but the
    // sheet still waits for an answer and so gets the failure's text.
    if (!alive) co_return failure;
    // Perhaps made, or moved on meanwhile: the locations behind show what the server holds.
    if (sent.leavesPageStale()) ui::spawnFor(*this, _readBack(), "locations read back");
    if (failure) feedback::showRed(context(), *failure);
    co_return failure;
  };
  // Location and callback are moved into the props, which the builder below then owns. The
  // callback has to live on there while a save runs, because a coroutine lambda reads its captures
  // from the lambda object and not from its own frame.
  LocationSheetProps sheet{.warehouseId = props().warehouse.id.value_or(0), .locations = std::move(locations),
                           .location = std::move(location), .save = std::move(save)};
  // Captures the props by value, so the sheet can be built again after this point without relying
  // on the local variable.
  auto builder = [sheet](ui::BuildContext&) -> ui::Node { return ui::view<LocationFormSheet>(sheet); };
  ui::SheetOptions options{.initialHeightFactor = 0.9};
  const auto saved = co_await ui::showBottomSheet<bool>(context(), options, builder);
  // A sheet closed without saving gives no result or false, and nothing is reloaded then. The
  // reload after an unknown outcome does not depend on this, as the callback has already started
  // it.
  if (!alive || !saved || !*saved) co_return;
  _reload();
}

async::Task<void> WarehouseLocationsTab::_deleteLocation(WarehouseLocation location) {
  const auto alive = lifetime();
  feedback::Confirmation question{
      .title = "Delete location",
      .text = "Delete " + location.name + "? Locations with stock or child locations may be blocked by the server.",
      .confirmLabel = "Delete",
      .destructive = true};
  // The wait for the answer can outlast the tab, so alive is tested together with the answer
  // before anything is deleted.
  const bool confirmed = co_await feedback::confirm(context(), std::move(question));
  if (!alive || !confirmed) co_return;
  auto repository = read(warehouseRepositoryProvider);
  // Carries the exception out of the catch block: the test on alive has to come first, and then
  // both the message and the decision to read back need it.
  std::exception_ptr failure;
  try {
    co_await repository->deleteStockLocation(location.id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    feedback::showRed(context(), writeFailureText(failure, "Failed to delete location: "));
    // A deletion whose answer was lost may have been made: the server's locations are read again, so one
    // it deleted leaves the device's copy too.
    if (failureLeavesPageStale(failure)) ui::spawnFor(*this, _readBack(), "locations read back");
    co_return;
  }
  // Reached only when the server's call returned without an exception. The card disappears through
  // the reload; the tab does not remove it by hand.
  feedback::showGreen(context(), "Location deleted");
  _reload();
}

ui::Node WarehouseLocationsTab::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& value = props().locations;
  // The error view appears only when there is nothing else to show. If a refresh fails while
  // earlier records are still held, the cards stay on screen.
  if (value.hasError() && !value.hasValue()) {
    return warehouseErrorView(context, loadFailureText("the locations", value.error()), props().onRefresh, "warehouse-locations-error");
  }
  const auto* records = value.valueOrNull();
  // Neither an error nor a value: the first read is still under way.
  if (!records) return SkeletonList{.count = 6, .showLeading = false};
  std::vector<WarehouseLocation> locations;
  for (const json& record : *records) {
    WarehouseLocation location = WarehouseLocation::fromJson(record);
    // Drops records without a usable id, because the card's key, the menu's key, editing and
    // deleting all depend on it.
    if (location.id > 0) locations.push_back(std::move(location));
  }
  const KitTones tones = kitTones(context.theme());
  const bool manage = props().manage;
  // Carries its own copy of the parsed list, so a tap that comes after this build has returned
  // still has the parent choices to hand.
  auto open = [this, locations](std::optional<WarehouseLocation> location) {
    ui::spawnFor(*this, _openLocationForm(locations, std::move(location)), "location form");
  };
  Node texts = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                      .children = {Text{.text = "Storage Locations", .style = {.size = 16, .weight = 700, .color = tones.strong}},
                                   Text{.text = "Configure zones, aisles, shelves and bins for " + props().warehouse.name + ".",
                                        .style = {.size = 12, .color = tones.muted}}}};
  Node header = texts;
  // Without the right to manage, the header is only its two texts and the cards get no menu, so
  // such a user is offered no way to open the form or to delete.
  if (manage) {
    Node add = Button{.key = "location-add", .label = "Add Location", .icon = "add", .onPressed = [open] { open(std::nullopt); }};
    header = LayoutBuilder{.builder = [texts, add](BuildContext&, const Constraints& constraints) -> Node {
      // The button sits beside the texts from a width of 480 and below them on anything narrower.
      if (constraints.maxWidth >= 480) return Row{.gap = 12, .children = {Expanded{.child = texts}, add}};
      return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {texts, add}};
    }};
  }
  Node body;
  if (locations.empty()) {
    body = Scroll{.child = EmptyStateWidget{.key = "warehouse-locations-empty", .icon = "location_on",
                                            .title = "No locations configured",
                                            .message = "Create shelves, bins or zones to make receiving, stock takes and picking "
                                                       "more precise."}};
  } else {
    // The list calls this as cards come into view, after build has returned. It therefore captures
    // the locations by value; a reference would point to a list that no longer exists.
    auto card = [this, locations, manage, open](BuildContext& c, int i) -> Node {
      const WarehouseLocation& location = locations[static_cast<std::size_t>(i)];
      const KitTones tones = kitTones(c.theme());
      Nodes top{Box{.width = 40, .height = 40, .alignment = alignment::center, .color = kBlue.withOpacity(0.1),
                    .radius = BorderRadius::all(10), .child = Icon{.name = locationTypeIcon(location.locationType), .color = kBlue}},
                Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                         .children = {Text{.text = location.name, .style = {.weight = 700, .color = tones.strong},
                                                           .maxLines = 1},
                                                      Text{.text = location.shownPath(), .style = {.size = 12, .color = tones.muted},
                                                           .maxLines = 2}}}}};
      if (manage) {
        // The actions capture this card's location, not its index, so they still mean the same
        // location if the list changes while the menu is open.
        top.push_back(ui::view<RowMenuButton>(
            RowMenuProps{.actions = {{.value = "edit", .label = "Edit", .icon = "edit", .onSelected = [open, location] { open(location); }},
                                     {.value = "delete", .label = "Delete", .icon = "delete", .destructive = true,
                                      .onSelected = [this, location] {
                                        ui::spawnFor(*this, _deleteLocation(location), "location delete");
                                      }}}},
            "location-menu-" + std::to_string(location.id)));
      }
      Nodes chips{locationChip(location.code, kBlue), locationChip(locationTypeLabel(location.locationType), kBlue)};
      // Only a location with a stored capacity gets this chip; a stored capacity of 0 still counts
      // as one and reads "Capacity 0".
      if (location.maxCapacity) chips.push_back(locationChip("Capacity " + capacityText(*location.maxCapacity), kAmber));
      chips.push_back(location.isActive ? locationChip("Active", kGreen) : locationChip("Inactive", Color::rgb(0x64748B)));
      // The key comes from the location's id and not from its position, so a card keeps its
      // identity when others are added or removed before it.
      return Box{.key = "location-" + std::to_string(location.id), .padding = EdgeInsets::all(12), .color = tones.surface,
                 .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(12),
                 .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = {Row{.gap = 10, .children = std::move(top)},
                                              Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)}}}};
    };
    // Counted from the same list that the card builder copied, so each index it is given lies
    // within that copy.
    const int count = static_cast<int>(locations.size());
    body = LayoutBuilder{.builder = [card, count](BuildContext&, const Constraints& constraints) -> Node {
      // From a width of 900 the cards stand in a grid whose cells are all 168 high, so content
      // added to a card has to fit that height. In the list below that width, 120 is only an
      // estimate and a card takes the height it needs.
      if (constraints.maxWidth >= 900) {
        return LazyGrid{.key = "warehouse-locations", .itemCount = count, .itemBuilder = card, .maxCrossAxisExtent = 420,
                        .mainAxisExtent = 168.0, .mainAxisSpacing = 12, .crossAxisSpacing = 12};
      }
      return LazyList{.key = "warehouse-locations", .itemCount = count, .itemBuilder = card, .estimatedExtent = 120, .gap = 10};
    }};
  }
  return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {std::move(header), Expanded{.child = std::move(body)}}};
}
