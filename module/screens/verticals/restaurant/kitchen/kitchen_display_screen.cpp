/*
 * Shows the kitchen's or the bar's tickets as a grid of cards that age by the second. One timer
 * reloads the tickets provider and another ticks a shared KitchenClock, whose listeners repaint
 * just the texts and cards that depend on time. A loaded list reaches heard(), which restarts the
 * age count, records which business and station the list belongs to and may sound the alert;
 * build() shows tickets when that record matches the current choice. Taps on a card run through
 * _actInDialog, which locks the ticket, calls the repository and reloads the list before
 * unlocking. The preparation dialog uses the same path but shows a failure inside itself.
 */
#include "screens/verticals/restaurant/kitchen/kitchen_display_screen.hpp"

#include <utility>

#include "core/utils/json_fields.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/kitchen_display_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "screens/verticals/restaurant/kitchen/kitchen_display_rules.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"
#include "ui/controls.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

using namespace kitchen_display;

namespace {

using namespace ui;
using json = nlohmann::json;

using tones::kAmber;
using tones::kGreen;
using tones::kRed;
const Color kKitchenGrey = Color::rgb(0x94A3B8);

// A missing or non-integer id becomes 0. The result serves as widget key, as entry in `busy_` and
// as argument to the repository, so tickets without an id would share one lock.
std::int64_t kitchenIdOf(const json& object) {
  return json_value::integer(JsonFields(object).value("id")).value_or(0);
}

// ---- what the 1-second clock repaints ----

struct KitchenClockTextProps {
  // Shared ownership keeps the clock alive until the last view has taken its listener off, in
  // whatever order the views and the screen go.
  std::shared_ptr<KitchenClock> clock;
  // A function and not a finished text, because the value has to be worked out anew at each build.
  std::function<std::string()> text;
  TextStyle style = {};
};

// A text worked out again on every tick of the clock; nothing around it is rebuilt.
class KitchenClockText final : public StatefulViewOf<KitchenClockTextProps> {
 public:
  void initState() override {
    listener_ = props().clock->add([this] { setState(); });
  }
  // The listener captures `this`, so it has to leave the clock before the view goes; a later tick
  // would call into a destroyed object.
  void dispose() override { props().clock->remove(listener_); }
  Node build(BuildContext&) override { return Text{.text = props().text(), .style = props().style, .maxLines = 1}; }

 private:
  int listener_ = -1;
};

struct KitchenPrepButtonProps {
  std::shared_ptr<KitchenClock> clock;
  // A copy of the ticket, so the label can be worked out on later ticks without reaching into the
  // list it came from.
  json ticket;
  bool enabled = true;
  std::function<void()> onPressed;
};

// Listens to the clock by itself, so the countdown in its label moves without rebuilding the card
// and its dishes.
class KitchenPrepButton final : public StatefulViewOf<KitchenPrepButtonProps> {
 public:
  void initState() override {
    listener_ = props().clock->add([this] { setState(); });
  }
  void dispose() override { props().clock->remove(listener_); }
  Node build(BuildContext&) override {
    const std::string id = std::to_string(kitchenIdOf(props().ticket));
    // The label counts down to the ticket's estimated time by the wall clock, unlike the card's
    // age, which starts from the server's elapsed seconds. A new estimate shows once the ticket is
    // loaded again.
    return Button{.key = Key("kitchen-prep-" + id), .label = prepButtonLabel(props().ticket, wallClockNow()), .icon = "timer",
                  .variant = ButtonVariant::tonal, .onPressed = props().onPressed, .enabled = props().enabled,
                  .expand = true};
  }

 private:
  int listener_ = -1;
};

// ---- one dish ----

struct KitchenDishRow {
  json item;
  bool done = false;
  std::function<void()> onToggle;  // none while the ticket is busy

