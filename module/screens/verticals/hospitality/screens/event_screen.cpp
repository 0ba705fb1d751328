/*
 * Shows one hospitality event as a page: a function sheet, a quote that turns into the bill, the
 * account, and the actions its status, dates and balance allow. `EventScreen::build` watches the
 * event, and `eventOffer` turns it into text labels that the menu and action bar both display and
 * dispatch on. A tap goes through `once`, which marks the action busy and starts a coroutine
 * working on its own copy of the event. That coroutine writes through the repository by way of
 * `eventDo`, or `eventDoInDialog` when a dialog stays open for the answer. Both then refresh the
 * events, so a change reaches the page through the watched provider and not by editing local
 * state.
 */
#include "screens/verticals/hospitality/screens/event_screen.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <memory>
#include <tuple>
#include <utility>

#include "core/theme/app_theme.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "providers/modules/event_providers.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/record_screen.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "screens/verticals/hospitality/screens/event_item_dialog.hpp"
#include "ui/focus.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/time_of_day.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

// A namespace-scope constant, so its constructor runs during static initialisation. The parameter
// name "eventId" and the `id` member are tied together here, and `build` reads the event by that
// id.
const ScreenRegistration<EventScreen> kEventScreen{ScreenModule::hotel, recordScreen<EventScreen>("eventId", &EventScreenProps::id)};

// Inclusive: an event that begins today has already started by this test. Both dates become day
// counts first, so the comparison is by calendar day, with no time of day in it.
bool eventStartsBy(const EventInfo& event, Date today) { return std::chrono::sys_days(event.startDate) <= std::chrono::sys_days(today); }

std::string eventClockText(ClockTime time, bool use24Hour) {
  return formatTimeOfDay({.hour = time.hour, .minute = time.minute}, use24Hour);
}

std::string eventLower(std::string text) {
  // The cast to `unsigned char` is required: `std::tolower` is undefined for negative values,
  // which a plain `char` can hold for bytes above 127. The text is changed byte by byte, so this
  // suits ASCII words.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string eventItemIcon(const std::string& kind) {
  if (kind == "venue") return "meeting_room";
  if (kind == "package") return "badge";
  if (kind == "catering") return "restaurant";
  if (kind == "equipment") return "videocam";
  // A kind not listed above still gets an icon, so a new kind needs no change here to be drawn.
  return "add_box";
}

// ---- the complete dialog ----

struct EventCompleteProps {
  std::string title;
  // Only the starting text of the attendance field; what is sent is the number typed.
  std::int64_t expected = 0;
  // Zero means nothing was guaranteed and leaves the sentence about it out of the note.
  std::int64_t guaranteed = 0;
  SaveOf<std::int64_t> send;  // sent with the dialog open: a failure is said inside it and keeps the attendance
};

// The attendance typed, when it is a whole number of 0 or more.
std::optional<std::int64_t> eventAttendanceOf(const std::string& text) {
  const std::optional<double> value = readTypedNumber(text);
  // Zero passes, since nobody may have come, while 12.5 fails because its floor is 12. The upper
  // bound keeps the cast below well inside the integer's range, and a NaN is refused too, as it
  // never equals its own floor.
  if (!value || *value < 0 || std::floor(*value) != *value || *value > 1e9) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

// Asks for the attendance and sends it while staying open. The inherited `saving_` locks the
// buttons during a send and `failure_` holds the reason to show after a refused one; the text
// controller is a member, so what was typed survives those rebuilds.
class EventCompleteDialog final : public SaveSheet<EventCompleteProps> {
 public:
  // Filled once, before the first build. Doing this in `build` would overwrite the typing on each
  // rebuild.
  void initState() override { attended_.setText(std::to_string(props().expected)); }
  Node build(BuildContext& context) override {
    const auto& p = props();
    std::string note;
    // With 60 guaranteed the note opens "At least 60 are billed, as guaranteed."; the attendance
    // typed is sent as it is and not raised to that number here.
    if (p.guaranteed > 0) note = "At least " + std::to_string(p.guaranteed) + " are billed, as guaranteed. ";
    note += "Every item goes on the bill, and the catering leaves the kitchen's stock.";
    // Parsed anew in each build. The field's `onChanged` calls `setState` for this reason alone:
    // without it the Complete button would keep the number, or the disabled state, of an earlier
    // text.
    const std::optional<std::int64_t> attended = eventAttendanceOf(attended_.text());
    Nodes content{TextField{.key = "event-complete-attended", .controller = &attended_, .label = "How many attended",
                            .autofocus = true, .onChanged = [this](const std::string&) { setState(); }},
                  Text{.key = "event-complete-note", .text = note,
                       .style = {.size = 12, .color = moduleMutedColor(context.theme().isDark())}}};
    if (failure_) content.push_back(dialogFailure(context.theme(), "event-complete-failure", *failure_));
    return AlertDialog{
        .title = "Complete " + p.title,
        .content = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(content)},
        .actions = {Button{.key = "event-complete-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    // Only a whole number can be sent: anything else leaves the button without effect.
                    Button{.key = "event-complete-confirm", .label = "Complete",
                           .onPressed = attended ? std::function<void()>([this, n = *attended] {
                             // A second press can arrive before the rebuild that shows the button
                             // as loading, so the handler checks for itself and sends the
                             // attendance once.
                             if (saving_) return;
                             spawnFor(*this, saveWhileOpen(props().send, n, true), "the event's completion");
                           })
                                                 : std::function<void()>(),
                           .loading = saving_}}};
  }

 private:
  TextController attended_;
};

// ---- the deposit choice of a cancel ----

struct EventDepositChoiceProps {
  std::string title;
  SaveOf<bool> send;  // whether the deposit is kept, sent with the dialog open: a failure is said inside it
};

// Second step of a cancel, used when a deposit is held. Pressing either button is both the answer
// and the submit, so there is no separate confirm; on failure the dialog keeps both choices and
// shows the reason under them.
class EventDepositChoiceDialog final : public SaveSheet<EventDepositChoiceProps> {
 public:
  Node build(BuildContext& context) override {
    // Makes the handler for one answer: `false` refunds and `true` keeps the deposit. The flag is
    // captured by value because the handler runs long after `choose` has gone out of scope.
    auto choose = [this](bool keep) {
      return [this, keep] {
        if (saving_) return;
        spawnFor(*this, saveWhileOpen(props().send, keep, true), "the event's cancel");
      };
    };
    Nodes content{Button{.key = "event-cancel-refund", .label = "Refund it (in cash)", .icon = "undo",
                         .variant = ButtonVariant::outlined, .onPressed = choose(false), .enabled = !saving_},
                  Button{.key = "event-cancel-keep", .label = "Keep it as a cancellation fee", .icon = "savings",
                         .variant = ButtonVariant::outlined, .onPressed = choose(true), .enabled = !saving_}};
    if (failure_) content.push_back(dialogFailure(context.theme(), "event-cancel-failure", *failure_));
    return AlertDialog{.key = "event-cancel-deposit", .title = props().title,
                       .content = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min, .children = std::move(content)}};
  }
};

