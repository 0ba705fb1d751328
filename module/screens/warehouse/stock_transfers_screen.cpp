/*
 * Shows the stock transfers between warehouses, filters them on the device and moves each one
 * along draft, submitted, approved, in transit and received. One table of steps decides which
 * button a status gets, what is asked and what is said afterwards, so list, cards and details page
 * offer the same step. The widgets are rebuilt from the provider's list and the filter fields; a
 * step goes from a button to runAction(), through a question to the repository, and then
 * invalidates the providers so that the list is read anew. Waiting code checks that the screen
 * still lives before it touches members.
 */
#include "core/utils/business_locale.hpp"

#include <array>
#include <utility>

#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "core/utils/screen_text.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "screens/warehouse/stock_transfers_screen.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_time.hpp"
#include "providers/active_warehouses_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/workflow_object_panel.hpp"
#include "screens/warehouse/create_transfer_sheet.hpp"
#include "screens/warehouse/transfer_details_page.hpp"
#include "screens/warehouse/warehouse_look.hpp"
#include "ui/lists.hpp"
#include "ui/offstage.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// Named nowhere else here: the object exists for the effect of its construction at program start,
// so it must not be removed as unused.
const ScreenRegistration<StockTransfersScreen> kStockTransfersScreen{ScreenModule::warehouse};

using tones::kPrimaryBlue;
using tones::kRed;
using tones::kGreen;

// In order: key, status it starts from, label, icon, colour, title of the question, and the text
// shown when done. The starting statuses differ, so a status has at most one next step. An empty
// last text makes runAction() show the message from the answer instead.
const std::array<StockTransferAction, 4> kActions{{
    {"submit", "draft", "Submit", "send", Color::rgb(0x2196F3), "Submit Transfer", ""},
    {"approve", "submitted", "Approve", "check_circle", Color::rgb(0x4CAF50), "Approve Transfer", ""},
    {"dispatch", "approved", "Dispatch", "local_shipping", Color::rgb(0xFF9800), "Dispatch Transfer", "Items dispatched"},
    {"receive", "in_transit", "Receive", "inventory_2", Color::rgb(0x10B981), "Receive Transfer", "Transfer received"},
}};

// The filter chips: key, label and colour.
struct StatusChoice {
  const char* key;
  const char* label;
  Color color;
};
// Apart from "all", the keys are compared letter for letter with a transfer's status. "all" is the
// value that filterStockTransfers() and active() take as no status filter, so it must stay the
// same in those places.
const std::array<StatusChoice, 7> kStatusChoices{{
    {"all", "All", Color::rgb(0x2564EB)},
    {"draft", "Draft", Color::rgb(0x64748B)},
    {"submitted", "Submitted", Color::rgb(0x2196F3)},
    {"approved", "Approved", Color::rgb(0x10B981)},
    {"in_transit", "In transit", Color::rgb(0xFF9800)},
    {"received", "Received", Color::rgb(0x2564EB)},
    {"cancelled", "Cancelled", Color::rgb(0xEF4444)},
}};

// Approval is the server's to check against the approver's rights, so it never waits in the queue.
constexpr const char* kApproveNeedsServer =
    "Approving a transfer needs a connection to the server: try again once you are online and the transfer has synced.";

// Used for widget keys and for the dropdown values, which the filter panel turns back into numbers
// with stoll.
std::string idText(std::int64_t id) { return std::to_string(id); }

std::vector<std::string> productNames(const StockTransfer& transfer) {
  std::vector<std::string> names;
  names.reserve(transfer.items.size());
  for (const auto& line : transfer.items) names.push_back(line.productName);
  return names;
}

// The text sits in an Expanded and is held to one line, so a long pair of warehouse names is
// fitted into the row's width instead of pushing it wider.
Node iconText(const std::string& icon, const std::string& text, Color muted) {
  return Row{.gap = 6,
             .children = {Icon{.name = icon, .size = 14, .color = muted},
                          Expanded{.child = Text{.text = text, .style = {.size = 12, .color = muted}, .maxLines = 1}}}};
}

}  // namespace

// ---- rules ----