  // Draws a dish from its JSON; `done` comes from the card, because a ready ticket makes its
  // dishes done whatever their own status says.
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    const bool voided = itemVoided(item);
    const std::string id = std::to_string(kitchenIdOf(item));
    // Voided is tested before done: in a ready ticket a voided dish arrives with `done` set as
    // well and still has to show as void.
    Node icon = voided ? Icon{.name = "cancel", .size = 20, .color = kRed}
                : done ? Icon{.name = "check_circle", .size = 20, .color = kGreen}
                       : Icon{.name = "radio_button_unchecked", .size = 20, .color = kKitchenGrey};
    std::string first = quantityText(itemQuantity(item)) + " x " + fieldText(item, "product_name");
    if (voided) first += "  VOID";
    TextStyle firstStyle{.size = 14, .weight = 600};
    if (done || voided) firstStyle.strikethrough = true;
    // Same order as for the icon, so the text and the icon agree on a dish that is both.
    if (voided) {
      firstStyle.color = kRed;
    } else if (done) {
      firstStyle.color = kKitchenGrey;
    }
    Nodes lines{Text{.text = std::move(first), .style = firstStyle}};
    const JsonFields fields(item);
    if (const json* modifiers = fields.find("modifiers"); modifiers && modifiers->is_array()) {
      for (const json& entry : *modifiers) {
        // A modifier that is not a text is shown by its decimal text or, failing that, as raw
        // JSON, so the cook still sees that something was asked for.
        const std::string text = entry.is_string() ? entry.get<std::string>() : json_value::text(entry).value_or(entry.dump());
        lines.push_back(Text{.text = "  • " + text, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
      }
    }
    if (const std::string notes = fieldText(item, "notes"); !notes.empty()) {
      lines.push_back(Text{.text = "  ! " + notes, .style = {.size = 12, .weight = 600, .color = kAmber}});
    }
    Nodes row{icon, Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}};
    // The badge depends on the field being there, not on its value, so seat 0 shows as "S0".
    if (!fields.value("seat").is_null()) {
      row.push_back(Box{.padding = EdgeInsets::symmetric(6, 2), .color = theme.colors.outline.withOpacity(0.15),
                        .radius = BorderRadius::all(6),
                        .child = Text{.text = "S" + fieldText(item, "seat"), .style = {.size = 11, .weight = 700}}});
    }
    Node content = Box{.padding = EdgeInsets::symmetric(4, 6),
                       .child = Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)}};
    // Returned without the Tappable, so a voided dish cannot be ticked or unticked.
    if (voided) return content;
    // An empty `onToggle` disables the row; the card leaves it empty while an action on the ticket
    // is running.
    return Tappable{.key = Key("kitchen-dish-" + id), .onTap = onToggle, .label = fieldText(item, "product_name"),
                    .enabled = static_cast<bool>(onToggle), .child = std::move(content)};
  }
};

// ---- one ticket ----

struct KitchenTicketCardProps {
  json ticket;
  bool isBar = false;
  bool busy = false;
  std::shared_ptr<KitchenClock> clock;
  // Takes the status to move the ticket to: "preparing", "ready" or "served".
  std::function<void(std::string)> onAdvance;
  // Takes the dish's id and whether it is done now, which the screen passes on as `undo`.
  std::function<void(std::int64_t, bool)> onDish;
  std::function<void()> onPrep;  // kitchen mode only
};

// A ticket card. Its colour follows the age, so a tick that moves the age over a threshold repaints the
// card; the other ticks repaint only its age and timer.
class KitchenTicketCard final : public StatefulViewOf<KitchenTicketCardProps> {
 public:
  void initState() override {
    listener_ = props().clock->add([this] {
      // Compares the colour for the present age with the one last drawn. At 599 seconds both are
      // the primary colour and nothing happens; at 600 the new one is amber and the card rebuilds.
      // `primary_` is kept from the last build because a tick brings no BuildContext.
      if (!(colour(primary_) == drawnColour_)) setState();
    });
  }
  void dispose() override { props().clock->remove(listener_); }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    // Set before colour() is asked below, and kept for the ticks that follow.
    primary_ = theme.colors.primary;
    const json& ticket = props().ticket;
    const bool ready = isReady(ticket);
    const bool busy = props().busy;
    const std::string status = fieldText(ticket, "status");
    const std::string id = std::to_string(kitchenIdOf(ticket));
    const Color tone = colour(primary_);
    // Has to be the colour really used in this build; with an older value the listener would ask
    // for a rebuild on each tick.
    drawnColour_ = tone;

