// The check screen's "More" menu: the customer, the guests, moving, splitting, merging, reopening and
// voiding the whole check. Every write goes through `_run`, or `_runInDialog` from a dialog that stays open.

#include <memory>

#include "core/widgets/app_snack_bar.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/verticals/restaurant/check_actions.hpp"
#include "screens/verticals/restaurant/check_dialogs.hpp"
#include "screens/verticals/restaurant/check_screen.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;

const Color kMoreDanger = Color::rgb(0xEF4444);

}  // namespace

// An entry's key is also the value the sheet gives back, so the comparisons below must use the
// same words as checkMoreEntries. The check is taken by value: the coroutine waits on sheets and
// dialogs, and works throughout on the check as it was when the menu opened.
async::Task<void> CheckScreen::_more(ServiceCheck check, ServiceSettings settings) {
  if (busy_) co_return;
  // Taken before the first wait and tested after a wait before context() or another member is
  // touched, since the screen may be gone by then.
  const auto alive = lifetime();
  const std::vector<CheckMoreEntry> entries = checkMoreEntries(check, restaurantModuleActive(read(activeBusinessModuleKeysProvider)));
  Nodes rows;
  for (const CheckMoreEntry& entry : entries) {
    const std::optional<Color> color = entry.danger ? std::optional<Color>(kMoreDanger) : std::nullopt;
    rows.push_back(sheetEntry(Key("more-" + entry.key), entry.icon, entry.text, entry.key, color));
  }
  const auto choice = co_await showActionSheet(context(), std::move(rows), EdgeInsets::symmetric(0, 8), 0);
  if (!alive || !choice) co_return;
  // The actions below capture their own copy, so a write under way does not go back to the screen
  // for its repository.
  auto repository = read(restaurantServiceRepositoryProvider);
  const std::int64_t checkId = check.id;
  if (*choice == "customer") {
    const std::string title = std::string("Whose ") + (check.isTab() ? "tab" : "bill") + " is it?";
    auto picked = co_await showCustomerLookup(context(), title);
    if (!alive || !picked) co_return;
    nlohmann::json changes{{"customer_id", picked->customerId}};
    // Only a tab takes the picked customer's label as its own; for a table's bill the changes
    // carry the customer id alone.
    if (check.isTab()) changes["label"] = picked->label;
    Action link = [repository, checkId, changes]() -> async::Task<void> { co_await repository->updateDetails(checkId, changes); };
    co_await _run(std::move(link), "Linked to " + picked->label);
  } else if (*choice == "guests") {
    // The answer is the text of a refusal for the dialog to show, or nothing, which lets it close.
    // The void, move, split and merge sends have the same shape.
    SaveOf<int> send = [this, alive, repository, checkId](int guests) -> async::Task<std::optional<std::string>> {
      if (!alive) co_return std::nullopt;  // the check has gone: the dialog goes with it
      nlohmann::json changes{{"guests", guests}};
      Action change = [repository, checkId, changes]() -> async::Task<void> { co_await repository->updateDetails(checkId, changes); };
      co_return co_await _runInDialog(std::move(change));
    };
    co_await askGuestCount(context(), check.guests, std::move(send));
  } else if (*choice == "transfer") {
    co_await _transfer(std::move(check));
  } else if (*choice == "split") {
    co_await _split(std::move(check));
  } else if (*choice == "merge") {
    co_await _merge(std::move(check));
  } else if (*choice == "reopen") {
    // Nothing is asked first: choosing the entry reopens the check at once, with no dialog to hold
    // a refusal, so this goes through `_run`.
    Action reopen = [repository, checkId]() -> async::Task<void> { co_await repository->reopen(checkId); };
    co_await _run(std::move(reopen));
  } else if (*choice == "void") {
    // Ready-made reasons to pick from; whether a reason must be given at all comes from the
    // settings.
    std::vector<std::string> quick{"Paid at the till", "Guests left after ordering", "Opened by mistake"};
    SaveOf<std::string> send = [this, alive, repository, checkId](std::string reason) -> async::Task<std::optional<std::string>> {
      if (!alive) co_return std::nullopt;  // the check has gone: the dialog goes with it
      Action voidCheck = [repository, checkId, reason]() -> async::Task<void> { co_await repository->voidCheck(checkId, reason); };
      co_return co_await _runInDialog(std::move(voidCheck), "Check voided");
    };
    const bool voided =
        co_await askVoidReason(context(), "Void check " + check.number + "?", settings.requireVoidReason, std::move(quick), std::move(send));
    if (!alive || !voided) co_return;
    // A voided check is closed; a refusal was said in the dialog, which kept the reason.
    if (const RoutePageInfo* page = context().find<RoutePageInfo>(); page && page->router && page->router->canPop()) page->router->pop();
  }
}

