/*
 * Runs the two modals of the floor plan: the list of actions for one table and the form that adds
 * or edits a table. The actions panel closes with the chosen kind, and `_showTableActions` then
 * carries it out, so those writes run after the panel has gone and work through the `FloorHost`.
 * The form saves while it is still open and closes itself on success. After a write the affected
 * providers are invalidated so that the floor is read again. Each wait may outlast the view that
 * began it, so the code checks that the view is alive before touching it again.
 */
#include "screens/verticals/restaurant/floor_panels.hpp"

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "providers/modules/restaurant_setup_providers.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/restaurant/floor_rules.hpp"
#include "screens/verticals/restaurant/front_pages.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/verticals/restaurant/table_qr.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/snack_bar_messenger.hpp"

namespace {

using namespace ui;

constexpr const char* kTableIcon = "table_restaurant";

// To be asked again after every wait and before `host.screen->context()` is used, since the floor
// can be closed while a request runs.
bool floorShown(const FloorHost& host) { return host.screen && host.screen->lifetime().alive(); }

// Gives the modal's content the same provider container as the page that opened it, so that what
// the form reads and invalidates is the floor's own state. If the context has no container, the
// content is returned unchanged.
Node withProviders(BuildContext& context, Node content) {
  if (const ProviderContainerRef* scope = context.find<ProviderContainerRef>()) {
    return view<ProviderScope>(ProviderScopeProps{.container = scope->container, .shared = scope->owner, .child = std::move(content)});
  }
  return content;
}

struct TableActionTile {
  TableActionLook action;
  std::function<void()> onTap;

  Node build(BuildContext& context) const {
    const Color muted = moduleMutedColor(context.theme().isDark());
    // The key is built from the title, so the actions offered for one table need different titles.
    return Tappable{.key = Key("table-action-" + action.title), .onTap = onTap, .label = action.title, .radius = BorderRadius::all(12),
                    .child = Box{.padding = EdgeInsets::all(12), .color = action.color.withOpacity(0.08), .radius = BorderRadius::all(12),
                                 .child = Row{.gap = 12,
                                              .children = {Icon{.name = action.icon, .color = action.color},
                                                           Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                    .children = {Text{.text = action.title, .style = {.weight = 700}},
                                                                                                 Text{.text = action.explanation,
                                                                                                      .style = {.size = 12, .color = muted}}}}},
                                                           Icon{.name = "chevron_right", .color = muted}}}}};
  }
};

// Closes its modal with the chosen action; a deletion only after it was confirmed.
class TableActionsPanel final : public StatefulViewOf<DiningTable> {
 public:
  Node build(BuildContext&) override {
    Nodes tiles;
    for (const TableActionLook& action : tableActionsFor(props())) {
      // Copied for the callback, which runs on a tap, long after the loop variable has gone.
      const TableActionKind kind = action.kind;
      tiles.push_back(TableActionTile{.action = action, .onTap = [this, kind] {
                                        if (kind == TableActionKind::remove) {
                                          // The panel stays open behind the question, so after a
                                          // refusal another action can still be chosen.
                                          spawnFor(*this, confirmDelete(), "confirming a table's deletion");
                                        } else {
                                          closePopup(context(), kind);
                                        }
                                      }});
    }
    return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(tiles)};
  }

 private:
  async::Task<void> confirmDelete() {
    // Taken before the wait, because afterwards the panel itself may be gone. The check below
    // tests `alive` first, so `context()` is not reached on a dead panel.
    const auto alive = lifetime();
    feedback::Confirmation question{.title = "Delete table?",
                                      .text = "This removes " + props().displayName() +
                                              ". Only continue if it has no active orders or reservations.",
                                      .confirmLabel = "Delete",
                                      .destructive = true};
    const bool confirmed = co_await feedback::confirm(context(), std::move(question));
    if (alive && confirmed) closePopup(context(), TableActionKind::remove);
  }
};