// ---- the parts of the page ----

Node eventCard(const std::string& key, const std::string& title, Node child, const std::string& subtitle = {}, Node trailing = {}) {
  return TavrinSectionCard{.key = Key(key), .child = std::move(child), .title = title, .subtitle = subtitle,
                           .trailing = std::move(trailing), .look = CardLook::module};
}

// Builds the read-only side of the page from the event alone. The function sheet and catering
// cards are always present, while the needs card is added only when it has something to say.
Node functionSheet(BuildContext& context, const EventInfo& event) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  Nodes facts{FactRow{.key = "event-fact-when", .label = "When", .value = eventWhenText(event, context.metrics().use24HourClock), .emphasis = true},
              FactRow{.key = "event-fact-room", .label = "Room",
                      .value = event.venueName + ", " + eventLower(event.layoutDisplay) + " style"},
              FactRow{.key = "event-fact-numbers", .label = "Numbers", .value = eventNumbersText(event)}};
  // Optional facts are left out entirely instead of being shown with an empty value.
  if (event.packageName) facts.push_back(FactRow{.key = "event-fact-package", .label = "Package", .value = *event.packageName});
  facts.push_back(FactRow{.key = "event-fact-organiser", .label = "Organiser",
                          .value = joinNonEmpty({event.companyName, event.contactName, event.contactPhone})});
  // A hold date matters only while the room is provisionally held. An event that has moved on may
  // still carry one, so the status is tested as well as the date.
  if (event.status == "provisional" && event.holdUntil) {
    facts.push_back(FactRow{.key = "event-fact-held", .label = "Held until", .value = dayLabel(*event.holdUntil)});
  }
  if (!event.cancelReason.empty()) facts.push_back(FactRow{.key = "event-fact-cancelled", .label = "Cancelled", .value = event.cancelReason});

  Nodes catering;
  // Already filtered and sorted by `eventCateringRows`. The rows carry no item id, so the widget
  // keys below come from the position in that order.
  const auto rows = eventCateringRows(event, context.metrics().use24HourClock);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    catering.push_back(Box{.key = Key("event-catering-" + std::to_string(i)), .padding = EdgeInsets::symmetric(0, 4),
                           .child = Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                                        .children = {SizedBox{.width = 92, .child = Text{.text = rows[i].when, .style = {.weight = 700}}},
                                                     Expanded{.child = Text{.text = rows[i].what}}}}});
  }
  if (catering.empty()) catering.push_back(Text{.key = "event-no-catering", .text = "No catering ordered.", .style = {.color = muted}});

  Nodes cards{eventCard("event-sheet", "Function sheet", Column{.mainAxisSize = MainAxisSize::min, .children = std::move(facts)}),
              eventCard("event-catering", "Catering", Column{.mainAxisSize = MainAxisSize::min, .children = std::move(catering)})};
  Nodes needs;
  for (const auto& item : event.items) {
    // Only equipment is repeated here as a set-up list; catering has its own card, and the
    // remaining kinds show up as lines of the quote.
    if (item.kind != "equipment") continue;
    needs.push_back(Text{.key = Key("event-need-" + std::to_string(item.id)),
                         .text = "\u2022 " + eventQuantityText(item.quantity) + " x " + item.description});
  }
  if (!event.requirements.empty()) needs.push_back(Text{.key = "event-requirements", .text = event.requirements});
  if (!event.notes.empty()) needs.push_back(Text{.key = "event-notes", .text = event.notes, .style = {.color = muted}});
  // The card depends on equipment, requirements and notes together, so any one of them is enough
  // to show it.
  if (!needs.empty()) {
    cards.push_back(eventCard("event-needs", "Set-up and needs",
                              Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                     .children = std::move(needs)}));
  }
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(cards)};
}

