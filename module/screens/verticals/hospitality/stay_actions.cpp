/*
 * Takes a stay through check-in, check-out, cancelling, no-show and a room move. Where a dialog
 * collects input, the flow wraps one repository call in a `send` function that the dialog runs
 * while it stays open: a failure text goes back into the dialog, and the updated stay reaches the
 * flow through a shared pointer. No-show and a check-out with nothing owed ask a yes/no question
 * instead. The page can go away during a wait, so `page.shown()` is asked again before its context
 * is used. Room lists are shared pointers too, which lets `send` replace the list an open dialog
 * draws.
 */
#include "screens/verticals/hospitality/stay_actions.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_docs.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/view.hpp"

// The first text is what is stored and sent, the second what the dropdown shows. The check-in
// dialog falls back on "nrc" when a stay has no type, so without that entry here the fallback
// would be listed under its raw value.
const std::vector<HotelLabel> guestIdTypes{
    {"nrc", "National ID"}, {"passport", "Passport"}, {"drivers_license", "Driver's licence"}, {"other", "Other"}};

// The test is on the display status, which carries the repository's waiting marker, and not on
// `stay.status`.
bool stayWaitsToSync(const StayInfo& stay) { return stay.statusDisplay == HospitalityRepository::kWaitingStatus; }

// True tells the caller to stop, and the error has then been shown if the page still is. `stay` is
// held by reference across the wait, so the caller must keep it alive until the task ends;
// `checkOutFlow` does so by awaiting it at once on its own copy.
async::Task<bool> refuseWhileWaiting(DeskPage page, const StayInfo& stay) {
  bool waiting = stayWaitsToSync(stay);
  if (!waiting) {
    try {
      // The stay itself may look synced while a change to it is still queued on this device, so
      // the queue is asked by the stay's id as well.
      waiting = co_await OfflineDocs::instance().hasPending(HospitalityRepository::kStayType, std::to_string(stay.id));
    } catch (...) {
      // A queue that cannot be read counts as nothing waiting, so a failed look-up does not block
      // the desk.
      waiting = false;
    }
  }
  if (waiting && page.shown()) AppSnackBar::showError(*page.context, HospitalityRepository::kSyncFirst);
  co_return waiting;
}

// Chooses the step before a check-out from what is owed. Amounts within the tolerance of zero, on
// either side, count as settled, so a rounding remainder opens no payment dialog. With a tolerance
// below 15, a due of 40 gives "pay", -15 (the guest is in credit) gives "refund" and 0 gives
// "confirm". `checkOutFlow` compares these exact words and treats any but "pay" and "confirm" as a
// refund.
std::string checkOutPath(double due) {
  if (due > kDeskMoneyTolerance) return "pay";
  if (due < -kDeskMoneyTolerance) return "refund";
  return "confirm";
}

// Picks in three passes: the room already given to the stay, even a dirty one; then the first that
// is not dirty; then simply the first. With 101 dirty and 102 clean, a stay assigned to 101 gets
// 101 and a stay without a room gets 102. None comes back only for an empty list.
std::optional<RoomInfo> firstCheckInRoom(const StayInfo& stay, const std::vector<RoomInfo>& free) {
  for (const auto& room : free) {
    // Both ids are optional, and two empty ones compare equal, so without the `stay.room` test a
    // stay with no room would match a listed room that has no id.
    if (stay.room && room.id == stay.room) return room;
  }
  for (const auto& room : free) {
    if (room.status != "dirty") return room;
  }
  if (!free.empty()) return free.front();
  return std::nullopt;
}

// Describes how to recognise a payment or refund on the stay when the answer to it was lost: a
// folio line of the same kind and amount. `stay` must be the copy from before the entry was sent,
// since it is the starting point the later lines are compared with.
DeskLookFor<StayInfo> stayLineLookFor(const DeskPage& page, const StayInfo& stay, std::string kind, double amount) {
  // A voided line stays listed, so the count of such lines only grows.
  auto same = [kind = std::move(kind), amount](const FolioLineInfo& line) {
    // The sign is dropped on the line's side, so a payment of 50 is found whether the folio lists
    // it as 50 or -50: the difference of the sizes is 0. `amount` itself is expected to be
    // positive.
    return line.kind == kind && std::abs(std::abs(line.amount) - amount) < kDeskMoneyTolerance;
  };
  auto repo = page.providers ? page.providers->read(hospitalityRepositoryProvider) : nullptr;
  return deskEntryLookFor(std::move(repo), &HospitalityRepository::stay, stay.id, stay, &StayInfo::lines, std::move(same));
}