// Host and id are taken by value, since the coroutine goes on after its caller's modal has closed.
// The cleaning flag chooses between the two opposite writes.
async::Task<void> markTable(FloorHost host, std::int64_t tableId, bool cleaning) {
  state::Container& providers = *host.providers;
  auto repository = providers.read(restaurantRepositoryProvider);
  std::optional<std::string> failure;
  try {
    if (cleaning) {
      co_await repository->markTableCleaning(tableId);
      // Set only once the server has accepted the change: a failed call throws past this line and
      // leaves the override as it was.
      providers.read(restaurantTableOverridesProvider.notifier()).markCleaning(tableId);
    } else {
      co_await repository->markTableAvailable(tableId);
      providers.read(restaurantTableOverridesProvider.notifier()).markAvailable(tableId);
    }
  } catch (...) {
    // Kept as text rather than shown at once, so that success and failure both pass through the
    // refresh below.
    failure = writeFailureText(std::current_exception(), "Could not update table: ");
  }
  // Done whatever the outcome, and before the check on the floor, so that the data is refreshed
  // even when the floor was closed meanwhile.
  providers.invalidate(restaurantTablesProvider);
  providers.invalidate(restaurantDashboardProvider);
  providers.invalidate(restaurantKitchenOrdersProvider);
  if (!floorShown(host)) co_return;
  if (failure) {
    feedback::showRed(host.screen->context(), *failure);
  } else {
    feedback::showGreen(host.screen->context(), "Table updated");
  }
}

async::Task<void> deleteTable(FloorHost host, std::int64_t tableId) {
  state::Container& providers = *host.providers;
  auto repository = providers.read(restaurantRepositoryProvider);
  std::optional<std::string> failure;
  bool unknown = false;
  bool stale = false;
  try {
    co_await repository->deleteTable(tableId);
    providers.read(restaurantTableOverridesProvider.notifier()).clearTable(tableId);
  } catch (...) {
    // The message, the unknown outcome and the staleness are all read here, because
    // `std::current_exception` gives the error only inside the handler.
    failure = cleanErrorMessage(std::current_exception());
    unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
    stale = failureLeavesPageStale(std::current_exception());
  }
  // Done, perhaps done (no answer came) or refused as the table moved on: the floor shows what the server holds.
  if (!failure || stale) {
    // A failure that does not make the page stale skips this: what the floor shows still holds.
    providers.invalidate(restaurantTablesProvider);
    providers.invalidate(restaurantDashboardProvider);
  }
  // A deletion that worked shows no message, unlike `markTable`; the refreshed floor is the only
  // sign of it.
  if (failure && floorShown(host)) {
    feedback::showRed(host.screen->context(), writeFailureText(unknown, "Could not delete table: " + *failure));
  }
}

// Edits the form's area text.
struct TableAreaFieldProps {
  std::string value;
  std::function<void(std::string)> onChanged;
};
// Keeps no text of its own: the value comes in through the props and each change goes back to the
// form, which holds it in `area_`.
class TableAreaField final : public ConsumerStatefulViewOf<TableAreaFieldProps> {
 public:
  Node build(BuildContext&) override {
    const auto& areas = watch(diningAreasProvider);
    // Stands in for the list while the areas have no value, for example while they load. It must
    // be declared before `listed`, which may refer to it for the rest of the build.
    const std::vector<NamedPlace> none;
    const std::vector<NamedPlace>& listed = areas.hasValue() ? areas.value() : none;
    std::vector<DropdownOption> options{{.value = std::string(), .label = "No area"}};
    for (std::string& name : tableAreaChoices(listed, props().value)) options.push_back({.value = name, .label = name});
    auto onChanged = props().onChanged;
    // Trimmed in the same way as the area is on saving, so spaces around a stored section do not
    // keep it from matching its option.
    return Dropdown{.key = "table-form-area", .value = trimText(props().value), .options = std::move(options),
                    .onChanged = [onChanged](const std::optional<std::string>& value) {
                      if (onChanged) onChanged(value.value_or(""));
                    },
                    .label = "Area", .hint = listed.empty() ? "List areas in Configuration" : ""};
  }
};

// With a table the form edits it; without one it adds a table, and `section` is the area chosen at
// the start. The messages go through `snacks`, which belongs to the window under the modal, so
// they can still be read once the form has closed.
struct TableFormProps {
  SnackBarMessenger snacks;  // the floor plan's window
  std::optional<std::string> section;
  std::optional<DiningTable> table;
};