    // A local copy, so that the age text below captures the clock and the ticket by value and does
    // not depend on this card.
    const auto clock = props().clock;
    Node header = Box{
        .padding = EdgeInsets::symmetric(12, 10),
        .color = tone,
        .child = Row{.gap = 8,
                     .crossAxisAlignment = CrossAxisAlignment::start,
                     .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                           .children = {Text{.text = cardTitle(ticket),
                                                                             .style = {.size = 16, .weight = 700, .color = Color::rgb(0xFFFFFF)},
                                                                             .maxLines = 2},
                                                                        Text{.text = cardSecondLine(ticket, props().isBar),
                                                                             .style = {.size = 12, .color = Color::rgb(0xFFFFFF)},
                                                                             .maxLines = 2}}}},
                                  view<KitchenClockText>(KitchenClockTextProps{
                                      .clock = clock,
                                      .text = [clock, ticket] { return _clock(ticketAge(ticket, clock->sinceArrival())); },
                                      .style = {.size = 16, .weight = 700, .color = Color::rgb(0xFFFFFF), .tabularFigures = true}})}}};

    // Counts portions, not lines: a dish with quantity 3 adds 3 to the total, and to the done part
    // once it is ticked.
    const Portions portions = portionsOf(ticket);
    Nodes body{Row{.children = {Expanded{.child = Text{.text = statusLabel(ticket), .style = {.size = 13, .weight = 600}}},
                                Text{.key = Key("kitchen-portions-" + id),
                                     .text = quantityText(portions.done) + " / " + quantityText(portions.total) + " " + countNoun(portions.total, "portion"),
                                     .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}};
    // A ticket without dishes, or with voided ones alone, has a total of 0, and the division would
    // have no meaning. With 2 of 5 portions done the bar stands at 0.4.
    if (portions.total > 0) {
      body.push_back(LinearProgress{.value = portions.done / portions.total, .color = tone});
    }
    // Follows the grid, which sets `onPrep` in kitchen mode alone. On a ready ticket there is
    // nothing left to estimate.
    if (!props().isBar && !ready) {
      body.push_back(view<KitchenPrepButton>(KitchenPrepButtonProps{
          .clock = clock, .ticket = ticket, .enabled = !busy, .onPressed = props().onPrep}));
    }
    // Trimmed first, so a note of blanks adds no empty line; once the ticket is ready the note
    // about its progress no longer applies.
    if (const std::string update = trimText(fieldText(ticket, "prep_update")); !update.empty() && !ready) {
      body.push_back(Text{.text = update, .style = {.size = 12, .italic = true}, .maxLines = 2});
    }
    if (busy) body.push_back(LinearProgress{.height = 2});

    Nodes dishes;
    if (const json* items = JsonFields(ticket).find("items"); items && items->is_array()) {
      for (const json& item : *items) {
        // Skips what portionsOf skips for the same reason, so the rows match the count above;
        // voided dishes are still listed here, though not counted.
        if (!item.is_object()) continue;
        const bool done = itemDone(ticket, item);
        // Stays empty while the ticket is busy, which is what disables the row.
        std::function<void()> toggle;
        if (!busy) {
          // Captures the present state as the later `undo`: tapping an open dish sends false and
          // ticks it, tapping a done one sends true. In a ticket that is ready, its dishes count
          // as done, so a tap there asks for an undo.
          toggle = [onDish = props().onDish, itemId = kitchenIdOf(item), done] { onDish(itemId, done); };
        }
        dishes.push_back(KitchenDishRow{.item = item, .done = done, .onToggle = std::move(toggle)});
      }
    }
    Node dishList = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                           .children = std::move(dishes)}};

    Nodes buttons;
    // Copied out of the props so that the button handlers hold the callback itself and not the
    // card.
    const auto advance = props().onAdvance;
    // A ready ticket has one step left, so it gets a single button in place of the others.
    if (ready) {
      buttons.push_back(Expanded{.child = Button{.key = Key("kitchen-picked-" + id), .label = "Picked up", .icon = "room_service",
                                                 .onPressed = [advance] { advance("served"); }, .enabled = !busy,
                                                 .background = kGreen, .foreground = Color::rgb(0xFFFFFF),
                                                 .expand = true}});
    } else {
      // "Start" is for tickets that nobody has begun. "All ready" below does not depend on this,
      // so a ticket can go from new straight to ready.
      if (status == "new" || status == "acknowledged") {
        buttons.push_back(Expanded{.child = Button{.key = Key("kitchen-start-" + id), .label = "Start", .icon = "play_arrow",
                                                   .variant = ButtonVariant::outlined,
                                                   .onPressed = [advance] { advance("preparing"); }, .enabled = !busy,
                                                   .expand = true}});
      }
      buttons.push_back(Expanded{.child = Button{.key = Key("kitchen-ready-" + id), .label = "All ready", .icon = "done_all",
                                                 .onPressed = [advance] { advance("ready"); }, .enabled = !busy,
                                                 .expand = true}});
    }

    // The dish list takes the height that is left and scrolls within it, so the header and the
    // buttons stay in view on a card with many dishes. The border uses the header's tone, so both
    // change at the same threshold.
    return Box{.key = Key("kitchen-ticket-" + id),
               .color = theme.colors.surface,
               .border = {tone, 2},
               .radius = BorderRadius::all(12),
               .clip = true,
               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {header,
                                            Box{.padding = EdgeInsets::only(12, 10, 12, 4),
                                                .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min, .children = std::move(body)}},
                                            Expanded{.child = Box{.padding = EdgeInsets::symmetric(8, 0), .child = std::move(dishList)}},
                                            Box{.padding = EdgeInsets::all(12),
                                                .child = Row{.gap = 8, .children = std::move(buttons)}}}}};
  }

 private:
  Color colour(Color primary) const {
    // Uses the same age as the header's text, so the colour and the minutes shown cannot disagree.
    return ticketColour(props().ticket, ticketAge(props().ticket, props().clock->sinceArrival()), primary);
  }

  int listener_ = -1;
  Color primary_ = {};
  // What the last build painted; the clock listener compares against it.
  Color drawnColour_ = {};
};