std::string StockTransferAction::question(const std::string& number) const {
  // The last line answers for "receive" and also for a key not named above it, so a new step in
  // the table needs its own line here.
  if (key == "submit") return "Submit transfer " + number + " for approval?";
  if (key == "approve") return "Approve transfer " + number + "?";
  if (key == "dispatch") return "Dispatch items for transfer " + number + "?";
  return "Receive transfer " + number + "?";
}

// The result points into the constant table, which lasts as long as the program, so callbacks and
// coroutines may keep it. "received", "cancelled" and unknown statuses give nullptr: there is no
// next step.
const StockTransferAction* stockTransferActionFor(std::string_view status) {
  for (const auto& action : kActions) {
    if (action.from == status) return &action;
  }
  return nullptr;
}

// A status without a label here is shown as it came, so a new one is still visible to the user
// instead of blank.
std::string stockTransferStatusLabel(std::string_view status) {
  if (status == "draft") return "Draft";
  if (status == "submitted") return "Submitted";
  if (status == "approved") return "Approved";
  if (status == "in_transit") return "In Transit";
  if (status == "received") return "Received";
  if (status == "cancelled") return "Cancelled";
  return std::string(status);
}

// Tells "nothing matches" from "nothing there" for emptyState(). A new filter must be added here
// too, or its empty result would be announced as having no transfers at all.
bool StockTransferFilters::active() const {
  return status != "all" || sourceWarehouse || destinationWarehouse || !search.empty();
}

// A transfer must pass every filter that is set; one that is unset lets all pass. The search looks
// only in the transfer number, anywhere in it and without regard to case: "r-00" finds "TR-0012".
// The result holds copies in the order of the input.
std::vector<StockTransfer> filterStockTransfers(const std::vector<StockTransfer>& transfers, const StockTransferFilters& filters) {
  const std::string needle = lowerText(filters.search);
  std::vector<StockTransfer> kept;
  for (const auto& transfer : transfers) {
    if (!needle.empty() && lowerText(transfer.transferNumber).find(needle) == std::string::npos) continue;
    if (filters.sourceWarehouse && transfer.sourceWarehouseId != *filters.sourceWarehouse) continue;
    if (filters.destinationWarehouse && transfer.destinationWarehouseId != *filters.destinationWarehouse) continue;
    if (filters.status != "all" && transfer.status != filters.status) continue;
    kept.push_back(transfer);
  }
  return kept;
}

std::string transferDate(Timestamp instant) { return transferDayText(localDateOf(instant)); }

std::string transferDayText(Date day) {
  return BusinessLocale::date(day);
}

// The cut at position 11 rests on the full ISO form; substr throws when the text is shorter than
// that.
std::string transferDateTime(Timestamp instant) {
  // The local ISO text holds the clock at 11..15: "2026-12-05T14:07:00.000".
  return transferDate(instant) + " " + formatLocalDateTime(instant).substr(11, 5);
}

// runAction() calls this after a failed step as well as a successful one. Both warehouses are
// invalidated whichever step ran, so stock lists at either end of the transfer are read again.
void refreshAfterTransferStep(state::Container& container, const StockTransfer& transfer) {
  container.invalidate(stockTransfersProvider);
  container.invalidate(workflowSummaryProvider);
  // The query names this one transfer, so the workflow panels of other transfers keep what they
  // hold. Its words must be the same as those the panel asks with, or the panel would not be
  // refreshed.
  container.invalidate(workflowInstancesProvider(workflowPanelQuery("stock_transfer", "stocktransfer", transfer.id)));
  container.invalidate(warehouseStockItemsProvider(transfer.sourceWarehouseId));
  container.invalidate(warehouseStockItemsProvider(transfer.destinationWarehouseId));
  stockWriteDone(container, StockMovedIn::device);
}

// ---- the status chip ----

Node transferStatusChip(const StockTransfer& transfer) {
  // One colour serves twice: in full for the text and at a tenth of its strength for the ground
  // behind it.
  const Color color = transfer.statusColor();
  return Box{.padding = EdgeInsets::symmetric(8, 3), .color = color.withOpacity(0.1), .radius = BorderRadius::all(12),
             .child = Text{.text = stockTransferStatusLabel(transfer.status), .style = {.size = 10, .weight = 600, .color = color},
                           .maxLines = 1}};
}

// ---- the screen ----