class TableForm final : public ConsumerStatefulViewOf<TableFormProps> {
 public:
  // Fills the fields once, when the form is created, so a rebuild does not overwrite what was
  // typed. A new table starts with 4 seats, and `section` is ignored when a table is given.
  void initState() override {
    const auto& table = props().table;
    number_.setText(table ? table->number : "");
    name_.setText(table ? table->name : "");
    area_ = table ? table->section : props().section.value_or("");
    seats_.setText(std::to_string(table ? table->capacity : 4));
  }

  Node build(BuildContext& context) override {
    const bool desktop = ResponsiveBreakpoints::isDesktop(context.metrics().size.width);
    // On desktop each field gets a fixed width and the fields wrap into rows; elsewhere the field
    // is returned as it is and the column stretches it.
    auto sized = [desktop](double width, Node field) -> Node { return desktop ? Node(Box{.width = width, .child = std::move(field)}) : field; };
    Nodes fields{sized(260, TextField{.key = "table-form-number", .controller = &number_, .label = "Table number *", .hint = "e.g. 1, T-01",
                                      .error = numberError_}),
                 sized(260, TextField{.key = "table-form-name", .controller = &name_, .label = "Display name", .hint = "e.g. Window seat"}),
                 sized(260, view<TableAreaField>(TableAreaFieldProps{.value = area_, .onChanged = [this](std::string value) {
                                                                       setState([&] { area_ = std::move(value); });
                                                                     }})),
                 sized(180, TextField{.key = "table-form-seats", .controller = &seats_, .label = "Seats *", .error = seatsError_})};
    Nodes column;
    if (desktop) {
      column.push_back(Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(fields)});
    } else {
      for (Node& field : fields) column.push_back(std::move(field));
    }
    const bool adding = !props().table;
    column.push_back(Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                         .children = {Button{.key = "table-form-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                             .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                      Button{.key = "table-form-save", .label = adding ? "Add table" : "Save table",
                                             .onPressed = [this] { spawnFor(*this, _save(), "saving a table"); },
                                             .enabled = !saving_, .loading = saving_}}});
    // Submitting the form takes the same path as the button but is not stopped by the button being
    // disabled; the check of `saving_` in `_save` covers that.
    return Form{.onSubmit = [this] { spawnFor(*this, _save(), "saving a table"); },
                .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(column)}};
  }

  async::Task<void> _save() {
    // Lives as long as this coroutine, so the hold ends on every way out, the early returns
    // included.
    const ui::PopupHold heldOpen(context());
    // A second submit during a running save ends here, before it can validate or send anything.
    if (saving_) co_return;
    const auto alive = lifetime();
    setState([&] {
      // Both fields are checked before returning, so two mistakes are marked at once, and a field
      // that has been corrected loses its old error.
      numberError_ = tableNumberError(number_.text()).value_or("");
      seatsError_ = tableSeatsError(seats_.text()).value_or("");
    });
    if (!numberError_.empty() || !seatsError_.empty()) co_return;
    // `tableSeats` is dereferenced without a test, which relies on `tableSeatsError` having
    // rejected every text it cannot read; change the two together. The values are copied before
    // the wait, so later typing does not alter what is sent.
    const RestaurantRepository::TableFields fields{.capacity = *tableSeats(seats_.text()),
                                                   .name = trimText(name_.text()),
                                                   .number = trimText(number_.text()),
                                                   .section = trimText(area_)};
    const std::optional<std::int64_t> id = props().table ? std::optional(props().table->id) : std::nullopt;
    // A new table goes under the form's key: pressed again after a lost answer it is the same table, and
    // other entries wait until the floor was read again.
    std::optional<std::string> key;
    // An edit needs no key, because it names its table by id.
    if (!id) {
      // The entered values go in with the key, which is how a repeat of the same entry is told
      // from a different one. If T-01 with 4 seats got no answer and the seats are then changed to
      // 6, that is another entry.
      const KeyedCreate attempt = keyedCreate(key_, nlohmann::json{{"number", fields.number}, {"name", fields.name},
                                                         {"section", fields.section}, {"capacity", fields.capacity}});
      if (!attempt.key) {
        // Nothing was sent and `saving_` is still false, so the form stays usable.
        props().snacks.show(AppSnackBar::error(kCreateMayHaveBeenRecorded));
        co_return;
      }
      key = attempt.key;
    }
    setState([&] { saving_ = true; });
    // Container and repository are fetched before the wait, since afterwards the form they are
    // reached through may no longer exist.
    state::Container& providers = container();
    auto repository = read(restaurantRepositoryProvider);
    std::exception_ptr failure;
    try {
      if (id) {
        co_await repository->updateTable(*id, fields);
      } else {
        co_await repository->createTable(fields, key);
      }
    } catch (...) {
      // Held for later so that saved and failed attempts share the steps below: settle the key,
      // refresh the floor, then report.
      failure = std::current_exception();
    }
    // `key_` is a member of the form, so it may be touched only while the form lives.
    if (!id && alive) settleCreate(key_, failure, RestaurantRepository::kTablesPath);
    // Saved, perhaps saved (no answer came) or refused as the floor moved on: the floor shows what the server holds.
    if (!failure || failureLeavesPageStale(failure)) providers.invalidate(restaurantTablesProvider);
    // The refresh above does not need the form and so comes first; everything from here on uses
    // its members.
    if (!alive) co_return;
    if (failure) {
      props().snacks.show(AppSnackBar::error(writeFailureText(failure, "Could not save table: ")));
      // After a failure the form stays open with its entries, and the buttons work again.
      setState([&] { saving_ = false; });
      co_return;
    }
    // `saving_` is left true on success, so nothing can be submitted again while the form closes.
    props().snacks.show(AppSnackBar::success(id ? "Table updated" : "Table added"));
    closePopup(context());
  }

 private:
  TextController number_;
  TextController name_;
  TextController seats_;
  std::string area_;
  std::string numberError_;
  std::string seatsError_;
  bool saving_ = false;
  WriteKey key_{"dining-table"};
};

}  // namespace