// Reads the tables and the open checks afresh, as a table is known to be free only by setting one
// list against the other. If either read fails, nothing is offered and nothing is moved.
async::Task<void> CheckScreen::_transfer(ServiceCheck check) {
  const auto alive = lifetime();
  std::vector<DiningTable> tables;
  std::vector<ServiceCheck> open;
  try {
    auto loadingTables = container().read(restaurantTablesProvider.future());
    // The open checks as their provider reads them; it is not kept alive by this screen, and is taken before
    // the first wait, while the screen is sure to be there.
    auto service = read(restaurantServiceRepositoryProvider);
    tables = co_await std::move(loadingTables);
    open = co_await service->openChecks();
    } catch (const std::exception& error) {
    // The failure can arrive after the screen has gone, and the error bar needs its context.
    if (alive) AppSnackBar::showError(context(), failureText(error));
    co_return;
  }
  if (!alive) co_return;
  const std::vector<DiningTable> free = freeTables(tables, open);
  // An empty picker would leave nothing to choose, so the user is pointed to merging instead.
  if (free.empty()) {
    AppSnackBar::showError(context(), "Every table has a check. Merge the checks instead.");
    co_return;
  }
  std::vector<PickOption> options;
  // The id is what the picker hands to `send` as tableId; the label is only for reading.
  for (const DiningTable& table : free) options.push_back({.id = table.id, .label = moveTableLabel(table)});
  auto repository = read(restaurantServiceRepositoryProvider);
  SaveOf<std::int64_t> send = [this, alive, repository, checkId = check.id](std::int64_t tableId) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the check has gone: the picker goes with it
    Action move = [repository, checkId, tableId]() -> async::Task<void> { co_await repository->transfer(checkId, tableId); };
    co_return co_await _runInDialog(std::move(move), "Moved");
  };
  co_await pickAndSend(context(), "Move to which table?", std::move(options), "move-table-", std::move(send));
}

// Splits the chosen lines or seats off into a new check, then asks whether to open it. The new
// check does not come back from the dialog but through `made`, which the action fills.
async::Task<void> CheckScreen::_split(ServiceCheck check) {
  const auto alive = lifetime();
  auto repository = read(restaurantServiceRepositoryProvider);
  // Shared by the action and the code after the dialog. It stays empty on a cancel, and also when
  // the split throws, because the assignment is then not reached.
  auto made = std::make_shared<std::optional<ServiceCheck>>();
  SaveOf<SplitChoice> send = [this, alive, repository, checkId = check.id, made](SplitChoice choice) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the check has gone: the dialog goes with it
    Action split = [repository, checkId, choice, made]() -> async::Task<void> {
      *made = co_await repository->split(checkId, choice.lineIds, choice.seats);
    };
    co_return co_await _runInDialog(std::move(split));
  };
  co_await showSplitDialog(context(), check, std::move(send));
  if (!alive || !*made) co_return;
  // The first star follows the shared pointer, the second opens the optional, which the line above
  // has shown to be filled.
  const ServiceCheck created = **made;
  const bool open = co_await showSplitResult(context(), created);
  if (!alive || !open) co_return;
  if (const RoutePageInfo* page = context().find<RoutePageInfo>(); page && page->router) {
    // The new check takes the place of the current page rather than being stacked on it, so going
    // back does not lead to the check just split.
    page->router->replace(splitCheckRoute(page->router->currentState().path, created.id));
  }
}

// The check on screen is the one that stays: its id goes first in the merge and the picked check
// is brought onto it. Swapping the two would merge the other way round.
async::Task<void> CheckScreen::_merge(ServiceCheck check) {
  const auto alive = lifetime();
  std::vector<ServiceCheck> open;
  try {
    auto service = read(restaurantServiceRepositoryProvider);
    open = co_await service->openChecks();
  } catch (const std::exception& error) {
    if (alive) AppSnackBar::showError(context(), failureText(error));
    co_return;
  }
  if (!alive) co_return;
  std::vector<PickOption> options;
  for (const ServiceCheck& other : open) {
    // This check may be among the open ones and must not be offered to itself. With checks 4, 7
    // and 9 open and 7 on screen, the picker shows 4 and 9.
    if (other.id != check.id) options.push_back({.id = other.id, .label = mergeCheckLabel(other)});
  }
  if (options.empty()) {
    AppSnackBar::showError(context(), "There is no other open check.");
    co_return;
  }
  auto repository = read(restaurantServiceRepositoryProvider);
  SaveOf<std::int64_t> send = [this, alive, repository, checkId = check.id](std::int64_t otherId) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the check has gone: the picker goes with it
    Action merge = [repository, checkId, otherId]() -> async::Task<void> { co_await repository->merge(checkId, otherId); };
    co_return co_await _runInDialog(std::move(merge), "Checks merged");
  };
  co_await pickAndSend(context(), "Bring which check onto this one?", std::move(options), "merge-check-", std::move(send));
}