void StockTransfersScreen::initState() {
  // Each visit starts from fresh data, even when the provider still holds an older list.
  afterFrame([this, alive = lifetime()] {
    // The callback runs after the frame, when the screen may already be gone; without the check it
    // would use a dead this pointer.
    if (alive) reloadTransfers();
  });
}

// Built afresh from the fields at each call, so the search text is read straight from its
// controller and there is no second copy to keep in step.
StockTransferFilters StockTransfersScreen::filters() const {
  return StockTransferFilters{.search = searchController_.text(), .sourceWarehouse = sourceWarehouseFilter_,
                              .destinationWarehouse = destinationWarehouseFilter_, .status = statusFilter_};
}

// Only marks the provider's data as outdated; build() and body() watch it, and so they show the
// new list when it arrives.
void StockTransfersScreen::reloadTransfers() { invalidate(stockTransfersProvider); }

// Clears the search, the status and both warehouses. The search text lives in its controller,
// outside setState(), and is emptied first so that the rebuild already filters without it.
void StockTransfersScreen::clearAllFilters() {
  searchController_.setText({});
  setState([&] {
    statusFilter_ = "all";
    sourceWarehouseFilter_.reset();
    destinationWarehouseFilter_.reset();
  });
  reloadTransfers();
}

// The sheet's answer has three forms: none when it closed without a transfer, true when the
// transfer was kept on the device, false when the server has it. None reloads the list and shows
// no message.
async::Task<void> StockTransfersScreen::_showCreateTransferSheet() {
  const auto alive = lifetime();
  const std::optional<bool> made = co_await showCreateTransferSheet(context());
  // The sheet can outlive the screen; after the wait neither context() nor the provider may be
  // used unless the screen is still there.
  if (!alive) co_return;
  // However the sheet closed, the list is read again.
  reloadTransfers();
  // A transfer kept on the device is said in the sheet's own words, on the kept look.
  if (made) {
    showKeptOrDone(context(), *made,
                   *made ? "Transfer saved on this device - it syncs when you are back online" : "Transfer created successfully");
  }
}

// Keeps a copy, so the open page does not depend on the list, which may be reloaded or filtered
// meanwhile. Setting it is what makes build() lay the details page over the list.
void StockTransfersScreen::_showTransferDetails(const StockTransfer& transfer) {
  setState([&] { details_ = transfer; });
}

// May be called only while details_ holds a transfer, since it is dereferenced without a test;
// build() checks that first.
Node StockTransfersScreen::detailsPage(bool mayAct) {
  const StockTransfer& transfer = *details_;
  TransferDetailsProps page{.transfer = transfer, .onBack = [this] { setState([&] { details_.reset(); }); }};
  // The step leaves the page and runs as from the transfer's row, its question included.
  if (mayAct && stockTransferActionFor(transfer.status)) {
    // The lambda needs its own copy of the transfer: the outer name refers to the value inside
    // details_, which the reset destroys before runAction() is started.
    page.onStep = [this, transfer] {
      setState([&] { details_.reset(); });
      spawnFor(*this, runAction(transfer, stockTransferActionFor(transfer.status)), "transfer step");
    };
  }
  return view<TransferDetailsSheet>(std::move(page));
}