// The page's handlers for the quote lines. They stay empty when the items can't be edited, and
// `bill` uses them only while `isOpen()` holds. `eventOffer` derives `itemsEditable` from that
// same test; the two must keep agreeing, since calling an empty `std::function` throws.
struct EventBillActions {
  std::function<void()> add;
  std::function<void(const EventItemInfo&)> open;
  std::function<void(const EventItemInfo&)> remove;
};

// Builds the quote or bill card and the account card under it. Completion changes the title, the
// subtitle and which total is read; being open is a separate test that adds the tap, remove and
// add controls.
Node bill(BuildContext& context, const EventInfo& event, const EventBillActions& actions) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  const bool completed = event.isCompleted();
  const bool open = event.isOpen();
  Nodes rows;
  for (const auto& item : event.items) {
    std::string detail = item.kindDisplay + " \u00b7 " + eventQuantityText(item.quantity);
    // A zero price reads as "included" and not as a price of nothing: 40 at a price gives "40 x"
    // and that price, while 40 at zero gives "40", a dot and "included". The amount column tests
    // its own value separately.
    detail += item.unitPrice != 0 ? " x " + PriceFormatter::format(item.unitPrice) : " \u00b7 included";
    const std::string id = std::to_string(item.id);
    Nodes cells{Icon{.key = Key("event-item-icon-" + id), .name = eventItemIcon(item.kind), .size = 20, .color = tones::kBlue},
                Expanded{.child = Column{.gap = 2, .children = {Text{.text = item.description, .style = {.weight = 600}},
                                                                Text{.key = Key("event-item-detail-" + id), .text = detail,
                                                                     .style = {.size = 12, .color = muted}}}}},
                item.amount != 0 ? Node(Text{.key = Key("event-item-amount-" + id), .text = PriceFormatter::format(item.amount),
                                             .style = {.weight = 800}})
                                 : Node(Text{.key = Key("event-item-amount-" + id), .text = "included", .style = {.color = muted}})};
    if (open) {
      // The handler gets copies of the callback and the item, because it runs after this loop and
      // the caller's `actions` are gone.
      cells.push_back(IconButton{.key = Key("event-item-remove-" + id), .icon = "delete_outline",
                                 .onPressed = [remove = actions.remove, item] { remove(item); }, .tooltip = "Remove"});
    }
    Node row = Box{.padding = EdgeInsets::symmetric(0, 6), .child = Row{.gap = 12, .children = std::move(cells)}};
    // The right-hand side is built first, so the plain row becomes the child of the `Tappable`
    // that then replaces it in `row`.
    if (open) row = Tappable{.key = Key("event-item-" + id), .onTap = [o = actions.open, item] { o(item); }, .label = item.description, .child = row};
    rows.push_back(std::move(row));
  }
  rows.push_back(Divider{});
  // The total comes from the account and is not summed from the lines above: the charges once
  // completed, the quote in any other status.
  rows.push_back(Row{.children = {Expanded{.child = Text{.text = "Total", .style = {.weight = 700}}},
                                  Text{.key = "event-total", .text = PriceFormatter::format(completed ? event.account.charges : event.account.quote),
                                       .style = {.size = 18, .weight = 800}}}});
  // Left as an empty node when the event isn't open, which gives the card no trailing control.
  Node add;
  if (open) add = Button{.key = "event-add-item", .label = "Add", .icon = "add", .variant = ButtonVariant::text, .onPressed = actions.add};
  Node quote = eventCard("event-quote", completed ? "Bill" : "Quote",
                         Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(rows)},
                         completed ? std::string() : "Becomes the bill when the event is completed.", std::move(add));

  const EventAccount& a = event.account;
  Nodes account{FactRow{.key = "event-paid", .label = "Paid", .value = PriceFormatter::format(a.payments)},
                a.due >= 0 ? FactRow{.key = "event-due", .label = "Still to pay", .value = PriceFormatter::format(a.due), .emphasis = true}
                           : FactRow{.key = "event-due", .label = "Held for them", .value = PriceFormatter::format(-a.due), .emphasis = true}};
  if (!event.lines.empty()) {
    account.push_back(Divider{});
    for (std::size_t i = 0; i < event.lines.size(); ++i) {
      const EventLineInfo& line = event.lines[i];
      // A negative signed amount is money in the organiser's favour, such as a payment. The minus
      // is put in front of `line.amount`, which is used as the size without a sign: a signed
      // amount of -200 with an amount of 200 shows as minus 200 in green.
      const bool credit = line.signedAmount < 0;
      std::string under = shortDay(line.postedOn);
      if (!line.reference.empty()) under += " \u00b7 " + line.reference;
      TextStyle amountStyle{.weight = 600};
      if (credit) amountStyle.color = tones::kGreen;
      account.push_back(Box{
          .key = Key("event-line-" + std::to_string(i)), .padding = EdgeInsets::symmetric(0, 4),
          .child = Row{.gap = 12,
                       .children = {Expanded{.child = Column{.gap = 2, .children = {Text{.text = line.description},
                                                                                    Text{.text = under, .style = {.size = 12, .color = muted}}}}},
                                    Text{.key = Key("event-line-amount-" + std::to_string(i)),
                                         .text = (credit ? "-" : "") + PriceFormatter::format(line.amount), .style = amountStyle}}}});
    }
  }
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(quote),
                             eventCard("event-account", "Account", Column{.mainAxisSize = MainAxisSize::min, .children = std::move(account)})}};
}