// ---- the preparation time dialog ----

struct KitchenPrepDialogProps {
  // Comes from prepStartMinutes, so it is within 1..720 when the dialog opens.
  int startMinutes = 15;
  std::string note;
  bool autoAlert = false;
  // Decides whether "Clear timer" is offered; without an estimate there is nothing to clear.
  bool hasEstimate = false;
  SaveOf<KitchenPrepAnswer> send;  // sent with the dialog open: a failure is said inside it and keeps the time
};

// Copies the starting values into its own state once, in initState, so that what the user types
// survives rebuilds. The props are read again for the send and for whether a timer can be cleared.
class KitchenPrepDialog final : public SaveSheet<KitchenPrepDialogProps> {
 public:
  void initState() override {
    minutes_ = props().startMinutes;
    // The text and the number start out equal; from here on `minutes_` follows the text through
    // onChanged.
    minutesText_ = std::make_unique<TextController>(std::to_string(minutes_));
    note_ = std::make_unique<TextController>(props().note);
    autoAlert_ = props().autoAlert;
  }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    Nodes content{
        TextField{.key = "kitchen-prep-minutes", .controller = minutesText_.get(), .label = "Minutes remaining",
                  .filters = {filters::digitsOnly()}, .onChanged = [this](const std::string& text) {
                    const auto value = json_value::wholeInteger(json(trimText(text)));
                    // Text that does not read as a whole number becomes 0, which the range check
                    // in build rejects. The bound of 1000000 makes the narrowing to int harmless:
                    // 721 is kept as 721 and merely disables the button, while a number too large
                    // for an int is replaced by 0.
                    setState([&] { minutes_ = value && *value >= 0 && *value <= 1000000 ? static_cast<int>(*value) : 0; });
                  }},
        TextField{.key = "kitchen-prep-note", .controller = note_.get(), .label = "Update for front office and customer (optional)",
                  .hint = "For example: Preparing a fresh batch", .maxLength = 250},
        Row{.gap = 12,
            .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                  .children = {Text{.text = "Remind front office when time is up", .style = {.weight = 600}},
                                                               Text{.text = "A reminder only. Mark dishes ready when finished.",
                                                                    .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                         Switch{.key = "kitchen-prep-alert", .value = autoAlert_,
                                .onChanged = [this](bool value) { setState([&] { autoAlert_ = value; }); }}}},
    };
    // An empty failure shows no panel; _actInDialog answers that way when another action on the
    // ticket is still running.
    if (failure_ && !failure_->empty()) content.push_back(dialogFailure(theme, "kitchen-prep-failure", *failure_));
    Nodes actions;
    if (props().hasEstimate) {
      actions.push_back(Button{.key = "kitchen-prep-clear", .label = "Clear timer", .variant = ButtonVariant::text, .onPressed = [this] {
                                 // Clearing ignores what is typed in the dialog: no minutes, an
                                 // empty note and no reminder are sent together.
                                 send(KitchenPrepAnswer{.autoAlert = false, .minutes = std::nullopt, .note = ""});
                               }, .enabled = !saving_});
    }
    actions.push_back(Button{.key = "kitchen-prep-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                             .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_});
    // The same range prepStartMinutes clamps to. It is checked at each build, so the button
    // follows the typing.
    const bool valid = minutes_ >= 1 && minutes_ <= 720;
    actions.push_back(Button{.key = "kitchen-prep-save", .label = "Save time", .onPressed = [this] {
                               // Sends the parsed number, not the text; the button is enabled just
                               // while that number is in range.
                               send(KitchenPrepAnswer{.autoAlert = autoAlert_, .minutes = minutes_, .note = trimText(note_->text())});
                             },
                             .enabled = valid, .loading = saving_});
    return AlertDialog{.icon = "timer",
                       .title = "Preparation time",
                       .content = Scroll{.child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(content)}},
                       .actions = std::move(actions)};
  }

 private:
  void send(KitchenPrepAnswer answer) {
    // Both "Save time" and "Clear timer" end here, and a second press while a save is running is
    // dropped.
    if (!saving_) spawnFor(*this, saveWhileOpen(props().send, std::move(answer), true), "the preparation time");
  }

  int minutes_ = 15;
  bool autoAlert_ = false;
  std::unique_ptr<TextController> minutesText_;
  std::unique_ptr<TextController> note_;
};

}  // namespace