// Carries out one step for one transfer: checks, question, call, message, refresh. The transfer
// comes by value because the row or page that started the step may be rebuilt or gone while the
// coroutine waits; the action may stay a pointer, as it points into the constant table.
async::Task<void> StockTransfersScreen::runAction(StockTransfer transfer, const StockTransferAction* action) {
  const auto alive = lifetime();
  // The step must fit the status the transfer was shown with. A received transfer has no action
  // and ends here, as does a "dispatch" for one that is still submitted.
  if (!action || action->from != transfer.status) co_return;
  // Asked again at the tap, because the right may have been withdrawn since the button was drawn.
  // A plain read is enough: nothing here needs rebuilding.
  if (!read(canProvider(AppAction::stockTransfer))) co_return;
  if (running_.count(transfer.id)) co_return;
  const bool approve = action->key == "approve";
  // A negative id belongs to a transfer that has not been synced yet, so the server could not find
  // it to approve. For the other steps neither this nor the connection is tested here.
  if (approve && (transfer.id < 0 || !ConnectivityService::instance().isConnected())) {
    feedback::showRed(context(), kApproveNeedsServer);
    co_return;
  }
  feedback::Confirmation question{.title = std::string(action->title), .text = action->question(transfer.transferNumber),
                                    .confirmLabel = std::string(action->label)};
  const bool confirmed = co_await feedback::confirm(context(), std::move(question));
  // The screen is tested before the answer is used, so a question that outlives its screen starts
  // nothing.
  if (!alive || !confirmed) co_return;
  // Tested again because the id is entered only after the question. With two questions open for
  // transfer 12, the first one confirmed enters 12, and confirming the second stops here instead
  // of sending the step twice.
  if (running_.count(transfer.id)) co_return;
  const AuthState& auth = read(authProvider);
  // The id is copied out before the call, so nothing after the wait relies on the reference to the
  // auth state, which a sign-out could change.
  const std::optional<std::int64_t> userId = auth.user ? std::optional<std::int64_t>(auth.user->id) : std::nullopt;
  auto repository = read(warehouseRepositoryProvider);
  // From here until the erase below a further step on this transfer is refused. Other transfers
  // are not held up, since the set works by id.
  running_.insert(transfer.id);
  json answer;
  std::optional<std::string> failure;
  try {
    if (action->key == "submit") {
      answer = co_await repository->submitStockTransfer(transfer.id);
    } else if (action->key == "dispatch") {
      // Submit and dispatch are sent without a user, so they come before the test for one; approve
      // and receive pass the user's id on and can't do without it.
      answer = co_await repository->dispatchStockTransfer(transfer.id);
    } else if (!userId) {
      // Thrown inside the try on purpose: it takes the same way as a failed call, so the id is
      // taken out of running_ and the user sees the text.
      throw std::runtime_error("No user is signed in");
    } else if (approve) {
      answer = co_await repository->approveStockTransfer(transfer.id, *userId);
    } else {
      // The last branch takes whatever is not named above, which with the present table is
      // "receive". A step added to the table needs a branch of its own before this one.
      answer = co_await repository->receiveStockTransfer(transfer.id, *userId);
    }
  } catch (...) {
    failure = writeFailureText(std::current_exception(), "Error: ");
  }
  // running_ belongs to the screen, so this test must come before the erase.
  if (!alive) co_return;
  running_.erase(transfer.id);
  // The first case that fits decides the message: a failure, then a step kept on the device, then
  // the step's own text, then the message in the answer. Keeping pending_sync before the step's
  // text matters: a dispatch made offline must not be announced as "Items dispatched".
  if (failure) {
    feedback::showRed(context(), *failure);
  } else if (answer.is_object() && answer.value("pending_sync", false)) {
    showKeptOrDone(context(), true, kSavedOnThisDevice);
  } else if (!action->done.empty()) {
    // Reached by dispatch and receive, which have a text in the table. Submit and approve have
    // none and fall through to the answer's message; when that is missing or null, nothing is
    // shown.
    feedback::showGreen(context(), std::string(action->done));
  } else if (answer.is_object() && answer.contains("message") && !answer["message"].is_null()) {
    const json& message = answer["message"];
    feedback::showGreen(context(), message.is_string() ? message.get<std::string>() : message.dump());
  }
  // Also runs after a failure, since the transfer may have been changed elsewhere and the row
  // should then show its present status.
  refreshAfterTransferStep(container(), transfer);
}