// `context` serves only to open the first modal. What follows uses the floor's own context,
// fetched from the host once the floor is known to be shown. The panel reads no providers, so it
// is not wrapped by `withProviders` as the form is.
async::Task<void> _showTableActions(BuildContext& context, FloorHost host, DiningTable table) {
  Node panel = view<TableActionsPanel>(table, Key("table-actions"));
  const auto chosen = co_await showModuleModal<TableActionKind>(context, table.displayName(), tableActionsSubtitle(table), kTableIcon,
                                                                    std::move(panel), 620);
  // Closing the modal without a choice gives no value, and nothing happens.
  if (!chosen || !floorShown(host)) co_return;
  BuildContext& floor = host.screen->context();
  switch (*chosen) {
    case TableActionKind::seat: {
      // A check opened from the floor starts with 2 guests, whatever the table's capacity.
      CheckOpener::Options options{.guests = 2, .label = "", .tableId = table.id, .tableName = table.displayName()};
      co_await host.opener->_open(*host.screen, *host.providers, "table", std::move(options));
      break;
    }
    case TableActionKind::openCheck:
      // Without a positive check id the choice does nothing.
      if (table.openCheckId && *table.openCheckId > 0) pushFromPage(floor, checkRoute(*table.openCheckId));
      break;
    case TableActionKind::markCleaning: co_await markTable(host, table.id, true); break;
    case TableActionKind::markAvailable: co_await markTable(host, table.id, false); break;
    case TableActionKind::showQr: co_await showTableQr(floor, table); break;
    // No section is passed, because the form takes the area from the table itself.
    case TableActionKind::edit: co_await _showTableForm(floor, std::nullopt, table); break;
    // The question was already answered in the panel, which closes with this kind only after a
    // yes.
    case TableActionKind::remove: co_await deleteTable(host, table.id); break;
  }
}

async::Task<void> _showTableForm(BuildContext& context, std::optional<std::string> section, std::optional<DiningTable> table) {
  // Read before `table` is moved into the form's props.
  const bool adding = !table;
  // The snack bars are looked up from the caller's context, outside the modal, which ties the
  // form's messages to the floor plan's window.
  Node form = withProviders(context, view<TableForm>(TableFormProps{.snacks = windowSnackBars(context), .section = std::move(section), .table = std::move(table)},
                                                     Key("table-form")));
  // The result is not used: by the time the modal closes, the form has shown its message and
  // refreshed the floor itself.
  co_await showModuleModal<bool>(context, adding ? "Add table" : "Edit table",
                                     "Tables power dine-in seating, reservations and table-based POS orders.", kTableIcon, std::move(form));
}