// Runs one of the page's writes under its entry's key and reloads the events and this event when it answered.
async::Task<bool> eventDo(DeskPage page, std::int64_t eventId, DeskEntry entry, std::function<async::Task<EventInfo>(std::string)> call,
                          std::string done = {}) {
  // Copied before the entry is moved into the call below; the check after the wait still needs it,
  // and a moved-from entry could no longer answer it.
  const DeskEntry sent = entry;
  std::optional<EventInfo> after = co_await runDeskAction<EventInfo>(page, std::move(entry), std::move(call), std::move(done));
  // Done, perhaps done (no answer came) or refused as the event moved on: the event shows what the server holds.
  if ((after || deskEntryLeftPageStale(sent)) && page.providers) refreshEvents(*page.providers, eventId);
  // True only when an event came back. A stale entry refreshes the page too, yet still counts as
  // not done.
  co_return after.has_value();
}

// `eventDo` for a dialog that stays open until the write went through: none once done, else why not. With
// `lookFor`, a write whose outcome is unknown is looked for on the event read again.
async::Task<std::optional<std::string>> eventDoInDialog(DeskPage page, std::int64_t eventId, DeskEntry entry,
                                                        std::function<async::Task<EventInfo>(std::string)> call, std::string done,
                                                        std::optional<DeskLookFor<EventInfo>> lookFor = std::nullopt) {
  // Kept for the staleness check, since `entry` itself is moved away in the next statement.
  const DeskEntry sentEntry = entry;
  const DeskSent<EventInfo> sent =
      co_await sendDeskAction<EventInfo>(page, std::move(entry), std::move(call), std::move(done), std::nullopt, std::move(lookFor));
  // The refresh is asked for before the failure is handed back, so the page behind a dialog that
  // stays open can already catch up with the server.
  if ((sent.result || deskEntryLeftPageStale(sentEntry)) && page.providers) refreshEvents(*page.providers, eventId);
  co_return sent.failure;
}

// Where money of `amount` taken (`received`) or given back is looked for on the event read again: one more
// account line of that amount and direction than the event listed when its dialog opened.
DeskLookFor<EventInfo> eventLineLookFor(const DeskPage& page, const EventInfo& event, bool received, double amount) {
  // Money received is posted as a negative line and money given back as one that isn't negative.
  // Looking for a payment of 200 therefore matches a line signed -200 with an amount of 200, but
  // not a refund of the same size. Amounts are doubles, so they are compared within a tolerance
  // and not for equality.
  auto same = [received, amount](const EventLineInfo& line) {
    return (line.signedAmount < 0) == received && std::abs(line.amount - amount) < kDeskMoneyTolerance;
  };
  // Without providers the repository is null and is handed on as such, so building the look-for
  // never dereferences a missing page.
  auto repo = page.providers ? page.providers->read(hospitalityRepositoryProvider) : nullptr;
  return deskEntryLookFor(std::move(repo), &HospitalityRepository::event, event.id, event, &EventInfo::lines, std::move(same));
}

}  // namespace

// Decides what the page offers, with no side effects. The strings double as identifiers: `build`
// picks icons by them, `onMenu` dispatches on them and `actionBar` chooses buttons by them.
// Rewording one here without the others would leave a menu entry that does nothing or a bar button
// of the wrong kind.
EventOffer eventOffer(const EventInfo& event, Date today) {
  EventOffer offer;
  const std::string& s = event.status;
  const double balance = event.account.balance;
  // A positive balance is owed by the organiser and a negative one is held for them. Within the
  // tolerance on either side it counts as settled, so a rounding remainder offers neither a
  // payment nor a refund.
  const bool owes = balance > kDeskMoneyTolerance;
  const bool holds = balance < -kDeskMoneyTolerance;
  const bool started = eventStartsBy(event, today);
  if (event.isOpen()) offer.menu.push_back("Change details");
  if (s == "enquiry") offer.menu.push_back("Hold the room");
  if (s == "enquiry" || s == "provisional") offer.menu.push_back("Confirm");
  // Starting needs both a confirmed status and a start date that has been reached.
  if (s == "confirmed" && started) offer.menu.push_back("Start the event");
  // Not tied to a status, so money still held after a cancel can be given back.
  if (holds) offer.menu.push_back("Refund");
  if (event.isOpen() && s != "in_progress") offer.menu.push_back("Cancel the event");
  // A cancelled event gets no bar buttons at all; what remains for it is in the menu.
  if (s != "cancelled") {
    // An open event can take a deposit whatever its balance, while one that is no longer open is
    // offered a payment only if something is owed. A completed event with 120 owed and a linked
    // customer ends up with "Payment" and the button that moves the balance to that customer's
    // account.
    if (event.isOpen() || owes) offer.bar.push_back(s == "completed" ? "Payment" : "Deposit");
    if (s == "completed" && owes) {
      // Without a linked customer there is no account to move the balance to, so the label becomes
      // an instruction, which `actionBar` shows on a disabled button.
      offer.bar.push_back(event.customerId ? "To " + event.organiser() + "'s account" : "Link the organiser to bill their account");
    }
    // Starting the event first is not required: a confirmed event whose day has come can be
    // completed directly.
    if ((s == "confirmed" || s == "in_progress") && started) offer.bar.push_back("Complete");
  }
  offer.itemsEditable = event.isOpen();
  return offer;
}