// Title, buttons and search field. On a phone the "New Transfer" button is left out to save width;
// the floating button that build() adds opens the same sheet.
Node StockTransfersScreen::header(BuildContext& context, bool mobile) {
  const Theme& theme = context.theme();
  const KitTones tones = kitTones(theme);
  auto headerButton = [](std::string key, std::string icon, std::string label, std::string tooltip, bool active,
                std::function<void()> onTap) -> Node {
    return warehouse_look::HeaderButton{std::move(key), std::move(icon), std::move(label), std::move(tooltip), active,
                                        std::move(onTap)};
  };
  Nodes buttons;
  // A read is enough here: build() watches the same right and calls this method again when it
  // changes.
  if (!mobile && read(canProvider(AppAction::stockTransfer))) {
    buttons.push_back(Button{.key = "transfers-new", .label = "New Transfer", .icon = "add",
                             .onPressed = [this] { spawnFor(*this, _showCreateTransferSheet(), "new transfer"); }, .radius = 10.0});
  }
  // Opens and closes the panel only. filters() does not look at showFilters_, so a warehouse
  // chosen before the panel was closed goes on filtering the list.
  buttons.push_back(headerButton("transfers-filters", "tune", "", "Filters", showFilters_,
                                 [this] { setState([&] { showFilters_ = !showFilters_; }); }));
  buttons.push_back(WorkspaceRefreshButton{.key = "transfers-refresh", .icon = "refresh", .tooltip = "Refresh",
                                           .onPressed = [this]() -> async::Task<void> {
                                             reloadTransfers();
                                             // The task is complete at once, so the button does
                                             // not wait for the new list; the loading sign in
                                             // statsBar() covers that time.
                                             return async::ready();
                                           },
                                           .variant = RefreshButtonVariant::outlined});
  Node title = Text{.text = "Stock Transfers",
                    .style = theme.text.titleLarge.merge({.size = mobile ? 20.0 : 24.0, .weight = 700, .color = tones.strong}),
                    .maxLines = 1};
  // The text is already in the controller when onChanged runs, so its empty setState() has nothing
  // to store: it only asks for a rebuild, in which filters() reads the new text.
  Node search = TextField{.key = "transfers-search",
                          .controller = &searchController_,
                          .hint = mobile ? "Search transfers..." : "Search by transfer number...",
                          .prefixIcon = "search",
                          .clearButton = true,
                          .onChanged = [this](const std::string&) { setState([] {}); }};
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Row{.gap = 8, .children = {Expanded{.child = std::move(title)},
                                                        Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(buttons)}}},
                             std::move(search)}};
}

// The two warehouse dropdowns, and a clear button while either is set. A choice filters the list
// already held and does not ask for it again.
Node StockTransfersScreen::filterPanel(BuildContext& context, bool mobile) {
  const KitTones tones = kitTones(context.theme());
  const auto& warehouses = watch(activeWarehousesProvider);
  // While the warehouses load, or when they could not be read and no older value is held, the list
  // is empty and the dropdowns offer only "All".
  const std::vector<WarehouseListItem> known = warehouses.valueOrNull() ? *warehouses.valueOrNull() : std::vector<WarehouseListItem>{};
  // The first option carries no value. Picking it hands nullopt to onChanged, which removes the
  // filter.
  std::vector<DropdownOption> options{{.value = std::nullopt, .label = "All"}};
  for (const auto& warehouse : known) {
    options.push_back({.value = idText(warehouse.id), .label = warehouse.name, .subtitle = warehouse.code,
                       .searchText = warehouse.name + " " + warehouse.code + " " + warehouse.city + " " + warehouse.country});
  }
  // The helper captures by reference and must be called only within this method. The callback
  // inside it copies onChanged, because the finished widget uses it long after the method has
  // returned.
  auto dropdown = [&](const std::string& key, const std::string& label, const std::optional<std::int64_t>& selected,
                      std::function<void(std::optional<std::int64_t>)> onChanged) -> Node {
    std::string caption;
    // toupper is undefined for negative values, so the byte goes through unsigned char. It works
    // byte by byte, which suits the plain ASCII labels passed below.
    for (const char c : label) caption.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {Text{.text = caption, .style = {.size = 11, .weight = 600, .color = tones.muted}},
                               SearchableDropdownField{
                                   .key = key, .options = options,
                                   .value = selected ? std::optional<std::string>(idText(*selected)) : std::nullopt,
                                   .onChanged = [onChanged](const std::optional<std::string>& picked) {
                                     // The reverse of idText(): option "17" becomes 17. stoll
                                     // throws on text that is no number, so an option's value must
                                     // be made with idText() or be none.
                                     onChanged(picked ? std::optional<std::int64_t>(std::stoll(*picked)) : std::nullopt);
                                   },
                                   .hintText = "All " + label, .searchHintText = "Search warehouses", .clearable = true}}};
  };
  Node source = dropdown("transfers-source", "Source Warehouse", sourceWarehouseFilter_, [this](std::optional<std::int64_t> id) {
    setState([&] { sourceWarehouseFilter_ = id; });
  });
  Node destination = dropdown("transfers-destination", "Destination Warehouse", destinationWarehouseFilter_,
                              [this](std::optional<std::int64_t> id) { setState([&] { destinationWarehouseFilter_ = id; }); });
  Node clear = SizedBox{.width = 0.0, .height = 0.0};
  const bool any = sourceWarehouseFilter_ || destinationWarehouseFilter_;
  // Resets the two warehouses only; the status and the search text stay, unlike in
  // clearAllFilters().
  if (any) {
    clear = Button{.key = "transfers-clear-warehouses", .label = "Clear filters", .variant = ButtonVariant::text,
                   .onPressed = [this] {
                     setState([&] {
                       sourceWarehouseFilter_.reset();
                       destinationWarehouseFilter_.reset();
                     });
                     reloadTransfers();
                   },
                   .foreground = kRed};
  }
  Node content;
  // On a phone the fields stand one below the other with the button in a row of its own. Otherwise
  // they share a row, aligned at the bottom so that the button stands level with the fields and
  // not with their captions.
  if (mobile) {
    Nodes rows{std::move(source), std::move(destination)};
    if (any) rows.push_back(Row{.mainAxisAlignment = MainAxisAlignment::end, .children = {std::move(clear)}});
    content = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = std::move(rows)};
  } else {
    Nodes row{Expanded{.child = std::move(source)}, Expanded{.child = std::move(destination)}};
    if (any) row.push_back(std::move(clear));
    content = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::end, .children = std::move(row)};
  }
  return Box{.key = "transfers-filter-panel", .padding = EdgeInsets::all(12), .color = tones.surface,
             .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(12), .child = std::move(content)};
}

