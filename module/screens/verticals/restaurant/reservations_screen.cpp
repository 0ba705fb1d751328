/*
 * Shows the table bookings of the current business under status tabs, and lets staff act on one
 * booking or create a new one in a modal form. The screen watches the bookings provider, filters
 * its list for the chosen tab and draws one card per booking. Card buttons start a coroutine that
 * calls the repository and then invalidates the providers, so the new state arrives by reloading,
 * not by editing the list in place. The form works the same way and shares only the providers with
 * the page. Coroutines here take what they need before a co_await and check their lifetime token
 * before touching view state after it.
 */
#include "screens/verticals/restaurant/reservations_screen.hpp"

#include <memory>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "providers/modules/restaurant_reservations_provider.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/restaurant/front_pages.hpp"
#include "screens/verticals/restaurant/front_rules.hpp"
#include "screens/verticals/restaurant/restaurant_seating.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "screens/shared/load_failure.hpp"
#include "core/utils/screen_text.hpp"

namespace {

using namespace ui;

struct BookingFormProps {
  // The messenger is handed in by the opener, so the form's messages do not depend on the form's
  // own context, which may be gone when a save ends.
  SnackBarMessenger snacks;
};

// The form of a new booking; it closes its modal with true once the booking is created.
class BookingCreateForm final : public ConsumerStatefulViewOf<BookingFormProps> {
 public:
  // The party size and duration errors come from fields that _save fills, while the guest name is
  // checked by its own validator through form_.
  Node build(BuildContext& context) override {
    const double width = context.metrics().size.width;
    const bool desktop = ResponsiveBreakpoints::isDesktop(width);
    // Fixed widths apply on desktop only, where the fields flow in a Wrap. On narrower windows the
    // box has no width and the stretched column sizes the field.
    auto sized = [desktop](double w, Node field) -> Node {
      return desktop ? Node(Box{.width = w, .child = std::move(field)}) : Node(Box{.child = std::move(field)});
    };
    Nodes firstFields{
        sized(340, CustomerNameField{.key = "booking-guest", .controller = &guest_, .label = "Guest name *", .linked = linked_.has_value(),
                                     .onPicked = [this](const PickedCustomer& customer) { picked(customer); },
                                     .onUnlink = [this] { setState([&] { linked_.reset(); }); },
                                     .lookupTitle = "Who is booking?",
                                     .validator = [](const std::string& text) { return bookingGuestNameError(text); }}),
        sized(260, TextField{.key = "booking-phone", .controller = &phone_, .label = "Phone", .action = TextInputAction::next}),
        sized(180, TextField{.key = "booking-party", .controller = &party_, .label = "Party size *", .error = partyError_,
                             .filters = {filters::digitsOnly()}}),
        sized(180, TextField{.key = "booking-duration", .controller = &duration_, .label = "Duration minutes *", .error = durationError_,
                             .filters = {filters::digitsOnly()}}),
    };
    Nodes column;
    if (desktop) {
      column.push_back(Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(firstFields)});
    } else {
      for (Node& field : firstFields) column.push_back(std::move(field));
    }
    column.push_back(tableField());
    // The label is built from reservedFor_, so the setState at the end of _pickDateTime is what
    // makes a newly chosen time appear here.
    column.push_back(Button{.key = "booking-time", .label = "Reserved for " + reservationTimeText(reservedFor_), .icon = "schedule",
                            .variant = ButtonVariant::outlined,
                            .onPressed = [this] { spawnFor(*this, _pickDateTime(), "choosing a booking time"); }});
    column.push_back(TextField{.key = "booking-notes", .controller = &notes_, .label = "Notes",
                               .hint = "Allergies, high chair, preferred area...", .multiline = true, .minLines = 2, .maxLines = 4});
    // Both buttons are disabled while saving_ is set, so the form cannot be cancelled from here in
    // the middle of a request.
    column.push_back(Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                         .children = {Button{.key = "booking-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                             .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                      Button{.key = "booking-save", .label = "Create booking",
                                             .onPressed = [this] { spawnFor(*this, _save(), "creating a booking"); },
                                             .enabled = !saving_, .loading = saving_}}});
    // Submitting the form and pressing the save button lead to the same _save, whose saving_ check
    // drops the second of two overlapping calls.
    return Form{.controller = &form_,
                .onSubmit = [this] { spawnFor(*this, _save(), "creating a booking"); },
                .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(column)}};
  }

  // Asks for the day and then the time, and writes reservedFor_ only once both are known.
  // Dismissing either picker leaves the earlier choice untouched.
  async::Task<void> _pickDateTime() {
    const auto alive = lifetime();
    const Timestamp now = wallClockNow();
    const Date today = localDateOf(now);
    // If the form has been open so long that the chosen time has passed, the picker starts at
    // today, so the initial day does not fall before the first selectable one.
    DatePickerOptions options{.initial = reservedFor_ < now ? today : localDateOf(reservedFor_),
                              .first = today,
                              .last = localDateOf(now + std::chrono::hours(24 * 180))};
    const auto day = co_await showDatePicker(context(), std::move(options));
    // The form may have been closed while the picker was up, so the lifetime token is tested
    // before context() or any field is used again.
    if (!alive || !day) co_return;
    TimePickerOptions timeOptions{.initial = localTimeOfDay(reservedFor_)};
    const auto time = co_await showTimePicker(context(), std::move(timeOptions));
    if (!alive || !time) co_return;
    // An hour earlier today can still be chosen here, since only the day is limited. _save
    // compares the full time with the clock.
    setState([&] { reservedFor_ = localDateTime(*day, *time); });
  }

  // Validates, sends the booking and then sorts the result into three endings: recorded, possibly
  // recorded, or failed. Only a recorded booking closes the form; the other two clear saving_ so
  // that the user can try again with the same text.
  async::Task<void> _save() {
    // The hold is a local of the coroutine, so it lasts across the co_await until the coroutine
    // returns by whichever path.
    const ui::PopupHold heldOpen(context());
    if (saving_) co_return;
    const auto alive = lifetime();
    // The result is kept instead of returning at once, so that errors in the name, party size and
    // duration all show after a single press.
    const bool nameValid = form_.validate();
    setState([&] {
      // An empty string stands for no error, which is what the check after this block relies on.
      partyError_ = bookingPartySizeError(party_.text()).value_or("");
      durationError_ = bookingDurationError(duration_.text()).value_or("");
    });
    if (!nameValid || !partyError_.empty() || !durationError_.empty()) co_return;
    // Copied out of the props because it is used after the request, when the form and its props
    // may no longer exist.
    const SnackBarMessenger snacks = props().snacks;
    if (!table_) {
      snacks.show(AppSnackBar::error("Select a table for the booking"));
      co_return;
    }
    // The clock is read again at save time. The default of one hour ahead, or a time picked
    // earlier, may have passed while the form was open.
    if (!bookingTimeAccepted(reservedFor_, wallClockNow())) {
      snacks.show(AppSnackBar::error("Reservation time cannot be in the past"));
      co_return;
    }
    // Set only after every check has passed, because the early returns above do not clear it and
    // would leave the buttons disabled.
    setState([&] { saving_ = true; });
    // The two dereferenced numbers rely on the error checks above: bookingPartySizeError and
    // bookingDurationError must refuse any text that bookingWholeNumber cannot read. Keep these
    // rules in step when changing one of them.
    TableReservation booking{.id = 0,
                             .table = table_->id,
                             .tableNumber = table_->number,
                             .status = "pending",
                             .guestName = trimText(guest_.text()),
                             .guestPhone = trimText(phone_.text()),
                             .partySize = *bookingWholeNumber(party_.text()),
                             .reservedFor = reservedFor_,
                             .durationMinutes = *bookingWholeNumber(duration_.text()),
                             .notes = trimText(notes_.text()),
                             .customerId = linked_};
    // The repository and the container are fetched before the request, so that the code after it
    // can refresh the lists without going through a form that may be closed.
    auto repository = read(restaurantRepositoryProvider);
    state::Container& providers = container();
    std::optional<std::string> failure;
    WriteOutcome outcome = WriteOutcome::recorded;
    bool stale = false;
    try {
      // The booking is moved away here, so nothing below may read it. A retry builds a fresh one
      // from the text controllers.
      co_await repository->createReservation(std::move(booking));
    } catch (...) {
      // The exception is turned into plain values inside the handler, where std::current_exception
      // still refers to it. The decisions are made afterwards.
      failure = cleanErrorMessage(std::current_exception());
      outcome = writeOutcomeOf(std::current_exception());
      stale = failureLeavesPageStale(std::current_exception());
    }
    if (stale) {
      // The form stays with what was typed; the lists show whether the server holds it (or the table it asked for).
      providers.invalidate(restaurantReservationsProvider);
      providers.invalidate(restaurantTablesProvider);
    }
    // Tested before the plain failure below, because an unknown outcome also fills failure and
    // would otherwise be reported as a booking that was certainly not created.
    if (outcome == WriteOutcome::unknown) {
      // The form stays with what was typed (the same booking again is a retry of it).
      snacks.show(AppSnackBar::error(kMayHaveBeenRecorded));
      if (alive) setState([&] { saving_ = false; });
      co_return;
    }
    if (!failure) {
      // The invalidation comes before the lifetime check, so the lists reload even if the form was
      // closed during the request. saving_ stays set on this path because the form is closing.
      providers.invalidate(restaurantReservationsProvider);
      providers.invalidate(restaurantTablesProvider);
      if (!alive) co_return;
      snacks.show(AppSnackBar::success("Booking created"));
      closePopup(context(), true);
      co_return;
    }
    snacks.show(AppSnackBar::error("Could not create booking: " + *failure));
    if (alive) setState([&] { saving_ = false; });
  }

 private:
  // Fills the form from a looked-up customer and links the booking to that customer's id.
  void picked(const PickedCustomer& customer) {
    setState([&] {
      guest_.setText(customer.label);
      linked_ = customer.customerId;
      // A customer without a phone number does not wipe a number that was typed by hand.
      if (!customer.phone.empty()) phone_.setText(customer.phone);
    });
  }

  // Shows an error, a progress bar or the dropdown, depending on the tables provider. While a
  // reload runs over tables already loaded, the dropdown stays usable.
  Node tableField() {
    const auto& tables = watch(restaurantTablesProvider);
    // An old error is ignored while a new load runs. With no tables to show, that case falls
    // through to the progress bar.
    if (tables.hasError() && !tables.isLoading()) {
      return Text{.key = "booking-tables-failed", .text = cleanErrorMessage(loadFailureText("the tables", tables.error())),
                  .style = {.color = front_colors::red}};
    }
    if (!tables.hasValue()) return LinearProgress{.key = "booking-tables-loading", .height = 2};
    // The change callback runs long after this build, so it shares ownership of a copy instead of
    // keeping a reference into the provider's state.
    auto list = std::make_shared<const std::vector<DiningTable>>(tables.value());
    std::vector<DropdownOption> options;
    for (const DiningTable& table : *list) {
      options.push_back({.value = std::to_string(table.id), .label = table.displayName(),
                         .subtitle = countText(table.capacity, "seat") + " · " + tableStatusLabel(table.status)});
    }
    return SearchableDropdownField{.key = "booking-table",
                                   .options = std::move(options),
                                   .value = table_ ? std::optional<std::string>(std::to_string(table_->id)) : std::nullopt,
                                   .onChanged = [this, list](const std::optional<std::string>& value) {
                                     setState([&] {
                                       // Clearing first means that an empty selection, or an id no
                                       // longer in the list, leaves no table chosen. With value
                                       // \"12\", the loop copies the table whose id is 12 into
                                       // table_.
                                       table_.reset();
                                       for (const DiningTable& table : *list) {
                                         if (value && std::to_string(table.id) == *value) table_ = table;
                                       }
                                     });
                                   },
                                   .labelText = "Table *",
                                   .hintText = "Select a table",
                                   .searchHintText = "Search tables"};
  }

  FormController form_;
  TextController guest_;
  TextController phone_;
  TextController party_{"2"};
  TextController duration_{"90"};
  TextController notes_;
  std::string partyError_;
  std::string durationError_;
  // A copy of the chosen table, not a pointer into the list, so the choice survives a reload of
  // the tables. _save takes both the id and the number from it.
  std::optional<DiningTable> table_;
  Timestamp reservedFor_ = wallClockNow() + std::chrono::hours(1);
  // Empty for a guest typed in by hand; otherwise the id of the customer picked in the lookup.
  std::optional<std::int64_t> linked_;
  bool saving_ = false;
};

}  // namespace

