#pragma once
// What every hotel and event page shares: the status colours and room marks, the status chips' style and the fact row,
// the hotel navigation bar, the date labels (US English names whatever the locale), the routes to a stay
// and to an event, the payment and reason dialogs, which send while they stay open, and `runDeskAction`, which
// runs one desk write under the key of its entry and reports its outcome in a snack bar (`sendDeskAction`
// gives a failure back for the dialog that sent it to say).
//
// A desk entry is what the clerk confirmed in a dialog (the action, the record and what was typed). Its key
// is drawn when it is first sent; when the outcome of that attempt is unknown (the answer never came), the
// same entry made again goes under the same key, so the server records it at most once.
//
//   const DeskPage page = deskPage(context(), lifetime());
//   SaveOf<DeskPayment> send = [=](DeskPayment paid) -> async::Task<std::optional<std::string>> {
//     co_return (co_await sendDeskAction<StayInfo>(page, deskEntry("payment", stay.id, paid.toJson()),
//                                                  [=](std::string key) { return repo->takePayment(..., key); }, "Paid")).failure;
//   };
//   co_await askPaymentAndSend(page, "Take payment", 120.0, "Take payment", std::nullopt, send);

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/found_write.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/shared/save_sheet.hpp"
#include "state/container.hpp"
#include "ui/ui.hpp"

// Money compares with this tolerance: within it a balance is square.
inline constexpr double kDeskMoneyTolerance = 0.004;

ui::Color stayStatusColor(const std::string& status);
ui::Color eventStatusColor(const std::string& status);
std::string roomStatusIcon(const std::string& status);
ui::Color roomStatusColor(const std::string& status);

// "Mon 5 Feb"; "5 Feb"; "5 Feb - 8 Feb".
std::string dayLabel(Date date);
std::string shortDay(Date date);
std::string stayDates(Date arrival, Date departure);

std::string hotelStayRoute(std::int64_t stayId);
std::string hotelEventRoute(std::int64_t eventId);

// The hotel's pages, in the order of the hub's sections.
const std::vector<ModuleNavItem>& hotelNavItems();

// The hotel's status chips: bolder, on a slightly deeper tint, without a border.
inline const StatusChipStyle kHotelChipStyle{.tint = 0.14, .outline = std::nullopt, .weight = 800};

// A label in a fixed column and its value ("-" when empty).
struct FactRow {
  ui::Key key = {};
  std::string label = {};
  std::string value = {};
  bool emphasis = false;
  ui::Node build(ui::BuildContext& context) const;
};