double eventSuggestedPayment(const EventInfo& event) {
  // After completion the whole balance is proposed. Before it, half of what is due is proposed,
  // rounded to a whole amount with halves going up: a due of 325 gives 162.5 and so 163.
  if (event.isCompleted()) return event.account.balance;
  return std::round(event.account.due / 2);
}

std::vector<EventCateringRow> eventCateringRows(const EventInfo& event, bool use24Hour) {
  // Pointers into `event.items`, which avoids copying the items to sort them. They are valid
  // because the event isn't changed and outlives this function.
  std::vector<const EventItemInfo*> items;
  for (const auto& item : event.items) {
    if (item.kind == "catering") items.push_back(&item);
  }
  // Sort key of day, then timed before untimed, then minutes since midnight. An item without a
  // date counts as served on the first day. On one day 12:30 (750), 9:00 (540) and an untimed item
  // come out as 9:00, 12:30, "any time", because `false` sorts before `true`.
  auto order = [&event](const EventItemInfo* item) {
    const auto day = std::chrono::sys_days(item->serveDate.value_or(event.startDate));
    const int minutes = item->serveAt ? item->serveAt->hour * 60 + item->serveAt->minute : 0;
    return std::make_tuple(day, !item->serveAt.has_value(), minutes);
  };
  // Stable, so items with the same key keep the order they have on the event.
  std::stable_sort(items.begin(), items.end(), [&](const EventItemInfo* a, const EventItemInfo* b) { return order(a) < order(b); });
  std::vector<EventCateringRow> rows;
  for (const EventItemInfo* item : items) {
    std::string when;
    // The day is written only when the event spans several days and the item has a date of its
    // own. An undated item on a longer event is sorted under the first day but shown without a
    // day.
    if (event.days > 1 && item->serveDate) when = shortDay(*item->serveDate) + " ";
    when += item->serveAt ? eventClockText(*item->serveAt, use24Hour) : "any time";
    rows.push_back({.when = std::move(when), .what = eventQuantityText(item->quantity) + " x " + item->description});
  }
  return rows;
}

std::string eventWhenText(const EventInfo& event, bool use24Hour) {
  const std::string times = eventClockText(event.startTime, use24Hour) + " - " + eventClockText(event.endTime, use24Hour);
  // A longer event shows its first and last day and adds "daily", as the one pair of times stands
  // for the hours of each day and not for one unbroken stretch.
  if (event.days == 1) return dayLabel(event.startDate) + ", " + times;
  return dayLabel(event.startDate) + " - " + dayLabel(event.endDate) + ", " + times + " daily";
}

std::string eventNumbersText(const EventInfo& event) {
  std::vector<std::string> parts{std::to_string(event.expectedAttendees) + " expected"};
  if (event.guaranteedAttendees > 0) parts.push_back(std::to_string(event.guaranteedAttendees) + " guaranteed");
  // Tests that a number was recorded, not that it is above zero, so an event nobody attended reads
  // "0 came". The guaranteed number is a plain integer, where zero means none.
  if (event.actualAttendees) parts.push_back(std::to_string(*event.actualAttendees) + " came");
  return joinNonEmpty(parts);
}

