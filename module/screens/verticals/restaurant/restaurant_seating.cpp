/*
 * Turns a table or a takeaway into an open check on the server and shows its page. The seat dialog
 * gathers a party and sends it through a callback while still open; _seat turns that answer into
 * options, _openFrom carries them to _opening, and _opening calls openCheckSaying, which makes the
 * repository call under the opener's write key. The opened check comes back through a shared
 * optional, not through the dialog's result, so its page is pushed after the dialog has closed.
 * The flows take the screen's lifetime token before they wait and test it before touching the
 * screen again.
 */
#include "screens/verticals/restaurant/restaurant_seating.hpp"

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "data/services/local_time.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;

constexpr int kMostGuests = 40;

struct SeatProps {
  DiningTable table;
  SaveOf<SeatAnswer> send;
};

// Holds the party in answer_ and sends it whole. The inherited saving_ and failure_ drive the
// buttons and the failure row. Nothing here clears answer_ after a failed send, so pressing again
// sends the same party.
class SeatTableDialog final : public SaveSheet<SeatProps> {
 public:
  // A table of 4 starts at 2 guests and a table of 2 at 1. Capacity sets just this first value:
  // the buttons below run from 1 to kMostGuests whatever the table seats.
  void initState() override { answer_.guests = firstGuestCount(props().table.capacity); }

  Node build(BuildContext& context) override {
    Nodes rows;
    // A picked customer hides the name field but does not erase it: name_ and answer_.name keep
    // the typed text, which shows again once the customer is removed. Meanwhile
    // SeatAnswer::label() prefers the customer.
    if (answer_.customer) {
      rows.push_back(Row{.gap = 10,
                         .children = {Icon{.name = "person"},
                                      Expanded{.child = Text{.key = "seat-customer", .text = answer_.customer->label}},
                                      IconButton{.key = "seat-customer-remove", .icon = "close",
                                                 .onPressed = [this] { setState([&] { answer_.customer.reset(); }); },
                                                 .tooltip = "Remove registered customer"}}});
    } else {
      rows.push_back(Button{.key = "seat-find-customer", .label = "Find registered customer", .icon = "person_search",
                            .variant = ButtonVariant::outlined, .onPressed = [this] { findCustomer(); }});
      // Typing stores the trimmed name without setState, since the controller holds the visible
      // text and no other row depends on it.
      rows.push_back(TextField{.key = "seat-name", .controller = &name_, .label = "Walk-in or party name (optional)",
                               .autofocus = true,
                               .onChanged = [this](const std::string& text) { answer_.name = trimText(text); },
                               // Enter seats the party, as the dialog's main button does.
                               .onSubmitted = [this](const std::string& text) {
                                 answer_.name = trimText(text);
                                 seat();
                               }});
    }
    const int guests = answer_.guests;
    rows.push_back(Row{.gap = 12,
                       .children = {Expanded{.child = Text{.text = "Guests"}},
                                    IconButton{.key = "seat-guests-minus", .icon = "remove",
                                               .onPressed = [this] { setState([&] { answer_.guests = std::max(1, answer_.guests - 1); }); },
                                               .enabled = guests > 1, .tooltip = "Fewer guests"},
                                    Text{.key = "seat-guests", .text = std::to_string(guests), .style = {.size = 18, .weight = 700}},
                                    IconButton{.key = "seat-guests-plus", .icon = "add",
                                               .onPressed = [this] {
                                                 // The limit is applied in the handler as well as by
                                                 // disabling the button, so a second press at 40 that
                                                 // arrives before the redraw still leaves 40.
                                                 setState([&] { answer_.guests = std::min(kMostGuests, answer_.guests + 1); });
                                               },
                                               .enabled = guests < kMostGuests, .tooltip = "More guests"}}});
    // An empty failure means the send was turned away because another opening is running; it keeps
    // the dialog open but adds no row.
    if (failure_ && !failure_->empty()) rows.push_back(dialogFailure(context.theme(), "seat-failure", *failure_));
    return AlertDialog{
        .title = "Seat " + props().table.displayName(),
        .content = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                          .children = std::move(rows)}},
        .actions = {Button{.key = "seat-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "seat-submit", .label = "Seat & order", .onPressed = [this] { seat(); }, .loading = saving_}}};
  }

 private:
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the party.
  void seat() {
    // Enter in the name field reaches this method without going through the submit button, so the
    // button's loading state alone would not stop a second send.
    if (saving_) return;
    spawnFor(*this, saveWhileOpen(props().send, answer_, true), "seating a table");
  }

  void findCustomer() {
    auto find = [this, alive = lifetime()]() -> async::Task<void> {
      auto picked = co_await showCustomerLookup(context());
      if (!alive || !picked) co_return;
      setState([&] { answer_.customer = std::move(*picked); });
    };
    spawnFor(*this, find(), "finding a customer to seat");
  }

  SeatAnswer answer_;
  TextController name_;
};

}  // namespace