// A full-page hotel form: the title bar, then one scrolling column at most 860 wide and centred holding the
// error (red on a pale red box, when there is one) over the sections, then the bottom bar. The error box is
// keyed `errorKey` + "-error", its text `errorKey` + "-error-text".
struct HotelFormPage {
  ui::Key key = {};
  std::string errorKey = {};
  ui::Node appBar = {};
  std::optional<std::string> error = std::nullopt;
  ui::Nodes sections = {};
  ui::Node bar = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The page a desk flow runs for: its context while it is shown, and the providers, kept for the flow's
// refreshes after the page has gone.
struct DeskPage {
  ui::BuildContext* context = nullptr;
  async::LifetimeToken alive = {};
  state::Container* providers = nullptr;
  std::shared_ptr<state::Container> owner = {};  // none: the container outlives every view
  bool shown() const { return context && alive.alive(); }
};
// The page of a view: its context, its lifetime and the provider container found above it.
DeskPage deskPage(ui::BuildContext& context, async::LifetimeToken alive);

struct DeskPayment {
  double amount = 0;
  std::string method = "cash";
  std::string methodName = "Cash";
  std::string reference = {};
  // What the entry's key is tied to.
  nlohmann::json toJson() const;
  bool operator==(const DeskPayment&) const = default;
};

// The active payment methods of the business, loaded when none is held yet; never fails.
async::Task<std::vector<PaymentMethodConfig>> deskPaymentMethods(state::Container& providers);

// The amount as typed: every "," removed; none when the rest does not read as a number.
std::optional<double> deskAmountOf(const std::string& text);

// The payment dialog of a desk write: `send` gets the payment while the dialog stays open (none once it went
// through, else why not, which the dialog says inside itself, keeping what was entered). True once sent. With
// `maximum`, an amount above it cannot be confirmed and the dialog says the limit.
async::Task<bool> askPaymentAndSend(DeskPage page, std::string title, double amount, std::string action,
                                    std::optional<double> maximum, SaveOf<DeskPayment> send);

// The reason dialog of a step before another question: the trimmed reason, or none when cancelled.
async::Task<std::optional<std::string>> askReason(ui::BuildContext& context, std::string action,
                                                  std::vector<std::string> suggestions, std::string title,
                                                  std::string label = "Reason");
// The reason dialog of a desk write: `send` gets the trimmed reason while the dialog stays open (none once it
// went through, else why not, which the dialog says inside itself, keeping the reason). True once sent.
async::Task<bool> askReasonAndSendDesk(ui::BuildContext& context, std::string action, std::vector<std::string> suggestions,
                                       std::string title, SaveOf<std::string> send, std::string label = "Reason");

// One confirmed desk entry: its name, the record and its content, in the business it was made in (the
// schema in use when `deskEntry` made it), so a key held in one business never goes on another's write.
struct DeskEntry {
  std::string name = {};
  std::int64_t record = 0;
  nlohmann::json content = nullptr;
  std::string business = {};
  std::string text() const;
};
DeskEntry deskEntry(std::string name, std::int64_t record, nlohmann::json content = nullptr);

// The key for an attempt of the entry: the one an earlier attempt of it went under when that outcome is
// unknown, else a new one.
std::string deskEntryKey(const DeskEntry& entry);
// After an attempt under `key`: an unknown outcome keeps the key for the entry, any other drops it.
void settleDeskEntry(const DeskEntry& entry, const std::string& key, WriteOutcome outcome);
// Whether the entry's last attempt failed leaving its page out of date: its outcome is unknown (its key is
// held for the next attempt) or it was refused as a conflict (the record moved on meanwhile).
bool deskEntryLeftPageStale(const DeskEntry& entry);

namespace desk_detail {
// Settles the entry with the failure's outcome; true when the failure leaves the page out of date
// (`failureLeavesPageStale`).
bool settleFailure(const DeskEntry& entry, const std::string& key, const std::exception_ptr& failure);
// Settles the entry and shows the failure's text; true when the failure leaves the page out of date.
bool reportFailure(const DeskPage& page, const DeskEntry& entry, const std::string& key, std::exception_ptr failure);
// Settles the entry as recorded and says `done`, or, when the write waits on the device (queued while the
// server is out of reach), that it is saved there.
async::Task<void> reportSuccess(DeskPage page, DeskEntry entry, std::string key, std::string done);
// After a failure that left the page out of date: the stay (or the hotel's lists) read again.
void reloadStalePage(const DeskPage& page, std::int64_t stayId);
}  // namespace desk_detail

// Runs `action` under the entry's key. On success, `done` (when given) in a success snack bar (the words
// of a write saved on this device when it waits there); on failure
// the failure's text in an error snack bar and none; when the failure leaves the page out of date (an
// unknown outcome, a 409) the stay `reloadStay` is read again too. It never throws and refreshes nothing on success: the callers do.
template <typename T>
async::Task<std::optional<T>> runDeskAction(DeskPage page, DeskEntry entry,
                                            std::function<async::Task<T>(std::string key)> action,
                                            std::string done = {}, std::optional<std::int64_t> reloadStay = {}) {
  const std::string key = deskEntryKey(entry);
  std::exception_ptr failure;
  std::optional<T> result;
  try {
    result = co_await action(key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (desk_detail::reportFailure(page, entry, key, failure) && reloadStay) desk_detail::reloadStalePage(page, *reloadStay);
    co_return std::nullopt;
  }
  co_await desk_detail::reportSuccess(page, entry, key, done);
  co_return result;
}

// What a desk write sent from an open dialog came to: its result, or why it failed (for the dialog to say).
template <typename T>
struct DeskSent {
  std::optional<T> result;
  std::optional<std::string> failure;
  bool outcomeUnknown = false;  // the failure may have left the write recorded (its key is held)
};

// Where a desk write that adds one entry to its record is looked for after an unknown outcome: the record
// read again, and whether it lists the write (`foundOnRecordReadAgain`).
template <typename T>
struct DeskLookFor {
  std::function<async::Task<T>()> readAgain;
  std::function<bool(const T&)> lists;
};

// The look for a desk write that adds one entry like it (`same`) to a record's `entries`: the record read
// again through `repo` (`read` of its `id`; none: it cannot be read) lists one more such entry than `opened`.
template <typename T, typename Repo, typename Entry, typename Same>
DeskLookFor<T> deskEntryLookFor(std::shared_ptr<Repo> repo, async::Task<T> (Repo::*read)(std::int64_t), std::int64_t id,
                                const T& opened, std::vector<Entry> T::*entries, Same same) {
  const std::size_t before = entriesLike(opened.*entries, same);
  return DeskLookFor<T>{.readAgain = [repo, read, id]() -> async::Task<T> {
                          if (!repo) throw std::runtime_error("The record cannot be read");
                          co_return co_await ((*repo).*read)(id);
                        },
                        .lists = [entries, same, before](const T& now) { return entriesLike(now.*entries, same) > before; }};
}

// `runDeskAction` for a dialog that stays open until its write went through: the failure is not shown but
// given back, an unknown outcome as "It may have been recorded - check the list before trying again" (the
// key is held for the same entry); the stay `reloadStay` is read again when the failure left it out of date.
// With `lookFor`, an unknown outcome is first looked for on the record read again: listed there, the write
// went through (its key settled as recorded, `done` said, the record read as its result).
template <typename T>
async::Task<DeskSent<T>> sendDeskAction(DeskPage page, DeskEntry entry, std::function<async::Task<T>(std::string key)> action,
                                        std::string done = {}, std::optional<std::int64_t> reloadStay = {},
                                        std::optional<DeskLookFor<T>> lookFor = std::nullopt) {
  const std::string key = deskEntryKey(entry);
  std::exception_ptr failure;
  DeskSent<T> sent;
  try {
    sent.result = co_await action(key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (desk_detail::settleFailure(entry, key, failure) && reloadStay) desk_detail::reloadStalePage(page, *reloadStay);
    sent.failure = writeFailureText(failure);
    sent.outcomeUnknown = writeOutcomeOf(failure) == WriteOutcome::unknown;
    if (!sent.outcomeUnknown || !lookFor) co_return sent;
    sent.result = co_await foundOnRecordReadAgain<T>(page.alive, std::move(lookFor->readAgain), std::move(lookFor->lists));
    if (!sent.result) co_return sent;
    sent.failure.reset();
    sent.outcomeUnknown = false;
  }
  co_await desk_detail::reportSuccess(page, entry, key, done);
  co_return sent;
}