// The count is that of the filtered list, worked out in build(). The small progress ring can stand
// beside a count, namely when older data is still held during a reload.
Node StockTransfersScreen::statsBar(BuildContext& context, std::size_t count, bool loading) {
  const KitTones tones = kitTones(context.theme());
  Nodes line{Text{.key = "transfers-count", .text = countText(count, "transfer"), .style = {.size = 13, .color = tones.strong}},
             Spacer{}};
  if (loading) line.push_back(SizedBox{.width = 14.0, .height = 14.0, .child = CircularProgress{.size = 14, .strokeWidth = 2}});
  return Row{.key = "transfers-stats", .children = std::move(line)};
}

Node StockTransfersScreen::statusChips(BuildContext&) {
  Nodes chips;
  for (const auto& choice : kStatusChoices) {
    // A std::string copy, so that the comparison with statusFilter_ goes by content and the
    // callback has its own key after the loop has moved on.
    const std::string key = choice.key;
    chips.push_back(TavrinSelectableFilterChip{.key = "transfers-status-" + key, .label = choice.label,
                                               .selected = statusFilter_ == key, .color = choice.color,
                                               .onSelected = [this, key] { setState([&] { statusFilter_ = key; }); }});
  }
  return TavrinFilterChipRow{.key = "transfers-status-chips", .chips = std::move(chips), .scrollThreshold = 0};
}

// Tells two cases apart: filters that leave nothing, with a button to clear them, and a list that
// is empty by itself, with a hint to create the first transfer. The caller has already found that
// there is nothing to show.
Node StockTransfersScreen::emptyState(BuildContext&) {
  if (filters().active()) {
    return EmptyStateWidget{.key = "transfers-empty", .icon = "search_off", .title = "No transfers match your filters",
                            .message = "Try adjusting your filters", .actionLabel = "Clear filters",
                            .onAction = [this] { clearAllFilters(); }};
  }
  return EmptyStateWidget{.key = "transfers-empty", .icon = "swap_horiz", .title = "No transfers yet",
                          .message = "Create your first stock transfer to move inventory between warehouses"};
}