// Marks both lists for reloading but waits only for the bookings, since those are what this page
// shows. The tables feed the dropdown of the form.
async::Task<void> ReservationsScreen::_refresh() {
  state::Container& providers = container();
  providers.invalidate(restaurantReservationsProvider);
  providers.invalidate(restaurantTablesProvider);
  // Shown by the body.
  co_await nextValueOf(providers, restaurantReservationsProvider);
}

// Both parameters are taken by value: the coroutine outlives the button callback that started it,
// so references could dangle after the first co_await.
async::Task<void> ReservationsScreen::_act(TableReservation booking, std::string action) {
  const std::int64_t id = booking.id;
  // The guard works per booking. While booking 7 is being changed, a second action on 7 returns
  // here, but one on booking 8 goes ahead.
  if (busy_.contains(id)) co_return;
  const auto alive = lifetime();
  setState([&] { busy_.insert(id); });
  // Taken before the request because the invalidations below run even when the screen is gone by
  // then.
  auto repository = read(restaurantRepositoryProvider);
  state::Container& providers = container();
  // Filled only by the seat action. Its presence later decides between opening the check and
  // showing a plain message.
  std::optional<std::int64_t> checkId;
  std::optional<std::string> failure;
  WriteOutcome outcome = WriteOutcome::recorded;
  bool stale = false;
  try {
    if (action == "confirm") {
      co_await repository->confirmReservation(id);
    } else if (action == "seat") {
      // Seating returns the id of the check to open. The other two actions return nothing that is
      // used.
      checkId = co_await repository->seatReservation(id);
    } else {
      // Any action other than \"confirm\" and \"seat\" ends up cancelling the booking, so a new
      // action needs its own branch above this one.
      co_await repository->cancelReservation(id);
    }
  } catch (...) {
    failure = cleanErrorMessage(std::current_exception());
    outcome = writeOutcomeOf(std::current_exception());
    stale = failureLeavesPageStale(std::current_exception());
  }
  // Done, perhaps done, or refused as the booking moved on: the lists show what the server holds.
  if (!failure || stale) {
    providers.invalidate(restaurantReservationsProvider);
    providers.invalidate(restaurantTablesProvider);
    // Confirming and cancelling leave the open checks alone, so only seating, even when its result
    // is uncertain, reloads them.
    if (action == "seat") providers.invalidate(openChecksProvider);
  }
  // Everything above works without the screen; everything below needs its context or its state.
  if (!alive) co_return;
  // An unknown outcome comes with a failure text too, so it has to be tested first to get its own
  // message.
  if (outcome == WriteOutcome::unknown) {
    AppSnackBar::showError(context(), kMayHaveBeenRecorded);
  } else if (failure) {
    AppSnackBar::showError(context(), "Could not update booking: " + *failure);
  } else if (checkId) {
    pushFromPage(context(), checkRoute(*checkId));
  } else {
    const char* done = action == "confirm" ? "confirmed" : action == "seat" ? "seated" : "cancelled";
    AppSnackBar::showSuccess(context(), std::string("Booking ") + done);
  }
  // Reached on each path where the screen is alive, failures included. Without it, the buttons of
  // this booking would stay disabled.
  setState([&] { busy_.erase(id); });
}

