#pragma once
// Seating guests and opening checks: the route of a check, the guests a table starts with, the seat
// dialog, the guest dialog launcher and `CheckOpener`, which a screen that opens checks owns (the
// service screen: its tapped free table and its new takeaway).
//
//   CheckOpener opener_{[this] { setState(); }};
//   spawn(opener_._seat(*this, container(), table), "seating a table");
//   spawn(opener_._open(*this, container(), "takeaway", {.label = ...}), "...");

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/models/restaurant/restaurant_floor.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/shared/save_sheet.hpp"
#include "state/container.hpp"
#include "ui/ui.hpp"

// "/verticals/restaurant/checks/" and the id in decimal (a temporary id keeps its minus sign).
std::string checkRoute(std::int64_t checkId);

// 1 for a table of 2 seats or fewer (0 and negative included), else 2.
int firstGuestCount(std::int64_t capacity);

struct SeatAnswer {
  std::optional<PickedCustomer> customer = std::nullopt;
  std::string name = {};  // trimmed
  int guests = 1;
  // The check's label: the customer's display label, else the name.
  std::string label() const { return customer ? customer->label : name; }
};
// "Seat " and the table's name: sends the party by `send` while it stays open (a failure is said inside it and
// keeps the party; an empty one says nothing); true once sent, false when cancelled.
async::Task<bool> showSeatDialog(ui::BuildContext& context, DiningTable table, SaveOf<SeatAnswer> send);

struct GuestAnswer {
  std::optional<PickedCustomer> customer = std::nullopt;
  std::string label = {};
};
struct GuestDialogTexts {
  std::string actionLabel;
  std::string nameLabel;
  std::string title;
  std::optional<std::string> nameHelp = std::nullopt;
  bool nameRequired = false;
  SaveOf<GuestAnswer> send = {};  // sent with the dialog open: a failure is said inside it and keeps the guest
};
// The dialog's content for its texts: it sends a `GuestAnswer` by the texts' `send` while it stays open, and
// closes its pop-up with true once sent, or with nothing.
using GuestDialogBuilder = std::function<ui::Node(const GuestDialogTexts&)>;
// The guest dialog as a responsive dialog: true once `send` took the guest, false when cancelled.
async::Task<bool> askGuest(ui::BuildContext& context, std::string actionLabel, std::string nameLabel, std::string title,
                           GuestDialogBuilder dialog, SaveOf<GuestAnswer> send, std::optional<std::string> nameHelp = std::nullopt,
                           bool nameRequired = false);

// The key of a check's opening, in the outbox's own form, which the queued openings have always had.
WriteKey openingKey();

// Opens a check of `checkType` for `options` under `key` (held by `screen`): the same opening pressed again
// after an answer that never came goes under the first key, other content waits until the lists are read
// again. `changed` runs when the server may hold a new check (opened, or its outcome unknown). The opened
// check, or none with the failure for the user (nothing for a screen that is gone by then).
struct CheckOpening {
  std::optional<ServiceCheck> check = std::nullopt;
  std::optional<std::string> failure = std::nullopt;
};
async::Task<CheckOpening> openCheckSaying(const ui::StatefulView& screen, state::Container& providers, WriteKey& key, std::string checkType,
                                          RestaurantServiceRepository::OpenCheckOptions options, std::function<void()> changed);

// The opening flag of a screen and the two flows that use it, and the key of its last opening: the same
// opening pressed again after an answer that never came goes under it.
class CheckOpener {
 public:
  using Options = RestaurantServiceRepository::OpenCheckOptions;
  explicit CheckOpener(std::function<void()> redraw);

  bool opening() const { return opening_; }
  // Opens a check of `checkType` unless one is being opened already; the check is pushed over `screen`, a
  // failure is shown in a snack bar. Nothing is shown for a screen that is gone by then.
  async::Task<void> _open(const ui::StatefulView& screen, state::Container& providers, std::string checkType, Options options);
  // The seat dialog for a table without a check, which opens a table check for it while it stays open.
  async::Task<void> _seat(const ui::StatefulView& screen, state::Container& providers, DiningTable table);
  // `ask` shows a dialog that sends the options of a check of `checkType` while it stays open; each is opened
  // (one opening at a time) and the check opened is shown over `screen` once the dialog has closed.
  using Ask = std::function<async::Task<bool>(SaveOf<Options>)>;
  async::Task<void> _openFrom(const ui::StatefulView& screen, state::Container& providers, std::string checkType, Ask ask);

 private:
  // Opens a check unless one is being opened already: none once opened (in `opened`), else the failure to say
  // (empty while another opening runs).
  async::Task<std::optional<std::string>> _opening(const ui::StatefulView& screen, state::Container& providers, std::string checkType,
                                                   Options options, std::shared_ptr<std::optional<ServiceCheck>> opened);

  std::function<void()> redraw_;
  bool opening_ = false;
  WriteKey key_;
};