// The desktop form of the list. The callbacks capture each transfer by value, because the vector
// passed in is a local of body() and is gone by the time somebody taps.
Node StockTransfersScreen::table(BuildContext& context, const std::vector<StockTransfer>& shown, bool mayAct) {
  const KitTones tones = kitTones(context.theme());
  std::vector<AppDetailRow> rows;
  rows.reserve(shown.size());
  for (const auto& transfer : shown) {
    Nodes actions{IconButton{.key = "transfer-view-" + idText(transfer.id), .icon = "visibility",
                             .onPressed = [this, transfer] { _showTransferDetails(transfer); }, .tooltip = "View Details",
                             .size = 34, .iconSize = 18.0, .color = tones.muted}};
    // No right to act and no next step both give a null action, and the row then has its view
    // button only. In transit, for example, gives "Receive".
    if (const StockTransferAction* action = mayAct ? stockTransferActionFor(transfer.status) : nullptr) {
      actions.push_back(IconButton{.key = "transfer-" + std::string(action->key) + "-" + idText(transfer.id),
                                   .icon = std::string(action->icon),
                                   .onPressed = [this, transfer, action] { spawnFor(*this, runAction(transfer, action), "transfer step"); },
                                   .tooltip = std::string(action->label), .size = 34, .iconSize = 18.0, .color = action->color});
    }
    Node number = Box{.maxWidth = 245.0,
                      .child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                      .children = {Text{.text = transfer.transferNumber, .style = {.weight = 500, .color = tones.strong},
                                                        .maxLines = 1},
                                                   ItemPreview{.items = productNames(transfer)}}}};
    // The cells go in the order of the headings given to detailRowsTable() below; the two lists
    // must be changed together. Tapping the row opens the same details as the eye button.
    rows.push_back(appDetailRow({std::move(number), Text{.text = transferDate(transfer.createdAt)},
                                 Text{.text = transfer.sourceWarehouseName, .maxLines = 1},
                                 Text{.text = transfer.destinationWarehouseName, .maxLines = 1},
                                 Row{.children = {transferStatusChip(transfer)}},
                                 Row{.gap = 4, .children = std::move(actions)}},
                                [this, transfer] { _showTransferDetails(transfer); }));
  }
  DataTable grid = detailRowsTable({{.label = "Transfer #", .flex = 3}, {.label = "Date", .flex = 2}, {.label = "Source", .flex = 2},
                                    {.label = "Destination", .flex = 2}, {.label = "Status", .flex = 2},
                                    {.label = "Actions", .width = 120}},
                                   std::move(rows));
  grid.key = "transfers-table";
  grid.rowHeight = 64;
  return TableCard{.child = AppDataTableScroll{.table = std::move(grid), .minTableWidth = 940}};
}

// The form for phones and tablets, with the same details and step buttons as the table's rows.
Node StockTransfersScreen::cards(BuildContext&, const std::vector<StockTransfer>& shown, bool mayAct) {
  return LazyList{
      .key = "transfers-cards",
      .itemCount = static_cast<int>(shown.size()),
      .itemBuilder = [this, shown, mayAct](BuildContext& c, int i) -> Node {
        const StockTransfer& transfer = shown[static_cast<std::size_t>(i)];
        const KitTones tones = kitTones(c.theme());
        Nodes buttons{Expanded{.child = Button{.key = "transfer-view-" + idText(transfer.id), .label = "Details", .icon = "visibility",
                                               .variant = ButtonVariant::outlined,
                                               .onPressed = [this, transfer] { _showTransferDetails(transfer); }, .expand = true}}};
        if (const StockTransferAction* action = mayAct ? stockTransferActionFor(transfer.status) : nullptr) {
          buttons.push_back(Expanded{.child = Button{.key = "transfer-" + std::string(action->key) + "-" + idText(transfer.id),
                                                     .label = std::string(action->label), .icon = std::string(action->icon),
                                                     .variant = ButtonVariant::outlined,
                                                     .onPressed = [this, transfer, action] {
                                                       spawnFor(*this, runAction(transfer, action), "transfer step");
                                                     },
                                                     .foreground = action->color, .expand = true}});
        }
        // The whole card opens the details, and the two buttons lie within it. Its key is
        // "transfer-" and the id, while the buttons put a word between, as in "transfer-view-12",
        // so the keys do not collide.
        return Tappable{.key = "transfer-" + idText(transfer.id), .onTap = [this, transfer] { _showTransferDetails(transfer); },
                        .label = transfer.transferNumber, .radius = BorderRadius::all(12),
                        .child = Box{.padding = EdgeInsets::all(12), .color = tones.surface,
                                     .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(12),
                                     .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                     .mainAxisSize = MainAxisSize::min,
                                                     .children = {Row{.gap = 8,
                                                                      .children = {Expanded{.child = Text{.text = transfer.transferNumber,
                                                                                                          .style = {.weight = 600, .color = tones.strong},
                                                                                                          .maxLines = 1}},
                                                                                   transferStatusChip(transfer)}},
                                                                  ItemPreview{.items = productNames(transfer)},
                                                                  iconText("warehouse", transfer.sourceWarehouseName + " -> " +
                                                                                            transfer.destinationWarehouseName,
                                                                           tones.muted),
                                                                  iconText("calendar_today", transferDate(transfer.createdAt), tones.muted),
                                                                  Row{.gap = 8, .children = std::move(buttons)}}}}};
      },
      .estimatedExtent = 170,
      .gap = 10,
      .padding = EdgeInsets::only(12, 12, 12, 12)};
}