// ---- the clock ----

int KitchenClock::add(Listener listener) {
  // Ids count upwards and are not handed out again after a removal, so a late remove() cannot take
  // off somebody else's listener.
  const int id = next_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

// An id that is no longer registered is ignored.
void KitchenClock::remove(int id) { listeners_.erase(id); }

void KitchenClock::tick() {
  // Copied: a repaint may add or remove listeners.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) {
    // A listener removed by an earlier one in the same tick is skipped, since its view may be gone
    // already. One added during the tick is not in the copy and waits for the next.
    if (listeners_.contains(id)) listener();
  }
}

std::int64_t KitchenClock::sinceArrival() const {
  // Whole seconds by the wall clock. The result is negative if that clock was set back since the
  // arrival; ticketAge treats this as 0.
  return std::chrono::duration_cast<std::chrono::seconds>(wallClockNow() - arrival_).count();
}

// ---- the screen ----

void KitchenDisplayScreen::initState() {
  // A starting point for the ages until the first list arrives and heard() sets the real one.
  clock_->setArrival(wallClockNow());
  reload_ = async::Loop::current().startTimer(
      kReloadEvery,
      [this, alive = lifetime()] {
        // The callback holds `this`, so the lifetime is asked first; a reload must not start on a
        // screen that has gone.
        if (alive.alive()) spawnFor(*this, _refresh(), "reloading the kitchen tickets");
      },
      true);
  clockTimer_ = async::Loop::current().startTimer(
      kClockEvery,
      [this, alive = lifetime()] {
        // Repaints just the registered listeners; the screen itself is not rebuilt by a tick.
        if (alive.alive()) clock_->tick();
      },
      true);
}

void KitchenDisplayScreen::dispose() {
  // Lets go of both timers and then of the ticket listener, as their callbacks all reach into this
  // screen. The cards take their own listeners off the clock.
  reload_ = {};
  clockTimer_ = {};
  ticketsHeard_.cancel();
}

std::optional<std::string> KitchenDisplayScreen::currentAlertKey() {
  const auto& tenant = read(currentTenantProvider);
  // No business gives no key at all, whereas heard() and build() use business 0 so that their keys
  // can still be compared.
  if (!tenant) return std::nullopt;
  return alertKey(tenant->id, read(_stationFilterProvider(isBar())));
}

// Runs when the provider delivers a loaded list. The arrival time and `loadedKey_` are set ahead
// of the return below, because the bar needs them too: build() shows no tickets until the key
// matches.
void KitchenDisplayScreen::heard(const std::vector<json>& tickets) {
  clock_->setArrival(wallClockNow());
  const auto& tenant = read(currentTenantProvider);
  const std::optional<std::int64_t> station = read(_stationFilterProvider(isBar()));
  loadedKey_ = alertKey(tenant ? tenant->id : 0, station);
  // Just the kitchen sounds an alert. When the station filter has changed but the screen has not
  // been drawn with it yet, the list is not compared, and build() hands it to the alert silently
  // instead.
  if (isBar() || !tenant || station != drawnStation_) return;
  if (alerts_.observe(*loadedKey_, ticketIds(tickets))) {
    // Started on its own, so the handling of the new list does not wait for the sound.
    async::spawn(playRestaurantAlert(tenant->id, RestaurantAlertChannel::kitchen), "sounding the new ticket alert");
  }
}