namespace {

std::shared_ptr<HospitalityRepository> stayRepo(const DeskPage& page) {
  return page.providers->read(hospitalityRepositoryProvider);
}

// A status outside these four is shown as it comes, so a new one still appears in the move list.
std::string housekeepingLabel(const std::string& status) {
  if (status == "clean") return "Clean";
  if (status == "dirty") return "Dirty";
  if (status == "inspected") return "Inspected";
  if (status == "out_of_order") return "Out of order";
  return status;
}

ui::Node roomMark(const std::string& status) {
  return ui::Icon{.name = roomStatusIcon(status), .size = 18, .color = roomStatusColor(status)};
}

// ---- the check-in dialog ----

struct CheckInAnswer {
  // Trimmed of outer spaces by the dialog. It can be empty when the property does not ask for an
  // ID number.
  std::string idNumber;
  std::string idType;
  // The whole room and not just its id, because the flow also needs its status (to allow a dirty
  // room) and its number (for the call and the message).
  RoomInfo room;
};

struct CheckInDialogProps {
  StayInfo stay;
  // The rooms free for the stay; read again by `send` after a failure that left them out of date.
  std::shared_ptr<std::vector<RoomInfo>> rooms;
  // The property asks for an ID number before a check-in.
  bool requireId = false;
  // Gives back no text on success, else the reason to show.
  SaveOf<CheckInAnswer> send;  // sent with the dialog open: a failure is said inside it and keeps the room and ID
};

// Lets the desk choose a free room and enter the guest's ID. The choice lives in the fields below,
// while the list of rooms is read from the shared pointer on every build, so a list replaced by
// `send` shows up without the typed ID being lost.
class CheckInDialog final : public SaveSheet<CheckInDialogProps> {
 public:
  void initState() override {
    const auto& p = props();
    chosen_ = firstCheckInRoom(p.stay, *p.rooms);
    // A stay without a stored type starts on the same value the dropdown falls back on when it is
    // cleared.
    idType_ = p.stay.idType.empty() ? "nrc" : p.stay.idType;
    idNumber_.setText(p.stay.idNumber);
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = props();
    const StayInfo& stay = p.stay;
    // The room chosen, while it is still free; else the first one the rooms read again offer.
    const std::optional<RoomInfo> chosen = stillFree(chosen_, *p.rooms) ? chosen_ : firstCheckInRoom(stay, *p.rooms);
    const Color muted = moduleMutedColor(context.theme().isDark());
    Nodes content;
    content.push_back(Text{.key = "check-in-summary",
                           .text = stay.roomTypeName + " · " + std::to_string(stay.nights) + " night" +
                                   (stay.nights == 1 ? "" : "s") + " · leaves " + dayLabel(stay.departureDate) + " · " +
                                   stay.mealPlanLabel(),
                           .style = {.size = 12, .color = muted}});
    content.push_back(Text{.text = "Room", .style = {.weight = 700}});
    if (p.rooms->empty()) {
      content.push_back(Text{.key = "check-in-no-room",
                             .text = "No room of this type is free for the stay. Move another booking or change the room type.",
                             .style = {.color = tones::kRed}});
    } else {
      Nodes chips;
      for (const auto& room : *p.rooms) {
        // Compared with `chosen`, not `chosen_`: when the tapped room is no longer free, the
        // highlight moves to the room that the confirm button would really send.
        const bool selected = chosen && chosen->id == room.id;
        chips.push_back(Row{.key = Key("check-in-room-" + room.number), .gap = 0, .mainAxisSize = MainAxisSize::min,
                            .children = {Chip{.key = Key("check-in-chip-" + room.number), .label = room.number,
                                              .icon = roomStatusIcon(room.status), .selected = selected,
                                              .onPressed = [this, room] { setState([&] { chosen_ = room; }); },
                                              .tint = roomStatusColor(room.status)}}});
      }
      content.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
    }
    // Only a warning: a dirty room can still be confirmed, and the flow then sends the permission
    // for it along.
    if (chosen && chosen->status == "dirty") {
      content.push_back(Text{.key = "check-in-dirty",
                             .text = "Room " + chosen->number + " has not been cleaned yet. Check in anyway only if the guest agrees to wait.",
                             .style = {.weight = 700, .color = tones::kAmber}});
    }
    content.push_back(Text{.text = "Guest identification", .style = {.weight = 700}});
    std::vector<DropdownOption> types;
    bool known = false;
    for (const auto& type : guestIdTypes) {
      types.push_back({.value = type.value, .label = type.label});
      known = known || idType_ == type.value;
    }
    // A stored type of another kind is offered as it comes, so that it is kept unless changed.
    if (!known) types.push_back({.value = idType_, .label = idType_});
    content.push_back(Row{
        .gap = 12,
        .crossAxisAlignment = CrossAxisAlignment::start,
        .children = {Expanded{.child = Dropdown{.key = "check-in-id-type", .value = idType_, .options = std::move(types),
                                                .onChanged = [this](const std::optional<std::string>& value) {
                                                  setState([&] { idType_ = value.value_or("nrc"); });
                                                },
                                                .label = "Type"}},
                     Expanded{.flex = 2,
                              .child = TextField{.key = "check-in-id-number", .controller = &idNumber_, .label = "Number",
                                                 .filters = {upperCaseFilter()},
                                                 .onChanged = [this](const std::string&) { setState(); }}}}});
    // Read afresh on each build, and the confirm action below captures this value. The number
    // field's `setState()` on every change is therefore needed, or the button would send an older
    // text. A number of spaces only trims to empty and counts as missing.
    const std::string number = trimText(idNumber_.text());
    const bool missingId = p.requireId && number.empty();
    if (missingId && chosen) {
      content.push_back(Text{.key = "check-in-id-needed", .text = "This property asks for the guest's ID number before check-in.",
                             .style = {.size = 12, .color = muted}});
    }
    if (failure_) content.push_back(dialogFailure(context.theme(), "check-in-failure", *failure_));
    // Stays empty, so the button has nothing to run, while no room can be chosen or a required ID
    // number is missing.
    std::function<void()> confirm;
    if (chosen && !missingId) {
      confirm = [this, number, room = *chosen] {
        // Asked when the button is pressed, so a second press during the send does not start
        // another check-in.
        if (saving_) return;
        CheckInAnswer answer{.idNumber = number, .idType = idType_, .room = room};
        spawnFor(*this, saveWhileOpen(props().send, std::move(answer), true), "the check-in");
      };
    }
    return AlertDialog{
        .title = "Check in " + stay.guestName,
        .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(content)},
        .actions = {Button{.key = "check-in-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "check-in-confirm", .label = chosen ? "Check in to " + chosen->number : "Check in",
                           .icon = "login", .onPressed = std::move(confirm), .loading = saving_}}};
  }