Node EventScreen::build(BuildContext& context) {
  const std::int64_t id = props().id;
  const auto& loaded = watch(eventProvider(id));
  const EventInfo* found = loaded.valueOrNull();
  // The value is looked at before the error, so an event that is available is shown even if the
  // state also carries a failure. The error view and the spinner are for when there is nothing to
  // show.
  if (!found) {
    if (loaded.hasError()) {
      return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                    .children = {AppBar{.key = "event-app-bar"},
                                 Expanded{.child = ErrorRetry{.key = "event-error",
                                                              .what = "the event", .failure = loaded.error(),
                                                              .onRetry = [this, id] { invalidate(eventProvider(id)); }}}}};
    }
    return Center{.child = CircularProgress{.key = "event-loading"}};
  }
  // A copy, because the handlers made below run after this build, when the provider may hold a
  // newer event. They capture the event by value and act on what was on screen when they were
  // made.
  const EventInfo event = *found;
  const EventOffer offer = eventOffer(event, hotelToday());
  std::vector<MenuEntry> entries;
  for (const auto& label : offer.menu) {
    std::string icon = "edit";
    if (label == "Hold the room") icon = "schedule";
    else if (label == "Confirm") icon = "event_available";
    else if (label == "Start the event") icon = "play_arrow";
    else if (label == "Refund") icon = "undo";
    else if (label == "Cancel the event") icon = "cancel";
    // `onMenu` passes the same label to `once` as the action's name, which is why `busy(label)`
    // can disable just the entry whose flow is running.
    entries.push_back(MenuEntry{.value = label, .label = label, .icon = icon, .enabled = !busy(label)});
  }
  Node appBar = AppBar{.key = "event-app-bar", .title = event.title, .subtitle = event.number + " \u00b7 " + event.organiser(),
                       .actions = {StatusChip{.key = "event-status", .label = event.statusDisplay,
                                              .color = eventStatusColor(event.status), .style = kHotelChipStyle}},
                       .overflow = std::move(entries),
                       .onOverflow = [this, event](const std::string& value) { onMenu(event, value); }};
  EventBillActions actions;
  if (offer.itemsEditable) {
    actions.add = [this, event] {
      // Adding and opening share the name "item", so only one item dialog flow runs at a time,
      // even if a row and the Add button are tapped in quick succession.
      once("item", [this, event] { return _editItem(event, std::nullopt); });
    };
    actions.open = [this, event](const EventItemInfo& item) {
      once("item", [this, event, item] { return _editItem(event, item); });
    };
    actions.remove = [this, event](const EventItemInfo& item) {
      // The item id is part of the name, so different lines can be removed at the same time while
      // a second tap on one line is ignored.
      once("remove-" + std::to_string(item.id), [this, event, item] { return _removeItem(event, item); });
    };
  }
  Node body;
  // On a desktop the two halves scroll independently side by side; otherwise they are stacked in a
  // single scroll, with the function sheet first.
  if (ResponsiveBreakpoints::isDesktop(context)) {
    body = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
               .children = {Expanded{.child = Scroll{.padding = EdgeInsets::all(16), .child = functionSheet(context, event)}},
                            Divider{.axis = Axis::vertical},
                            Expanded{.child = Scroll{.padding = EdgeInsets::all(16), .child = bill(context, event, actions)}}}};
  } else {
    body = Scroll{.padding = EdgeInsets::all(14),
                  .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = {functionSheet(context, event), bill(context, event, actions)}}};
  }
  Nodes page{appBar, Divider{}, Expanded{.child = body}};
  // An empty node tests as false, so a page with no actions gets no bar instead of an empty strip.
  if (Node bar = actionBar(context, event, offer)) page.push_back(bar);
  return Column{.key = "event-page", .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(page)};
}

// Turns the offered labels into buttons. The fixed labels are matched by text; the account label
// contains the organiser's name and can't be, so whatever is left over is told apart by the
// customer link, the same test `eventOffer` used to write it.
Node EventScreen::actionBar(BuildContext& context, const EventInfo& event, const EventOffer& offer) {
  if (offer.bar.empty()) return {};
  Nodes buttons;
  for (const auto& label : offer.bar) {
    if (label == "Payment" || label == "Deposit") {
      buttons.push_back(Button{.key = "event-payment", .label = label, .icon = "payments", .variant = ButtonVariant::outlined,
                               .onPressed = [this, event] { once("payment", [this, event] { return _payment(event); }); },
                               .loading = busy("payment")});
    } else if (label == "Complete") {
      buttons.push_back(Button{.key = "event-complete", .label = label, .icon = "task_alt",
                               .onPressed = [this, event] { once("complete", [this, event] { return _complete(event); }); },
                               .loading = busy("complete")});
    } else if (event.customerId) {
      buttons.push_back(Button{.key = "event-to-account", .label = label, .icon = "account_balance_wallet",
                               .onPressed = [this, event] { once("to-account", [this, event] { return _toAccount(event); }); },
                               .loading = busy("to-account")});
    } else {
      // Has no handler and is disabled: it only tells the reader what has to be done before the
      // balance can be moved.
      buttons.push_back(Button{.key = "event-link-organiser", .label = label, .icon = "link", .enabled = false});
    }
  }
  return Box{.key = "event-action-bar", .padding = EdgeInsets::symmetric(16, 12), .color = context.theme().colors.surface,
             .child = Wrap{.spacing = 10, .runSpacing = 8, .alignment = WrapAlignment::end, .children = std::move(buttons)}};
}

// Runs one named flow at a time: a second call under a name still running is dropped, while other
// names are free to go ahead. The name stays in `busy_` from before the flow is created until it
// ends, fails or is dismissed, and the buttons read it to disable themselves or show as loading.
void EventScreen::once(const std::string& name, std::function<async::Task<void>()> start) {
  if (busy(name)) return;
  setState([&] { busy_.insert(name); });
  // Captures nothing and takes what it needs as parameters. Parameters are copied into the
  // coroutine's frame, whereas captures would live in this local lambda, which is destroyed when
  // `once` returns and the flow may still be waiting.
  auto run = [](EventScreen* self, async::LifetimeToken alive, std::string action, async::Task<void> flow) -> async::Task<void> {
    std::exception_ptr failure;
    try {
      co_await std::move(flow);
    } catch (...) {
      // The exception is held back so that the busy mark is cleared first; otherwise a failed flow
      // would leave its button locked for as long as the screen lives.
      failure = std::current_exception();
    }
    // The screen can be gone by the time the flow ends, so `self` is touched only while the
    // lifetime token still holds. The rethrow below happens either way.
    if (alive) self->setState([&] { self->busy_.erase(action); });
    if (failure) std::rethrow_exception(failure);
  };
  spawnFor(*this, run(this, lifetime(), name, start()));
}