std::string checkRoute(std::int64_t checkId) { return "/verticals/restaurant/checks/" + std::to_string(checkId); }

int firstGuestCount(std::int64_t capacity) { return capacity <= 2 ? 1 : 2; }

async::Task<bool> showSeatDialog(BuildContext& context, DiningTable table, SaveOf<SeatAnswer> send) {
  SeatProps props{.table = std::move(table), .send = std::move(send)};
  // The builder owns a copy of the props, because it can run again after this call's locals have
  // been moved from.
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<SeatTableDialog>(props, Key("seat-dialog")); };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 420};
  // A dialog closed without a value, as Cancel does, counts as not seated.
  co_return (co_await showResponsiveDialog<bool>(context, options, std::move(builder))).value_or(false);
}

async::Task<bool> askGuest(BuildContext& context, std::string actionLabel, std::string nameLabel, std::string title,
                           GuestDialogBuilder dialog, SaveOf<GuestAnswer> send, std::optional<std::string> nameHelp, bool nameRequired) {
  GuestDialogTexts texts{.actionLabel = std::move(actionLabel), .nameLabel = std::move(nameLabel), .title = std::move(title),
                         .nameHelp = std::move(nameHelp), .nameRequired = nameRequired, .send = std::move(send)};
  // The texts, with their send callback, live inside the builder, so each rebuild hands the dialog
  // the same ones.
  OverlayBuilder builder = [texts = std::move(texts), dialog = std::move(dialog)](BuildContext&) -> Node { return dialog(texts); };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  co_return (co_await showResponsiveDialog<bool>(context, options, std::move(builder))).value_or(false);
}

WriteKey openingKey() {
  // The clock is read inside the generator, so a key carries the moment it was generated.
  return WriteKey([] { return WriteKey::queuedKey(wallClockNow()); });
}

CheckOpener::CheckOpener(std::function<void()> redraw) : redraw_(std::move(redraw)), key_(openingKey()) {}

async::Task<CheckOpening> openCheckSaying(const StatefulView& screen, state::Container& providers, WriteKey& key, std::string checkType,
                                          RestaurantServiceRepository::OpenCheckOptions options, std::function<void()> changed) {
  const auto alive = screen.lifetime();
  // Describes the opening so that keyedCreate can tell a repeat from a different request. An
  // absent table or customer is written as null, which keeps it distinct from an id of 0. It must
  // be built before checkType and options are moved into the repository call.
  const nlohmann::json content{{"check_type", checkType}, {"table", options.tableId ? nlohmann::json(*options.tableId) : nlohmann::json()},
                               {"guests", options.guests}, {"label", options.label},
                               {"customer", options.customerId ? nlohmann::json(*options.customerId) : nlohmann::json()}};
  const KeyedCreate attempt = keyedCreate(key, content);
  // Without a key nothing is sent: the lists are invalidated through changed and the user is told
  // that the earlier opening may have been recorded.
  if (!attempt.key) {
    changed();
    co_return CheckOpening{.failure = std::string(kCreateMayHaveBeenRecorded)};
  }
  options.key = *attempt.key;
  auto repository = providers.read(restaurantServiceRepositoryProvider);
  std::optional<ServiceCheck> opened;
  std::exception_ptr failure;
  try {
    opened = co_await repository->openCheck(std::move(checkType), std::move(options));
  } catch (...) {
    failure = std::current_exception();
  }
  // Opened, perhaps opened, or refused as the table moved on: the floor shows what the server holds.
  if (opened || failureLeavesPageStale(failure)) changed();
  // This test must come after changed, which is due even when the screen has gone, and before
  // settleCreate, because key belongs to the screen.
  if (!alive) co_return CheckOpening{};
  // Runs after a success too, with a null failure.
  settleCreate(key, failure, kAnyReadBack);
  if (failure) co_return CheckOpening{.failure = writeFailureText(failure)};
  co_return CheckOpening{.check = std::move(opened)};
}