 private:
  // Matches by id, since the list may have been read again and hold new copies of the same rooms.
  // No choice gives false, which sends `build` to `firstCheckInRoom`.
  static bool stillFree(const std::optional<RoomInfo>& room, const std::vector<RoomInfo>& rooms) {
    return room && std::any_of(rooms.begin(), rooms.end(), [&](const RoomInfo& free) { return free.id == room->id; });
  }

  // Rewrites the proposed text at each change, turning "ab12c" into "AB12C". Only the ASCII
  // letters a to z change. The bytes of an accented letter in UTF-8 lie outside that range and
  // pass untouched, and the length stays the same.
  static ui::InputFilter upperCaseFilter() {
    return [](const std::string&, const std::string& proposed) {
      std::string upper = proposed;
      for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      return upper;
    };
  }

  // The room preselected or last tapped. It may have been taken since, so `build` goes through its
  // local `chosen` instead of using this directly.
  std::optional<RoomInfo> chosen_;
  std::string idType_;
  ui::TextController idNumber_;
};

// ---- the cancel dialog ----

struct CancelAnswer {
  // False too when there is no deposit to decide about.
  bool keepDeposit = false;
  std::string reason;
};

struct CancelDialogProps {
  StayInfo stay;
  SaveOf<CancelAnswer> send;  // sent with the dialog open: a refusal is said inside it and keeps the reason
};

