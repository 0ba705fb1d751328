#pragma once
// The desk flows on one stay, shared by the stay page, the front desk's rows and the dashboard: check in to
// a free room with the guest's identity document, settle and check out, cancel with or without the
// deposit, mark a no-show and move room. Each asks what it needs in dialogs, sends the write through
// `runDeskAction` (one key per confirmed dialog) and reloads the hotel's lists and the stay. Each answers
// the updated stay, or none when the clerk gave up, the page went away or a call failed.
//
//   const DeskPage page = deskPage(context(), lifetime());
//   co_await checkOutFlow(page, stay);

#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"

// The identity document types, wire value and label, in the order the check-in offers them.
extern const std::vector<HotelLabel> guestIdTypes;

// A stay whose check-in still waits to be sent: no other desk write may go before it.
bool stayWaitsToSync(const StayInfo& stay);
// Shows the refusal and answers true when the stay still waits (also when its check-in is queued under the
// device's outbox although the shown copy does not say so).
async::Task<bool> refuseWhileWaiting(DeskPage page, const StayInfo& stay);

// What check-out does first for a bill of `due`: "pay" above the tolerance, "refund" below minus it, else
// "confirm".
std::string checkOutPath(double due);

// The room the check-in dialog chooses at start: the stay's own when free, else the first clean one, else
// the first; none without free rooms.
std::optional<RoomInfo> firstCheckInRoom(const StayInfo& stay, const std::vector<RoomInfo>& free);

// Where a desk write that posts one folio line of `kind` and `amount` on `stay` (as it was when its dialog
// opened) is looked for after an unknown outcome: the stay read again, listing one more such line.
DeskLookFor<StayInfo> stayLineLookFor(const DeskPage& page, const StayInfo& stay, std::string kind, double amount);

async::Task<std::optional<StayInfo>> checkInFlow(DeskPage page, StayInfo stay);
async::Task<std::optional<StayInfo>> checkOutFlow(DeskPage page, StayInfo stay);
async::Task<std::optional<StayInfo>> cancelFlow(DeskPage page, StayInfo stay);
async::Task<std::optional<StayInfo>> noShowFlow(DeskPage page, StayInfo stay);
async::Task<std::optional<StayInfo>> moveRoomFlow(DeskPage page, StayInfo stay);