async::Task<std::optional<std::string>> CheckOpener::_opening(const StatefulView& screen, state::Container& providers, std::string checkType,
                                                              Options options, std::shared_ptr<std::optional<ServiceCheck>> opened) {
  // The empty string is not a success: none would tell the dialog that its party was sent and let
  // it close. No wait comes between this test and setting opening_, so two presses cannot both
  // pass.
  if (opening_) co_return std::string();
  const auto alive = screen.lifetime();
  opening_ = true;
  redraw_();
  // Captures the container and not this, since openCheckSaying may run it after the screen, and
  // the opener it owns, are gone.
  std::function<void()> changed = [&providers] {
    providers.invalidate(openChecksProvider);
    providers.invalidate(restaurantTablesProvider);
  };
  CheckOpening result = co_await openCheckSaying(screen, providers, key_, std::move(checkType), std::move(options), std::move(changed));
  // The opener is a member of the screen, so once the screen has gone neither opening_ nor redraw_
  // may be touched.
  if (!alive) co_return std::nullopt;
  opening_ = false;
  redraw_();
  *opened = std::move(result.check);
  co_return result.failure;
}

namespace {

void showOpenedCheck(const StatefulView& screen, const ServiceCheck& opened) {
  // Without a route page or its router the check stays open on the server but no page is pushed.
  // The push is spawned, so the caller does not wait for it.
  if (const RoutePageInfo* page = screen.context().find<RoutePageInfo>(); page && page->router) {
    async::spawn(page->router->push(checkRoute(opened.id)), "showing an opened check");
  }
}

}  // namespace

async::Task<void> CheckOpener::_open(const StatefulView& screen, state::Container& providers, std::string checkType, Options options) {
  const auto alive = screen.lifetime();
  auto opened = std::make_shared<std::optional<ServiceCheck>>();
  const std::optional<std::string> failure = co_await _opening(screen, providers, std::move(checkType), std::move(options), opened);
  if (!alive) co_return;
  // The empty failure of a press made during another opening is dropped silently.
  if (failure && !failure->empty()) AppSnackBar::showError(screen.context(), *failure);
  if (*opened) showOpenedCheck(screen, **opened);
}

async::Task<void> CheckOpener::_openFrom(const StatefulView& screen, state::Container& providers, std::string checkType, Ask ask) {
  const auto alive = screen.lifetime();
  auto opened = std::make_shared<std::optional<ServiceCheck>>();
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps what was chosen.
  SaveOf<Options> send = [this, &screen, &providers, alive, checkType, opened](Options options) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the screen has gone: the dialog goes with it
    // checkType is copied, not moved, because the dialog can send again after a refusal.
    co_return co_await _opening(screen, providers, checkType, std::move(options), opened);
  };
  // The dialog's own result is ignored: whether a page is shown depends on opened, which _opening
  // fills.
  co_await ask(std::move(send));
  if (alive && *opened) showOpenedCheck(screen, **opened);
}

async::Task<void> CheckOpener::_seat(const StatefulView& screen, state::Container& providers, DiningTable table) {
  const std::int64_t tableId = table.id;
  Ask ask = [&screen, table = std::move(table), tableId](SaveOf<Options> open) -> async::Task<bool> {
    SaveOf<SeatAnswer> send = [open, tableId](SeatAnswer answer) -> async::Task<std::optional<std::string>> {
      Options options{.guests = answer.guests, .label = answer.label(), .tableId = tableId};
      // A picked customer whose id is 0 still gives the check its label, but customerId stays
      // unset. With id 7, both the label and the customer go along.
      if (answer.customer && answer.customer->customerId != 0) options.customerId = answer.customer->customerId;
      co_return co_await open(std::move(options));
    };
    co_return co_await showSeatDialog(screen.context(), table, std::move(send));
  };
  co_await _openFrom(screen, providers, "table", std::move(ask));
}