Node StockTransfersScreen::body(BuildContext& context, bool mayAct) {
  const auto& transfers = watch(stockTransfersProvider);
  return transfers.when(
      [&](const std::vector<StockTransfer>& held) -> Node {
        // Filtering happens at each build over the list held in memory, so typing in the search
        // field or choosing a chip makes no request.
        const std::vector<StockTransfer> shown = filterStockTransfers(held, filters());
        // Covers both an empty list and one emptied by the filters; emptyState() finds out which.
        if (shown.empty()) return emptyState(context);
        // The table is for desktop widths only, so a tablet gets cards even though the rest of its
        // layout follows the wider form.
        if (ResponsiveBreakpoints::isDesktop(context)) return table(context, shown, mayAct);
        return cards(context, shown, mayAct);
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return Center{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                                      .mainAxisSize = MainAxisSize::min,
                                      .children = {Icon{.name = "error_outline", .size = 48, .color = kRed},
                                                   Text{.key = "transfers-error",
                                                        .text = "Failed to load transfers: " + withoutExceptionPrefix(message),
                                                        .align = TextAlign::center},
                                                   Button{.key = "transfers-retry", .label = "Retry", .icon = "refresh",
                                                          .onPressed = [this] { reloadTransfers(); }}}}};
      },
      [&]() -> Node { return SkeletonList{.key = "transfers-loading", .count = 6}; });
}

// Puts the page together. The right and the list are watched here and handed down, so a change of
// either rebuilds header, list and details page together.
Node StockTransfersScreen::build(BuildContext& context) {
  const bool mayAct = watch(canProvider(AppAction::stockTransfer));
  const bool mobile = ResponsiveBreakpoints::isMobile(context);
  const auto& transfers = watch(stockTransfersProvider);
  const std::vector<StockTransfer>* held = transfers.valueOrNull();
  // Uses the same filters as body(), so the number agrees with the rows shown: with 20 transfers
  // held and 3 of them drafts, the "Draft" chip gives 3. It is 0 while no list has been read.
  const std::size_t count = held ? filterStockTransfers(*held, filters()).size() : 0;
  Nodes column{header(context, mobile)};
  if (showFilters_) column.push_back(filterPanel(context, mobile));
  column.push_back(statsBar(context, count, transfers.isLoading()));
  column.push_back(statusChips(context));
  // Takes the height the other parts leave, which gives the scrolling list a bounded space inside
  // the column.
  column.push_back(Expanded{.child = body(context, mayAct)});
  Nodes layers{Box{.padding = EdgeInsets::all(mobile ? 12 : 16),
                   .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}}};
  // Laid over the list at every width, and only for those who may act on transfers.
  if (mayAct) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{
                                    .key = "transfers-new-fab", .onPressed = [this] { spawnFor(*this, _showCreateTransferSheet(), "new transfer"); },
                                    .icon = "add", .label = "New Transfer"}});
  }
  // A transfer's page takes the list's place, which stays as it was beneath it.
  Node list = Box{.color = context.theme().colors.background, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}};
  Nodes pages{Offstage{.offstage = details_.has_value(), .child = std::move(list)}};
  // Added after the list, so it is drawn on top of it. The right is passed on at each build, so
  // the page loses its step button if the right is withdrawn while the page is open.
  if (details_) pages.push_back(detailsPage(mayAct));
  return SnackBarHost{.child = Stack{.fit = StackFit::expand, .children = std::move(pages)}};
}