// Asks for the reason and, when the guest has paid ahead, what becomes of the deposit. The booking
// can be cancelled only once a reason is typed.
class CancelStayDialog final : public SaveSheet<CancelDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const StayInfo& stay = props().stay;
    // A credit on the folio is a negative balance, so a balance of -200 is a deposit of 200. When
    // the guest owes money this comes out negative, and the deposit choice below is left out.
    const double deposit = -stay.folio.balance;
    Nodes content;
    content.push_back(Text{.text = stay.guestName + " · " + stayDates(stay.arrivalDate, stay.departureDate),
                           .style = {.color = moduleMutedColor(context.theme().isDark())}});
    content.push_back(TextField{.key = "cancel-reason", .controller = &reason_, .label = "Reason", .autofocus = true,
                                .onChanged = [this](const std::string&) { setState(); }});
    if (deposit > kDeskMoneyTolerance) {
      content.push_back(Text{.key = "cancel-deposit", .text = "A deposit of " + PriceFormatter::format(deposit) + " was paid.",
                             .style = {.weight = 700}});
      content.push_back(Radio{.key = "cancel-refund-deposit", .selected = !keep_,
                              .onSelected = [this] { setState([&] { keep_ = false; }); }, .label = "Refund it (in cash)"});
      content.push_back(Radio{.key = "cancel-keep-deposit", .selected = keep_,
                              .onSelected = [this] { setState([&] { keep_ = true; }); }, .label = "Keep it as a cancellation fee"});
    }
    if (failure_) content.push_back(dialogFailure(context.theme(), "cancel-failure", *failure_));
    // The trimmed reason decides whether the cancel button has an action and is also what gets
    // sent, so spaces alone do not count as a reason.
    const std::string reason = trimText(reason_.text());
    // Tied to the same test that shows the radio buttons, so keeping a deposit is never sent for a
    // stay whose choice was not on screen.
    const bool keep = deposit > kDeskMoneyTolerance && keep_;
    return AlertDialog{
        .title = "Cancel " + stay.number + "?",
        .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(content)},
        .actions = {Button{.key = "cancel-keep-booking", .label = "Keep booking", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "cancel-confirm", .label = "Cancel booking",
                           .onPressed = reason.empty() || saving_ ? std::function<void()>()
                                                                  : std::function<void()>([this, keep, reason] {
                                                                      CancelAnswer answer{.keepDeposit = keep, .reason = reason};
                                                                      spawnFor(*this, saveWhileOpen(props().send, std::move(answer), true),
                                                                               "the booking's cancel");
                                                                    }),
                           .loading = saving_, .background = tones::kRed}}};
  }

 private:
  ui::TextController reason_;
  // Refunding is the preselected answer; keeping the deposit takes a deliberate tap.
  bool keep_ = false;
};

// ---- the room-move list ----

struct MoveDialogProps {
  StayInfo stay;
  // The rooms to move to; read again by `send` after a failure that left them out of date.
  std::shared_ptr<std::vector<RoomInfo>> rooms;
  SaveOf<RoomInfo> send;  // the room chosen, sent with the dialog open: a failure is said inside it
};

// A list in which a tap is the whole answer: there is no confirm button, and choosing a room sends
// the move at once.
class MoveRoomDialog final : public SaveSheet<MoveDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = props();
    const Color muted = moduleMutedColor(context.theme().isDark());
    Nodes rows;
    if (p.rooms->empty()) {
      rows.push_back(Text{.key = "move-none", .text = "No other room is free for the rest of the stay."});
    }
    for (const auto& room : *p.rooms) {
      std::vector<std::string> parts{room.roomTypeName};
      // The list is read without a room type filter, so rooms of another type than the one booked
      // are marked for the desk to notice.
      if (room.roomType != p.stay.roomType) parts.push_back("different type");
      parts.push_back(housekeepingLabel(room.status));
      const std::string under = joinNonEmpty(parts);
      // Tab stops on each room and Enter chooses it, as a tap does.
      rows.push_back(Tappable{
          .key = Key("move-room-" + room.number),
          .onTap = [this, room] {
            // Ignores taps while a move is being sent, and a room without an id, for which the
            // flow would otherwise send room 0.
            if (saving_ || !room.id) return;
            spawnFor(*this, saveWhileOpen(props().send, room, true), "the room move");
          },
          .label = "Room " + room.number,
          .child = Box{.padding = EdgeInsets::symmetric(8, 10),
                       .child = Row{.gap = 12,
                                    .children = {roomMark(room.status),
                                                 Expanded{.child = Column{.gap = 2, .children = {
                                                                              Text{.text = "Room " + room.number, .style = {.weight = 600}},
                                                                              Text{.text = under, .style = {.size = 12, .color = muted}}}}}}}}});
    }
    if (failure_) rows.push_back(dialogFailure(context.theme(), "move-failure", *failure_));
    return AlertDialog{.title = "Move to which room?",
                       .content = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min, .children = std::move(rows)},
                       .actions = {Button{.key = "move-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_}}};
  }
};