// Dispatches on the label from `eventOffer`; text that matches no branch does nothing. Changing
// details only pushes another page, so it bypasses `once` and is never marked busy.
void EventScreen::onMenu(const EventInfo& event, const std::string& value) {
  if (value == "Change details") {
    pushFromPage(context(), hotelEventRoute(event.id) + "/edit");
  } else if (value == "Hold the room") {
    once(value, [this, event] { return _status(event, "provisional", "Room held"); });
  } else if (value == "Confirm") {
    once(value, [this, event] { return _status(event, "confirmed", "Confirmed"); });
  } else if (value == "Start the event") {
    once(value, [this, event] { return _status(event, "in_progress", ""); });
  } else if (value == "Refund") {
    once(value, [this, event] { return _refund(event); });
  } else if (value == "Cancel the event") {
    once(value, [this, event] { return _cancel(event); });
  }
}

// The event is taken by value, as in the flows below: a coroutine outlives the call that started
// it, and a reference to the caller's event could dangle after the first wait.
async::Task<void> EventScreen::_payment(EventInfo event) {
  const DeskPage page = deskPage(context(), lifetime());
  const bool completed = event.isCompleted();
  if (!page.providers) co_return;
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = event.id;
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the payment.
  SaveOf<DeskPayment> send = [page, repo, id, event](DeskPayment paid) -> async::Task<std::optional<std::string>> {
    // The key is supplied by the sending helper when it makes the call, so the payment is bound
    // here and the key is left as the one open parameter.
    std::function<async::Task<EventInfo>(std::string)> call = [repo, id, paid](std::string key) {
      return repo->eventPayment(id, paid.amount, paid.method, paid.methodName, paid.reference, std::move(key));
    };
    // `true` looks for money received. The comparison uses the event captured when the flow began,
    // so a matching line that existed before doesn't pass for this payment.
    co_return co_await eventDoInDialog(page, id, deskEntry("event-payment", id, paid.toJson()), std::move(call),
                                       PriceFormatter::format(paid.amount) + " received", eventLineLookFor(page, event, true, paid.amount));
  };
  co_await askPaymentAndSend(page, completed ? "Take payment" : "Take a deposit", eventSuggestedPayment(event), "Take payment",
                             std::nullopt, std::move(send));
}

async::Task<void> EventScreen::_refund(EventInfo event) {
  const DeskPage page = deskPage(context(), lifetime());
  // Only the money held for the organiser can go back.
  const double held = -event.account.balance;
  if (!page.providers) co_return;
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = event.id;
  SaveOf<DeskPayment> send = [page, repo, id, event](DeskPayment back) -> async::Task<std::optional<std::string>> {
    std::function<async::Task<EventInfo>(std::string)> call = [repo, id, back](std::string key) {
      return repo->eventRefund(id, back.amount, back.method, std::move(key));
    };
    // `false` looks for money given back, the opposite direction to a payment.
    co_return co_await eventDoInDialog(page, id, deskEntry("event-refund", id, back.toJson()), std::move(call), "Refunded",
                                       eventLineLookFor(page, event, false, back.amount));
  };
  co_await askPaymentAndSend(page, "Refund the organiser", held, "Refund", held, std::move(send));
}