// Wraps the form with what it needs from this page and shows it in a modal. The modal's result is
// not used, because the form itself invalidates the lists after a successful save.
async::Task<void> ReservationsScreen::_openCreateForm() {
  Node content = view<BookingCreateForm>(BookingFormProps{.snacks = windowSnackBars(context())}, Key("booking-form"));
  // The modal opens above the page: it reads the providers of the page that opened it.
  if (const ProviderContainerRef* scope = context().find<ProviderContainerRef>()) {
    // Without this scope the form could resolve its providers elsewhere, and its invalidations
    // would then not reach the lists this page watches.
    content = view<ProviderScope>(ProviderScopeProps{.container = scope->container, .shared = scope->owner, .child = std::move(content)});
  }
  co_await showModuleModal<bool>(context(), "New booking", "Capture the guest, table, party size and arrival time.", "event_seat",
                                     std::move(content), 780);
}

// Builds one booking's card. The phone, the notes and the button row are left out when empty, so
// they take up no gap in the column.
Node ReservationsScreen::card(const TableReservation& booking, double width) {
  const std::string id = std::to_string(booking.id);
  const bool busy = busy_.contains(booking.id);
  Nodes lines{Row{.gap = 8,
                  .children = {Expanded{.child = Text{.text = booking.guestName, .style = {.size = 16, .weight = 700}, .maxLines = 1}},
                               StatusChip{.key = Key("booking-status-" + id), .label = reservationStatusLabel(booking.status),
                                          .color = reservationStatusColor(booking.status)}}},
              Wrap{.spacing = 6, .runSpacing = 6,
                   .children = {StatusChip{.label = reservationTimeText(booking.reservedFor), .color = front_colors::blue,
                                           .icon = "schedule"},
                                StatusChip{.label = "Table " + booking.tableNumber, .color = front_colors::slate,
                                           .icon = "table_restaurant"},
                                StatusChip{.label = countText(booking.partySize, "guest"), .color = front_colors::green,
                                           .icon = "group"}}}};
  if (!booking.guestPhone.empty()) lines.push_back(Text{.text = booking.guestPhone, .style = {.size = 13}});
  if (!booking.notes.empty()) lines.push_back(Text{.text = booking.notes, .style = {.size = 13, .italic = true}});
  Nodes buttons;
  // The status alone decides which buttons exist; busy_ only disables them, so the card keeps its
  // layout while an action runs.
  for (const std::string& action : reservationActions(booking.status)) {
    // The booking and the action are captured by value because the button outlives both this call
    // and the loop variable.
    auto run = [this, booking, action] { spawnFor(*this, _act(booking, action), "changing a booking"); };
    if (action == "confirm") {
      buttons.push_back(Button{.key = Key("booking-confirm-" + id), .label = "Confirm", .variant = ButtonVariant::tonal,
                               .onPressed = run, .enabled = !busy});
    } else if (action == "seat") {
      buttons.push_back(Button{.key = Key("booking-seat-" + id), .label = "Seat & order", .icon = "restaurant", .onPressed = run,
                               .enabled = !busy});
    } else {
      buttons.push_back(Button{.key = Key("booking-cancel-" + id), .label = "Cancel", .variant = ButtonVariant::text, .onPressed = run,
                               .enabled = !busy, .foreground = front_colors::red});
    }
  }
  if (!buttons.empty()) lines.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  return Box{.key = Key("booking-" + id), .width = width,
             .child = TavrinSectionCard{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                            .mainAxisSize = MainAxisSize::min, .children = std::move(lines)},
                                        .look = CardLook::module}};
}