// The free rooms, or none after the failure was shown.
async::Task<std::optional<std::vector<RoomInfo>>> loadFreeRooms(DeskPage page, Date arrival, Date departure, std::int64_t stayId,
                                                                std::optional<std::int64_t> roomType) {
  // The repository is taken from the providers before the wait and held by a shared pointer, so
  // the read does not depend on the page still being there.
  auto repo = stayRepo(page);
  std::optional<std::vector<RoomInfo>> rooms;
  std::string failure;
  try {
    rooms = co_await repo->freeRooms(arrival, departure, stayId, roomType);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // An empty optional means the read failed; a list that was read but has no rooms is a result and
  // goes on to the dialog, which says so itself. Callers must keep the two apart.
  if (!rooms && page.shown()) AppSnackBar::showError(*page.context, failure);
  co_return rooms;
}

// After `entry` was refused as its page was out of date (a room taken meanwhile): the free rooms read again
// into `rooms`, which keeps what it held when they cannot be read. After an unknown outcome the rooms stay as
// they were, so the same entry pressed again is a retry under its key.
template <typename T>
async::Task<void> readRoomsAgainAfter(DeskPage page, DeskEntry entry, DeskSent<T> sent,
                                      std::shared_ptr<std::vector<RoomInfo>> rooms,
                                      std::function<async::Task<std::vector<RoomInfo>>()> read) {
  // Three cases leave the list alone: the entry went through, its outcome is unknown, or its
  // failure does not mean that the page was out of date.
  if (!sent.failure || sent.outcomeUnknown || !deskEntryLeftPageStale(entry)) co_return;
  std::optional<std::vector<RoomInfo>> fresh;
  try {
    fresh = co_await read();
  } catch (...) {
    co_return;
  }
  // Writes into the vector the open dialog already points to, not into a new one, so that its next
  // build offers the fresh rooms.
  if (page.shown()) *rooms = std::move(*fresh);
}

// Whether the property asks for an ID number at check-in; when its settings cannot be read, no.
async::Task<bool> propertyRequiresId(DeskPage page) {
  auto repo = stayRepo(page);
  try {
    const PropertySettings settings = co_await repo->settings();
    co_return settings.requireGuestId;
  } catch (...) {
    co_return false;
  }
}

// The last step of all three check-out paths. `stay` is a reference held across the wait, so the
// caller has to await this while its own copy lives.
async::Task<std::optional<StayInfo>> sendCheckOut(DeskPage page, const StayInfo& stay) {
  if (!page.shown()) co_return std::nullopt;
  auto repo = stayRepo(page);
  const std::int64_t id = stay.id;
  // The key comes from the desk action that runs the call and is passed on unchanged. The lambda
  // holds the repository and the id by value, so it does not lean on this function's parameters.
  std::function<async::Task<StayInfo>(std::string)> call = [repo, id](std::string key) { return repo->checkOut(id, std::move(key)); };
  std::optional<StayInfo> done = co_await runDeskAction<StayInfo>(page, deskEntry("check-out", id), std::move(call),
                                                                  stay.guestName + " has checked out", id);
  // Runs whether or not the check-out succeeded, so the front desk's lists show what stands after
  // a refusal or a lost answer as well.
  refreshFrontDesk(*page.providers, id);
  co_return done;
}

}  // namespace

