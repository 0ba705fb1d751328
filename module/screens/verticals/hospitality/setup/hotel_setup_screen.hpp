#pragma once
// The hotel configuration page: six tabs over the hotel's fixed data — the property's settings, its floors,
// the room types with their photos, the rate plans, and the function rooms and delegate packages the events
// side sells. It always opens on "Property". Each tab follows its provider and reloads it after a change.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <memory>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/hospitality/events.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class HotelSetupScreen final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  int tab_ = 0;
};

// ---- shared by the tabs ----

// A centred text with a wide margin: an empty list.
ui::Node hotelSetupEmpty(ui::Key key, std::string text);
// A failed read of a tab (keyed `key`): what could not be loaded and why, with "Try again", which runs `retry`.
ui::Node hotelSetupFailure(ui::Key key, std::string what, std::exception_ptr failure, std::function<void()> retry);
// A list card: the leading mark, the title over the subtitle (the line a tap edits), the trailing button,
// and what goes under the title line.
struct HotelSetupCard {
  ui::Key tapKey = {};  // of the title line
  ui::Node leading = {};
  std::string title = {};
  std::string subtitle = {};
  ui::Node trailing = {};
  std::function<void()> onTap = {};
  ui::Node below = {};
  ui::Node build(ui::BuildContext& context) const;
};
// A tab's page: the body (the list, the empty text or the progress indicator) with the floating button over it.
// The button is left out (none given) while the list beside it is not loaded, so nothing is added blind.
ui::Node hotelSetupPage(ui::Node body, ui::Node floatingButton);
// The cards in a scrolling column with room for the floating button below them.
ui::Node hotelSetupList(ui::Nodes cards);
// Runs a set-up write as a desk action: `done` in a success snack bar, the failure's text in an error one.
// True when it succeeded, or when its outcome is not known: either way the caller reads its lists again.
async::Task<bool> runHotelSetupWrite(DeskPage page, DeskEntry entry, std::function<async::Task<void>()> action,
                                     std::string done);
// Runs a room type or rate plan write as a desk action with "Saved"; on success (or an unknown outcome) the
// room types and rate plans reload with what the front desk shows. True then.
async::Task<bool> saveHotelSetup(DeskPage page, DeskEntry entry, std::function<async::Task<void>()> action);
// The room types and rate plans read again, with what the front desk shows.
void reloadRoomTypesAndPlans(state::Container& providers);

// A set-up record sent from its open dialog as a desk action: none once it went through ("Saved" said), else
// why not, for the dialog to say over what was typed. `settle`, when given, is told what became of the write
// (none: it went through) before anything is read again. When it went through, or the failure left the lists
// out of date (its outcome unknown, a 409), `reload` reads the tab's lists again.
async::Task<std::optional<std::string>> sendHotelSetup(DeskPage page, DeskEntry entry, std::function<async::Task<void>()> action,
                                                      std::function<void(state::Container&)> reload,
                                                      std::function<void(const std::exception_ptr&)> settle = {});

// The send of a set-up dialog whose Save gives one record (a room type, a rate plan, a function room, a
// package): `write(record, key)` of it under the entry `name` of the record's id and body, through
// `sendHotelSetup`. A new record goes under the dialog's own key (`keyedCreate`): pressed again after a lost
// answer it is the same create, and other entries after it are held back until `readBack`, the list `reload`
// reads, was read since. An edit is given no key (its content's shared one).
template <typename Record>
SaveOf<Record> hotelSetupSend(DeskPage page, std::string name, std::function<async::Task<void>(Record, std::optional<std::string>)> write,
                              std::function<void(state::Container&)> reload, std::string readBack) {
  auto keys = std::make_shared<WriteKey>(name);
  return [page, name, write, reload, keys, readBack](Record record) -> async::Task<std::optional<std::string>> {
    DeskEntry entry = deskEntry(name, record.id.value_or(0), record.toJson());
    std::optional<std::string> key;
    std::function<void(const std::exception_ptr&)> settle;
    if (!record.id) {
      key = keyedCreate(*keys, nlohmann::json(record.toJson())).key;
      if (!key) co_return std::string(kCreateMayHaveBeenRecorded);
      settle = [keys, readBack](const std::exception_ptr& failure) { settleCreate(*keys, failure, readBack); };
    }
    std::function<async::Task<void>()> action = [write, record, key] { return write(record, key); };
    co_return co_await sendHotelSetup(page, std::move(entry), std::move(action), reload, std::move(settle));
  };
}
// "Remove <name>?": true only for "Remove".
async::Task<bool> confirmHotelRemoval(ui::BuildContext& context, std::string name);
// Asks whether to remove `name`; on yes, while the page is shown, runs the removal through `saveHotelSetup`.
async::Task<void> removeHotelSetupRecord(DeskPage page, std::string name, DeskEntry entry, std::function<async::Task<void>()> action);

// ---- the tabs ----

// Filled once from the settings when they first arrive; later reloads leave what is typed alone.
class HotelPropertyTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _save();

 private:
  void fill(const PropertySettings& settings);

  ui::TextController checkIn_;
  ui::TextController checkOut_;
  ui::TextController levy_;
  ui::TextController label_;
  ui::TextController creditLimit_;
  bool requireGuestId_ = true;
  bool filled_ = false;
  bool saving_ = false;
};

class HotelFloorsTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

class HotelRoomTypesTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _edit(std::optional<RoomTypeInfo> type);
  async::Task<void> _remove(RoomTypeInfo type);
  async::Task<void> _gallery(RoomTypeInfo type);
};

class HotelRatePlansTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _edit(std::optional<RatePlanInfo> plan);
  async::Task<void> _remove(RatePlanInfo plan);
};

class FunctionRoomsSetup final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _edit(std::optional<VenueInfo> venue);
  async::Task<void> _remove(std::int64_t id);
};

class EventPackagesSetup final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _edit(std::optional<EventPackageInfo> package);
  async::Task<void> _remove(std::int64_t id);
};