async::Task<void> KitchenDisplayScreen::_refresh() {
  // The timer, the retry button and the page's refresh all come through here. A call made while a
  // reload is running returns at once, so reloads started here do not pile up.
  if (refreshing_) co_return;
  const auto alive = lifetime();
  refreshing_ = true;
  state::Container& container = this->container();
  const auto tickets = _ticketsProvider(isBar());
  // Marks the tickets as outdated; the wait below then lasts until the provider has its next
  // outcome, and `refreshing_` stays set for that long.
  container.invalidate(tickets);
  // Shown by the screen: the last tickets stay, or the error panel.
  co_await nextValueOf(container, tickets);
  // After the wait the screen may be gone, and its members with it.
  if (alive) refreshing_ = false;
}

// Runs an action that was started from a card and shows its failure as a snack bar. An empty text
// means the tap was ignored because the ticket was busy, so nothing is shown.
async::Task<void> KitchenDisplayScreen::_act(std::int64_t ticketId, std::function<async::Task<void>()> action) {
  const auto alive = lifetime();
  const std::optional<std::string> failure = co_await _actInDialog(ticketId, std::move(action));
  if (alive && failure && !failure->empty()) AppSnackBar::showError(context(), *failure);
}

// Runs an action on one ticket with the ticket locked. The answer is none when the action went
// through or the screen has gone, an empty text when the ticket was already busy, and otherwise
// the message to show. The caller decides where the message appears.
async::Task<std::optional<std::string>> KitchenDisplayScreen::_actInDialog(std::int64_t ticketId, std::function<async::Task<void>()> action) {
  if (busy_.contains(ticketId)) co_return std::string();
  const auto alive = lifetime();
  // Inside setState, so the card redraws with its buttons and dishes disabled before the action
  // starts.
  setState([&] { busy_.insert(ticketId); });
  state::Container& container = this->container();
  const auto tickets = _ticketsProvider(isBar());
  std::optional<std::string> failure;
  bool unknown = false;
  bool stale = false;
  try {
    co_await action();
  } catch (const std::exception& error) {
    failure = exceptionMessage(error);
    // The exception has to be classified inside the handler: std::current_exception() no longer
    // gives it once the handler has ended. The flags carry the result out.
    unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
    stale = failureLeavesPageStale(std::current_exception());
  }
  // Checked before `busy_` or setState is touched, as the screen may have closed during the
  // action.
  if (!alive) co_return std::nullopt;
  std::optional<std::string> said;
  if (failure) {
    // The server may have taken it, or the ticket moved on meanwhile: the tickets show what it holds.
    if (stale) container.invalidate(tickets);
    // An unknown outcome is passed along with the message, so that the text can differ from that
    // of a plain refusal.
    said = writeFailureText(unknown, withoutExceptionPrefix(*failure));
  } else {
    // The ticket stays locked until the reload has finished. Unlocking earlier would leave the old
    // status on the card with live buttons, and a second tap could repeat the step.
    container.invalidate(tickets);
    // The reload's failure is the screen's to show; the action itself went through.
    co_await nextValueOf(container, tickets);
    if (!alive) co_return std::nullopt;
  }
  // Reached after success and after failure alike; without it the card would stay disabled.
  setState([&] { busy_.erase(ticketId); });
  co_return said;
}

// Takes the ticket by value, because the coroutine goes on after the caller's grid and its list
// may have been replaced.
async::Task<void> KitchenDisplayScreen::_adjustPrep(json ticket) {
  const auto alive = lifetime();
  // One moment for both the starting minutes and `hasEstimate`, so that the two agree even when
  // the estimate runs out just now.
  const Timestamp now = wallClockNow();
  KitchenPrepDialogProps dialog{.startMinutes = prepStartMinutes(ticket, now),
                                .note = fieldText(ticket, "prep_update"),
                                .autoAlert = JsonFields(ticket).value("auto_prep_alert") == json(true),
                                .hasEstimate = prepSecondsLeft(ticket, now).has_value(),
                                .send = {}};
  const std::int64_t id = kitchenIdOf(ticket);
  auto repository = read(restaurantServiceRepositoryProvider);
  dialog.send = [this, alive, repository, id](KitchenPrepAnswer chosen) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the screen has gone: the dialog goes with it
    // Holds the repository, the id and the answer by value, so the request does not depend on the
    // dialog or the screen staying open.
    std::function<async::Task<void>()> action = [repository, id, chosen]() -> async::Task<void> {
      co_await repository->setTicketPrepTime(id, chosen.autoAlert, chosen.minutes, chosen.note);
    };
    // Goes through the same lock as the card's buttons: the ticket is disabled behind the dialog
    // while the time is saved, and the returned message goes back to the dialog.
    co_return co_await _actInDialog(id, std::move(action));
  };
  ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  // Captures the props by value, as the builder may run again while the dialog is open.
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<KitchenPrepDialog>(dialog); };
  co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
}