async::Task<std::optional<StayInfo>> checkInFlow(DeskPage page, StayInfo stay) {
  // Asks for rooms from today, not from the booked arrival, up to the departure, and only of the
  // booked type.
  std::optional<std::vector<RoomInfo>> rooms =
      co_await loadFreeRooms(page, hotelToday(), stay.departureDate, stay.id, stay.roomType);
  if (!rooms || !page.shown()) co_return std::nullopt;
  const bool requireId = co_await propertyRequiresId(page);
  if (!page.shown()) co_return std::nullopt;
  auto repo = stayRepo(page);
  const std::int64_t id = stay.id;
  auto free = std::make_shared<std::vector<RoomInfo>>(std::move(*rooms));
  // The same question as the first read, but with today's date taken anew, as the dialog may stay
  // open past midnight.
  std::function<async::Task<std::vector<RoomInfo>>()> readFree = [repo, stay] {
    return repo->freeRooms(hotelToday(), stay.departureDate, stay.id, stay.roomType);
  };
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the room and the ID.
  auto done = std::make_shared<std::optional<StayInfo>>();
  SaveOf<CheckInAnswer> send = [page, repo, id, done, free, readFree,
                                guest = stay.guestName](CheckInAnswer a) -> async::Task<std::optional<std::string>> {
    // Follows from the room's status as it was listed when chosen: picking a room shown as dirty,
    // with the warning under it, is the agreement to use it.
    const bool allowDirty = a.room.status == "dirty";
    std::function<async::Task<StayInfo>(std::string)> call = [repo, id, allowDirty, a](std::string key) {
      return repo->checkIn(id, allowDirty, a.idType, a.idNumber, a.room.id, a.room.number, std::move(key));
    };
    // What was chosen is part of the entry, so another room or a corrected ID number makes a
    // different entry, while the same answers pressed again after a lost reply are a retry of the
    // first.
    const nlohmann::json content{{"room", a.room.id.value_or(0)}, {"id_type", a.idType}, {"id_number", a.idNumber}};
    const DeskEntry entry = deskEntry("check-in", id, content);
    DeskSent<StayInfo> sent = co_await sendDeskAction<StayInfo>(page, entry, std::move(call), guest + " is in room " + a.room.number, id);
    // Has to come before the result is moved out below. `sent` is passed as a copy, so this call
    // does not use it up.
    co_await readRoomsAgainAfter(page, entry, sent, free, readFree);
    *done = std::move(sent.result);
    co_return sent.failure;
  };
  CheckInDialogProps props{.stay = stay, .rooms = free, .requireId = requireId, .send = std::move(send)};
  ui::OverlayBuilder builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<CheckInDialog>(props); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  co_await ui::showResponsiveDialog<bool>(*page.context, options, std::move(builder));
  // The dialog's own return value is not used: `done` is filled only by a check-in that went
  // through, and it is empty after Cancel or when the last try failed.
  if (!*done || !page.shown()) co_return std::nullopt;
  refreshFrontDesk(*page.providers, id);
  co_return *done;
}