// The listener captures this screen, so its subscription has to end before the screen goes away.
void ReservationsScreen::dispose() { bookingsHeard_.cancel(); }

Node ReservationsScreen::build(BuildContext& context) {
  const auto& bookings = watch(restaurantReservationsProvider);
  const auto& tenant = watch(currentTenantProvider);
  // build runs many times, but the subscription is made once and then kept.
  if (!bookingsHeard_.active()) {
    bookingsHeard_ = listen(
        restaurantReservationsProvider,
        [this](const auto*, const auto& next) {
          // Only a finished, successful load is recorded. While another business's bookings load,
          // bookingsOf_ keeps naming the business that the readable list belongs to.
          if (next.isLoading() || next.hasError() || !next.hasValue()) return;
          const auto& current = read(currentTenantProvider);
          bookingsOf_ = current ? current->id : 0;
        },
        true);
  }
  // After a business switch the last business's bookings stay readable while the new ones load: not shown.
  const bool current = !(bookings.isLoading() && bookingsOf_ && *bookingsOf_ != (tenant ? tenant->id : 0));
  auto retry = [this] { spawnFor(*this, _refresh(), "reloading the bookings"); };
  Node body;
  // The order of these branches matters: nothing loaded yet, then a settled error, then a load
  // without a usable list, and only then the list. A failed reload therefore shows the error even
  // if older bookings are still held.
  if (!bookings.hasValue() && !bookings.hasError()) {
    body = ModuleSkeletonList{.count = 6};
  } else if (bookings.hasError() && !bookings.isLoading()) {
    body = ErrorRetry{.what = "the bookings", .failure = bookings.error(), .onRetry = retry};
  } else if (!bookings.hasValue() || !current) {
    body = ModuleSkeletonList{.count = 6};
  } else {
    const std::vector<TableReservation>& all = bookings.value();
    const auto& tabs = reservationTabs();
    std::vector<std::string> labels;
    int selected = 0;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      // The counts come from the full list, so each tab shows its own total whichever tab is open.
      labels.push_back(tabs[i].label + " (" + std::to_string(reservationsFiltered(all, tabs[i].key).size()) + ")");
      if (tabs[i].key == filter_) selected = static_cast<int>(i);
    }
    // The key is read back from the selected tab, not from filter_. If filter_ matches no tab,
    // selected stays 0 and the first tab's bookings are shown under the first tab.
    const std::string key = tabs[static_cast<std::size_t>(selected)].key;
    // The layout builder receives its constraints later, so it shares this filtered copy instead
    // of referring to locals of build.
    auto shown = std::make_shared<const std::vector<TableReservation>>(reservationsFiltered(all, key));
    Node list;
    if (shown->empty()) {
      // The message tells apart having no bookings at all from having none under this tab.
      list = EmptyStateWidget{.key = "bookings-empty", .icon = "event_seat", .title = "No bookings found",
                              .message = all.empty() ? "New bookings will appear here." : "There are no bookings with this status."};
    } else {
      list = LayoutBuilder{.builder = [this, shown](BuildContext&, const Constraints& constraints) -> Node {
        const double width = constraints.maxWidth;
        // Two columns from 980 up, less the 12 of spacing between them: a width of 1000 gives
        // cards of 494. Below 980 a card takes the full width.
        const double cardWidth = width >= 980 ? (width - 12) / 2 : width;
        Nodes cards;
        for (const TableReservation& booking : *shown) cards.push_back(card(booking, cardWidth));
        return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(cards)};
      }};
    }
    const double side = modulePageSidePadding(context);
    body = WorkspaceRefreshIndicator{
        .onRefresh = [this]() -> async::Task<void> { co_await _refresh(); },
        .child = Scroll{.padding = EdgeInsets::only(side, 4, side, 24),
                        .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .children = {TavrinTabs{.key = "booking-tabs", .selectedIndex = selected,
                                                                .onChanged = [this](int index) {
                                                                  // The index refers to the labels, which were built
                                                                  // in the order of reservationTabs(), so the same
                                                                  // position gives the key here.
                                                                  setState([&] { filter_ = reservationTabs()[static_cast<std::size_t>(index)].key; });
                                                                },
                                                                .tabs = std::move(labels), .showDescriptions = false},
                                                     std::move(list)}}}};
  }
  auto create = [this] { spawnFor(*this, _openCreateForm(), "opening the booking form"); };
  // The scaffold is returned in every state, so a booking can be started while the list is loading
  // or has failed.
  return ModulePageScaffold{.selectedIndex = 4,
                            .navItems = restaurantNavItems(),
                            .title = "Bookings",
                            .subtitle = "",
                            .body = std::move(body),
                            .actions = {Button{.key = "bookings-new", .label = "New booking", .icon = "add", .onPressed = create}},
                            .compactActions = {},
                            .floatingButton = AdaptiveFloatingActionButton{.key = "bookings-new-floating", .onPressed = create,
                                                                           .label = "New booking",
                                                                           .heroTag = "restaurant-new-reservation"},
                            .onRefresh = [this]() -> async::Task<void> { co_await _refresh(); }};
}