Node KitchenDisplayScreen::stationChips(BuildContext&) {
  const auto& stations = watch(kitchenStationsProvider);
  const std::optional<std::int64_t> selected = watch(_stationFilterProvider(isBar()));
  std::vector<KitchenStationInfo> offered;
  // While the stations load, or after they failed, none are offered; the tickets themselves are
  // shown regardless.
  if (stations.hasValue() && !stations.hasError()) {
    offered = offeredStations(stations.value(), isBar(), watch(activeBusinessModuleKeysProvider));
  }
  // With fewer than two stations there is nothing to choose, so the strip is left out. A filter
  // that is already set keeps it, because "All stations" would otherwise be out of reach.
  if (offered.size() < 2 && !selected) return Node{};
  const auto filter = _stationFilterProvider(isBar());
  Nodes chips{Chip{.key = "kitchen-station-all", .label = "All stations", .selected = !selected, .onPressed = [this, filter] {
                     read(filter.notifier()).setState(std::nullopt);
                   }}};
  for (const auto& station : offered) {
    // A station without an id has the key "none". Pressing it sets no filter, the same as "All
    // stations"; the test on `station.id` keeps it from showing as selected then, since two empty
    // optionals compare equal.
    chips.push_back(Chip{.key = Key("kitchen-station-" + (station.id ? std::to_string(*station.id) : std::string("none"))),
                         .label = station.name, .icon = isBar() ? "local_bar" : "soup_kitchen",
                         .selected = station.id && station.id == selected, .onPressed = [this, filter, id = station.id] {
                           read(filter.notifier()).setState(id);
                         }});
  }
  return ModuleChipStrip{.chips = std::move(chips)};
}

Node KitchenDisplayScreen::queueChips(const std::vector<json>& tickets) {
  struct Queue {
    const char* key;
    const char* label;
  };
  // The keys are the ones _matchesQueue understands: "all" and "new" are special there, the other
  // two are compared with the status directly.
  static constexpr Queue kQueues[] = {{"all", "All tickets"}, {"new", "Waiting"}, {"preparing", "Preparing"}, {"ready", "Ready for pickup"}};
  Nodes chips;
  for (const Queue& queue : kQueues) {
    // The count is taken over the whole list and not the chosen queue. With 2 new, 1 acknowledged
    // and 1 ready ticket the chips read 4, 3, 0 and 1.
    chips.push_back(Chip{.key = Key(std::string("kitchen-queue-") + queue.key),
                         .label = std::string(queue.label) + " (" + std::to_string(queueCount(tickets, queue.key)) + ")",
                         .selected = queue_ == queue.key, .onPressed = [this, key = std::string(queue.key)] {
                           setState([&] { queue_ = key; });
                         }});
  }
  return ModuleChipStrip{.chips = std::move(chips)};
}