// Settles the bill first and then checks out, as two separate writes. A payment or refund already
// posted is not taken back here if the check-out after it is refused. The result can be a stay
// that is still checked in (see the part payment below), so a caller should look at its status and
// not merely at whether one came back.
async::Task<std::optional<StayInfo>> checkOutFlow(DeskPage page, StayInfo stay) {
  if (co_await refuseWhileWaiting(page, stay)) co_return std::nullopt;
  if (!page.shown()) co_return std::nullopt;
  auto repo = stayRepo(page);
  const std::int64_t id = stay.id;
  // Taken once from the stay as it was passed in; the choice of path and the comparison with the
  // amount paid both rest on this figure.
  const double due = stay.folio.dueAtCheckOut;
  const std::string path = checkOutPath(due);
  if (path == "pay") {
    // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the payment; after a
    // lost answer a payment posted on the stay read again since the dialog opened is this one.
    struct Settled {
      // Set by `send` and read after the dialog closes; it stays empty if no payment went through.
      std::optional<StayInfo> after;
      double amount = 0;
    };
    auto settled = std::make_shared<Settled>();
    SaveOf<DeskPayment> send = [page, repo, id, settled, stay](DeskPayment paid) -> async::Task<std::optional<std::string>> {
      std::function<async::Task<StayInfo>(std::string)> call = [repo, id, paid](std::string key) {
        return repo->takePayment(id, paid.amount, paid.method, paid.methodName, paid.reference, std::move(key));
      };
      DeskSent<StayInfo> sent = co_await sendDeskAction<StayInfo>(page, deskEntry("payment", id, paid.toJson()), std::move(call), "", id,
                                                                  stayLineLookFor(page, stay, "payment", paid.amount));
      settled->after = std::move(sent.result);
      settled->amount = paid.amount;
      co_return sent.failure;
    };
    const bool paid = co_await askPaymentAndSend(page, "Settle " + stay.guestName + "'s bill", due, "Take", std::nullopt, std::move(send));
    if (!paid || !settled->after || !page.shown()) co_return std::nullopt;
    // A part payment is kept, but the flow ends before the check-out. With 100 due, 60 paid and a
    // tolerance below 40, the desk reads that 40 is still owed. The tolerance sits on the paid
    // side so that a shortfall from rounding does not hold the guest back.
    if (settled->amount + kDeskMoneyTolerance < due) {
      refreshFrontDesk(*page.providers, id);
      AppSnackBar::showError(*page.context, PriceFormatter::format(due - settled->amount) + " is still owed.");
      // The stay with its new payment is returned, although the guest has not been checked out.
      co_return settled->after;
    }
  } else if (path == "confirm") {
    const std::string message =
        "Room " + stay.roomNumber.value_or("") + " will be marked for cleaning.";
    const bool yes = co_await askToConfirm(*page.context, "check-out", "Check out " + stay.guestName + "?", message, "Cancel",
                                           "Check out", false);
    if (!yes || !page.shown()) co_return std::nullopt;
  } else {
    // The due is negative on this path, and the dialog and the repository work with a positive
    // amount: a due of -15 becomes 15 to give back.
    const double held = -due;
    SaveOf<DeskPayment> send = [page, repo, id, stay](DeskPayment back) -> async::Task<std::optional<std::string>> {
      std::function<async::Task<StayInfo>(std::string)> call = [repo, id, back](std::string key) {
        return repo->refund(id, back.amount, back.method, back.methodName, std::move(key), "Balance returned at check-out");
      };
      co_return (co_await sendDeskAction<StayInfo>(page, deskEntry("refund", id, back.toJson()), std::move(call), "", id,
                                                   stayLineLookFor(page, stay, "refund", back.amount)))
          .failure;
    };
    const bool back = co_await askPaymentAndSend(page, "Give back " + PriceFormatter::format(held), held, "Refund", held, std::move(send));
    if (!back || !page.shown()) co_return std::nullopt;
  }
  // Reached after a sufficient payment, a confirmed question or a refund; the earlier returns
  // cover the rest.
  co_return co_await sendCheckOut(page, stay);
}

// Gives back the cancelled stay, or none when the dialog was closed without a cancel that went
// through. Unlike the check-in and the move, it returns the result even if the page is gone by
// then.
async::Task<std::optional<StayInfo>> cancelFlow(DeskPage page, StayInfo stay) {
  auto repo = stayRepo(page);
  const std::int64_t id = stay.id;
  auto done = std::make_shared<std::optional<StayInfo>>();
  SaveOf<CancelAnswer> send = [page, repo, id, done](CancelAnswer answer) -> async::Task<std::optional<std::string>> {
    std::function<async::Task<StayInfo>(std::string)> call = [repo, id, answer](std::string key) {
      return repo->cancel(id, answer.keepDeposit, answer.reason, std::move(key));
    };
    const nlohmann::json content{{"keep_deposit", answer.keepDeposit}, {"reason", answer.reason}};
    DeskSent<StayInfo> sent = co_await sendDeskAction<StayInfo>(page, deskEntry("cancel", id, content), std::move(call), "Booking cancelled", id);
    // The refresh happens inside `send`, straight after the cancel, so it does not wait for the
    // dialog to close or depend on the page still being shown.
    if (sent.result && page.providers) refreshFrontDesk(*page.providers, id);
    *done = std::move(sent.result);
    co_return sent.failure;
  };
  CancelDialogProps props{.stay = stay, .send = std::move(send)};
  ui::OverlayBuilder builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<CancelStayDialog>(props); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  co_await ui::showResponsiveDialog<bool>(*page.context, options, std::move(builder));
  co_return *done;
}