// Cancels in one dialog or two. With nothing held, the reason dialog itself sends the cancel. With
// a deposit held, it only collects the reason, and the second dialog sends it together with the
// choice about the money.
async::Task<void> EventScreen::_cancel(EventInfo event) {
  const DeskPage page = deskPage(context(), lifetime());
  std::vector<std::string> reasons{"Postponed", "Went elsewhere", "Budget"};
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = event.id;
  // Sent from the last dialog while it is open: a refusal or a lost answer is said inside it, which keeps the
  // choice made.
  auto sendCancel = [page, repo, id](std::string reason, bool keep) -> async::Task<std::optional<std::string>> {
    std::function<async::Task<EventInfo>(std::string)> call = [repo, id, keep, reason](std::string key) {
      return repo->cancelEvent(id, keep, reason, std::move(key));
    };
    DeskEntry entry = deskEntry("event-cancel", id, json{{"reason", reason}, {"keep_deposit", keep}});
    co_return co_await eventDoInDialog(page, id, std::move(entry), std::move(call), "Event cancelled");
  };
  const std::string question = "Cancel " + event.title + "?";
  const double held = -event.account.balance;
  // The same threshold that makes `eventOffer` speak of money held. A balance of -150 gives 150
  // and leads to the deposit question; a settled or owed balance gives zero or less and takes the
  // short way.
  if (!(held > kDeskMoneyTolerance)) {
    // With no deposit to decide about, the flag is fixed at `false` and the user isn't asked.
    SaveOf<std::string> send = [sendCancel](std::string reason) { return sendCancel(std::move(reason), false); };
    co_await askReasonAndSendDesk(*page.context, "Cancel the event", std::move(reasons), question, std::move(send));
    co_return;
  }
  std::optional<std::string> reason = co_await askReason(*page.context, "Next", std::move(reasons), question);
  // Nothing has been sent yet, so dismissing the first dialog abandons the cancel. The page may
  // also have gone away while that dialog was open, and the next one needs its context.
  if (!reason || !page.shown()) co_return;
  SaveOf<bool> send = [sendCancel, r = *reason](bool keep) { return sendCancel(r, keep); };
  EventDepositChoiceProps props{.title = "A deposit of " + PriceFormatter::format(held) + " was paid", .send = std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<EventDepositChoiceDialog>(props); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  // The dialog's result isn't read: `sendCancel` has already made the write and asked for the
  // refresh by the time it closes.
  co_await showResponsiveDialog<bool>(*page.context, options, std::move(builder));
}

async::Task<void> EventScreen::_complete(EventInfo event) {
  const DeskPage page = deskPage(context(), lifetime());
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = event.id;
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the attendance.
  SaveOf<std::int64_t> send = [page, repo, id](std::int64_t attended) -> async::Task<std::optional<std::string>> {
    std::function<async::Task<EventInfo>(std::string)> call = [repo, id, attended](std::string key) {
      return repo->completeEvent(id, attended, std::move(key));
    };
    DeskEntry entry = deskEntry("event-complete", id, json{{"actual_attendees", attended}});
    co_return co_await eventDoInDialog(page, id, std::move(entry), std::move(call), "Event completed - the bill is final");
  };
  // The expected number is only a starting value for the field, and the guaranteed one only feeds
  // the note. The write carries just the attendance confirmed in the dialog.
  EventCompleteProps props{.title = event.title, .expected = event.expectedAttendees, .guaranteed = event.guaranteedAttendees,
                           .send = std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<EventCompleteDialog>(props); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  co_await showResponsiveDialog<bool>(*page.context, options, std::move(builder));
}

// Started only from the button shown when a customer is linked. There is no dialog to keep open,
// so it goes through `eventDo`, and the entry needs no content beyond the event's id.
async::Task<void> EventScreen::_toAccount(EventInfo event) {
  const DeskPage page = deskPage(context(), lifetime());
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = event.id;
  std::function<async::Task<EventInfo>(std::string)> call = [repo, id](std::string key) { return repo->eventToAccount(id, std::move(key)); };
  co_await eventDo(page, id, deskEntry("event-to-account", id), std::move(call), "Moved to " + event.organiser() + "'s account");
}

// Shared by holding, confirming and starting, which differ only in the status sent and the
// message. Starting passes an empty message.
async::Task<void> EventScreen::_status(EventInfo event, std::string status, std::string done) {
  const DeskPage page = deskPage(context(), lifetime());
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = event.id;
  std::function<async::Task<EventInfo>(std::string)> call = [repo, id, status](std::string key) {
    return repo->setEventStatus(id, status, std::move(key));
  };
  DeskEntry entry = deskEntry("event-status", id, json{{"status", status}});
  co_await eventDo(page, id, std::move(entry), std::move(call), std::move(done));
}

async::Task<void> EventScreen::_editItem(EventInfo event, std::optional<EventItemInfo> item) {
  const DeskPage page = deskPage(context(), lifetime());
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = event.id;
  // No item means a new one. The missing id travels through to `saveEventItem`, so adding and
  // changing share one path.
  const std::optional<std::int64_t> itemId = item ? std::optional(item->id) : std::nullopt;
  // Sent with the dialog open: a refusal is said inside it over what was entered.
  SheetSave send = [page, repo, id, itemId](json body) -> async::Task<std::optional<std::string>> {
    std::function<async::Task<EventInfo>(std::string)> call = [repo, id, itemId, body](std::string key) {
      return repo->saveEventItem(id, body, itemId, std::move(key));
    };
    // The id is part of the entry's content, so a change to item 7 is recorded with 7 and an
    // addition with null, even when the two bodies are identical.
    const json content{{"item", itemId ? json(*itemId) : json(nullptr)}, {"body", body}};
    DeskEntry entry = deskEntry("event-item", id, content);
    std::string done;
    // No look-for is passed, unlike the payment and the refund, so an unknown outcome isn't
    // searched for on the event read again.
    co_return co_await eventDoInDialog(page, id, std::move(entry), std::move(call), std::move(done));
  };
  co_await showEventItemDialog(*page.context, event, item, std::move(send));
}

async::Task<void> EventScreen::_removeItem(EventInfo event, EventItemInfo item) {
  const DeskPage page = deskPage(context(), lifetime());
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = event.id;
  const std::int64_t itemId = item.id;
  std::function<async::Task<EventInfo>(std::string)> call = [repo, id, itemId](std::string key) {
    return repo->removeEventItem(id, itemId, std::move(key));
  };
  DeskEntry entry = deskEntry("event-item-remove", id, json{{"item", itemId}});
  // Sent straight from the tap with the default empty message; the refresh in `eventDo` is what
  // takes the line off the page.
  co_await eventDo(page, id, std::move(entry), std::move(call));
}