Node KitchenDisplayScreen::ticketGrid(BuildContext&, const std::vector<json>& tickets) {
  std::vector<json> shown = queueTickets(tickets, queue_);
  // Tells an empty kitchen from an empty queue: "All caught up" appears just when the unfiltered
  // list has nothing in it.
  if (shown.empty()) {
    return Center{.child = Column{.gap = 10, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "check_circle", .size = 48, .color = kGreen},
                                               Text{.text = queue_ == "all" ? "All caught up" : "No tickets in this queue",
                                                    .style = {.size = 16, .weight = 600}}}}};
  }
  // The builders below run after this method has returned, so they share ownership of the list; a
  // reference to the local vector would dangle.
  auto cards = std::make_shared<std::vector<json>>(std::move(shown));
  return LayoutBuilder{.builder = [this, cards](BuildContext& context, const Constraints& constraints) -> Node {
    const double side = modulePageSidePadding(context);
    // The side padding is taken off before the columns are counted. With 1000 wide and sides of
    // 16, 968 is left, and (968 + 12) / 332 gives 2 columns.
    const double available = constraints.maxWidth - 2 * side;
    return LazyGrid{.key = "kitchen-grid",
                    .itemCount = static_cast<int>(cards->size()),
                    .itemBuilder = [this, cards](BuildContext&, int index) -> Node {
                      const json& ticket = (*cards)[static_cast<std::size_t>(index)];
                      // Copied into the callbacks, so a tap acts on the ticket that was drawn even
                      // if the list has been reordered since.
                      const std::int64_t id = kitchenIdOf(ticket);
                      KitchenTicketCardProps card{
                          .ticket = ticket,
                          .isBar = isBar(),
                          .busy = busy_.contains(id),
                          .clock = clock_,
                          .onAdvance = [this, id](std::string status) {
                            auto repository = read(restaurantServiceRepositoryProvider);
                            // Captures no `this`: the request can run to its end after the screen
                            // has closed, and _act then skips the rest.
                            std::function<async::Task<void>()> action = [repository, id, status]() -> async::Task<void> {
                              co_await repository->bumpTicket(id, status);
                            };
                            spawnFor(*this, _act(id, std::move(action)), "moving a kitchen ticket on");
                          },
                          .onDish = [this, id](std::int64_t itemId, bool undo) {
                            auto repository = read(restaurantServiceRepositoryProvider);
                            std::function<async::Task<void>()> action = [repository, id, itemId, undo]() -> async::Task<void> {
                              co_await repository->dishDone(id, itemId, undo);
                            };
                            spawnFor(*this, _act(id, std::move(action)), "ticking a dish");
                          },
                          .onPrep = {}};
                      if (!isBar()) {
                        // Captures a copy of the ticket, so the dialog starts from the values that
                        // were on the card.
                        card.onPrep = [this, ticket] { spawnFor(*this, _adjustPrep(ticket), "setting a preparation time"); };
                      }
                      // The key names the ticket and not its place in the grid, so cards can be
                      // told apart when a reload moves them.
                      return Box{.key = Key("kitchen-card-" + std::to_string(id)), .child = view<KitchenTicketCard>(std::move(card))};
                    },
                    .crossAxisCount = gridColumns(available),
                    .mainAxisExtent = available >= 390 ? 390.0 : 410.0,
                    .mainAxisSpacing = 12,
                    .crossAxisSpacing = 12,
                    .padding = EdgeInsets::only(side, 8, side, 24)};
  }};
}

Node KitchenDisplayScreen::build(BuildContext& context) {
  const bool bar = isBar();
  const auto& tickets = watch(_ticketsProvider(bar));
  const std::optional<std::int64_t> station = watch(_stationFilterProvider(bar));
  const auto& tenant = watch(currentTenantProvider);
  // heard() compares the filter with this to tell whether a list belongs to what is on screen.
  drawnStation_ = station;
  // Attached in the first build and kept; the check prevents a second listener, which would handle
  // the same list twice.
  if (!ticketsHeard_.active()) {
    ticketsHeard_ = listen(
        _ticketsProvider(bar),
        [this](const auto*, const auto& next) {
          // A state that is still loading or has failed may carry the previous list. Handling that
          // as new would restart the ages from an old `elapsed_seconds`.
          if (next.isLoading() || next.hasError() || !next.hasValue()) return;
          heard(next.value());
        },
        true);
  }
  const std::string key = alertKey(tenant ? tenant->id : 0, station);
  // After the filter changes from all stations to station 3, `loadedKey_` may still be "7|all"
  // while the key is "7|3"; the old tickets are then held back until heard() records the new list.
  // A failed reload under the same key leaves the last tickets in place.
  const bool current = tickets.hasValue() && loadedKey_ == key;

  Nodes column{stationChips(context)};
  Node body;
  if (current) {
    const std::vector<json>& list = tickets.value();
    // Keeps the alert primed with what the screen shows.
    if (!bar && tenant) alerts_.observe(key, ticketIds(list));
    column.push_back(queueChips(list));
    body = ticketGrid(context, list);
  } else if (tickets.hasError() && !tickets.isLoading()) {
    body = ErrorRetry{.what = "the kitchen tickets", .failure = tickets.error(), .onRetry = [this] { spawnFor(*this, _refresh(), "reloading the kitchen tickets"); }};
  } else {
    body = ModuleSkeletonList{.count = 4};
  }
  column.push_back(Expanded{.child = std::move(body)});

  Nodes actions;
  // Offered in the kitchen alone, as heard() sounds no alert for the bar, and it needs a business
  // to belong to.
  if (!bar && tenant) actions.push_back(RestaurantSoundButton{.businessId = tenant->id, .channel = RestaurantAlertChannel::kitchen});
  return ModulePageScaffold{.selectedIndex = bar ? 2 : 3,
                            .navItems = bar ? barNavItems() : restaurantNavItems(),
                            .title = bar ? "Bar orders" : "Kitchen",
                            .subtitle = bar ? "Drinks queue" : "Preparation and pickup queue",
                            .body = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)},
                            .actions = std::move(actions),
                            .onRefresh = [this]() -> async::Task<void> { co_await _refresh(); }};
}