async::Task<std::optional<StayInfo>> noShowFlow(DeskPage page, StayInfo stay) {
  // Only the wording depends on the balance; the call itself sends no amount. At -50 the question
  // says that the deposit of 50 is kept as a fee, and at 0 or 30 it speaks of the room alone.
  const double balance = stay.folio.balance;
  const std::string message = balance >= -kDeskMoneyTolerance
                                  ? std::string("The room is released for others.")
                                  : "The deposit of " + PriceFormatter::format(-balance) +
                                        " is kept as a no-show fee and the room is released.";
  const bool yes =
      co_await askToConfirm(*page.context, "no-show", stay.guestName + " did not arrive?", message, "Cancel", "Mark no-show", true);
  if (!yes || !page.shown()) co_return std::nullopt;
  auto repo = stayRepo(page);
  const std::int64_t id = stay.id;
  std::function<async::Task<StayInfo>(std::string)> call = [repo, id](std::string key) { return repo->noShow(id, std::move(key)); };
  std::optional<StayInfo> done =
      co_await runDeskAction<StayInfo>(page, deskEntry("no-show", id), std::move(call), "Marked as no-show", id);
  // Also runs after a failure, as in `sendCheckOut`.
  refreshFrontDesk(*page.providers, id);
  co_return done;
}

async::Task<std::optional<StayInfo>> moveRoomFlow(DeskPage page, StayInfo stay) {
  // A guest already in the house needs a room only for what is left. For a stay from day 1 to day
  // 6 moved on day 3, rooms must be free from day 3 to day 6; before check-in the whole stay
  // counts.
  const Date from = stay.status == "checked_in" ? hotelToday() : stay.arrivalDate;
  std::optional<std::vector<RoomInfo>> free = co_await loadFreeRooms(page, from, stay.departureDate, stay.id, std::nullopt);
  if (!free || !page.shown()) co_return std::nullopt;
  // The free rooms but the one the stay is in.
  auto othersOf = [current = stay.room](std::vector<RoomInfo> rooms) {
    // A stay without a room has nothing to leave out; the test on `current` also keeps rooms
    // without an id from matching an empty one.
    std::erase_if(rooms, [&](const RoomInfo& room) { return current && room.id == current; });
    return rooms;
  };
  auto others = std::make_shared<std::vector<RoomInfo>>(othersOf(std::move(*free)));
  auto repo = stayRepo(page);
  const std::int64_t id = stay.id;
  // Applies the same filter as the first read, otherwise the guest's present room would turn up in
  // the list after a refused move. `from` stays as it was when the flow began.
  std::function<async::Task<std::vector<RoomInfo>>()> readOthers = [repo, stay, from, othersOf]() -> async::Task<std::vector<RoomInfo>> {
    co_return othersOf(co_await repo->freeRooms(from, stay.departureDate, stay.id, std::nullopt));
  };
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the list of rooms.
  auto done = std::make_shared<std::optional<StayInfo>>();
  SaveOf<RoomInfo> send = [page, repo, id, done, others, readOthers](RoomInfo room) -> async::Task<std::optional<std::string>> {
    const std::int64_t roomId = room.id.value_or(0);
    std::function<async::Task<StayInfo>(std::string)> call = [repo, id, roomId](std::string key) {
      return repo->move(id, roomId, std::move(key));
    };
    const nlohmann::json content{{"room", roomId}};
    const DeskEntry entry = deskEntry("move", id, content);
    DeskSent<StayInfo> sent = co_await sendDeskAction<StayInfo>(page, entry, std::move(call), "Moved to room " + room.number, id);
    // After a refusal because the room was taken meanwhile, the open list is replaced, so the desk
    // can choose another room without starting again.
    co_await readRoomsAgainAfter(page, entry, sent, others, readOthers);
    *done = std::move(sent.result);
    co_return sent.failure;
  };
  MoveDialogProps props{.stay = stay, .rooms = others, .send = std::move(send)};
  ui::OverlayBuilder builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<MoveRoomDialog>(props); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  co_await ui::showResponsiveDialog<bool>(*page.context, options, std::move(builder));
  // Closing the list without a move leaves `done` empty, and nothing is refreshed then.
  if (!*done || !page.shown()) co_return std::nullopt;
  refreshFrontDesk(*page.providers, id);
  co_return *done;
}
