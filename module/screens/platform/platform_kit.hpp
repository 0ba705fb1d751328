#pragma once
// The pieces every console page is drawn from: the page frame (heading, loading skeleton, error card,
// pull-to-refresh), the metric grid, the search bar with its segmented filter, the data table
// that turns into cards on compact screens with its pagination bar, status chips, the empty, loading,
// error and access-denied states, snack bars and the typed confirmation of permanent deletions. Its
// section cards are `TavrinSectionCard{.look = CardLook::console}` and its surfaces `consoleTones`. The
// console is compact below 1200 wide (`isPlatformCompact`); the frame switches on the same test.
//
//   PlatformPageShell{.title = "Platform overview", .loading = loading_, .error = error_,
//                     .onRefresh = [this] { reload(); }, .children = {PlatformMetricGrid{...}}}

#include <algorithm>
#include <exception>
#include <functional>
#include <tuple>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/coordination.hpp"
#include "async/log.hpp"
#include "async/task.hpp"
#include "core/components/standard_page.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/platform/platform_values.hpp"
#include "ui/controls.hpp"
#include "ui/ui.hpp"

bool isPlatformCompact(ui::BuildContext& context);

struct PlatformPageShell {
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  std::string icon = {};
  bool loading = false;
  std::optional<std::string> error = {};
  std::function<void()> onRefresh = {};
  ui::Nodes actions = {};
  ui::Nodes children = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformMetric {
  std::string label;
  std::string value;  // already formatted
  std::string caption = {};
  std::string icon = {};
  ui::Color color = platform_colors::blue;
};

// Desktop columns for the width the grid gets: 4 from 1180, 3 from 820, 2 from 560, else 1.
int platformMetricColumns(double width);

struct PlatformMetricGrid {
  ui::Key key = {};
  std::vector<PlatformMetric> metrics = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformSegmentedFilter {
  ui::Key key = {};
  std::string selected = {};
  std::vector<std::pair<std::string, std::string>> options = {};  // key, label; in order
  std::function<void(const std::string& key)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformSearchBar {
  ui::Key key = {};
  std::string hint = {};
  std::function<void(const std::string&)> onChanged = {};
  std::optional<PlatformSegmentedFilter> filter = {};
  ui::TextController* controller = nullptr;
  ui::Node build(ui::BuildContext& context) const;
};

// One cell of a console table: what it shows and what a tap on it does.
struct PlatformCell {
  ui::Node content = {};
  std::function<void()> onTap = {};
};
PlatformCell platformTextCell(const nlohmann::json& value, int weight = 400);

struct PlatformRow {
  std::vector<PlatformCell> cells = {};
  std::function<void(bool)> onSelect = {};
};

// The paging of a console table: `total` rows shown `pageSize` at a time, page `page` (from 0), and what
// the pagination bar's controls do.
struct PlatformPaging {
  int total = 0;
  int page = 0;
  int pageSize = 10;
  std::function<void(int)> onPageSize = {};
  std::function<void()> onPrevious = {};
  std::function<void()> onNext = {};
};

struct PlatformPaginationBar {
  ui::Key key = {};
  PlatformPaging paging = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformDataTableCard {
  ui::Key key = {};
  std::vector<std::string> columns = {};
  std::vector<PlatformRow> rows = {};
  PlatformPaging paging = {};
  std::string emptyTitle = {};
  std::string emptyMessage = {};
  std::string emptyIcon = "inbox";
  bool pagination = true;
  // The height of each row on desktop, for cells of more than one line (0: the table's own).
  double rowHeight = 0;
  ui::Node build(ui::BuildContext& context) const;
};

// Rows whose cells hold a chip over two lines of small text, or three lines of text.
inline constexpr double kPlatformTallRowHeight = 80;

struct PlatformStatusChip {
  ui::Key key = {};
  std::string status = {};
  std::optional<ui::Color> color = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformTwoLineCell {
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformEmptyState {
  ui::Key key = {};
  std::string icon = "inbox";
  std::string title = {};
  std::string message = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformLoadingState {
  ui::Key key = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformErrorState {
  ui::Key key = {};
  std::string message = {};
  std::function<void()> onRetry = {};
  ui::Node build(ui::BuildContext& context) const;
};

// What a console page shows to anyone who is not a signed-in platform administrator.
struct PlatformAccessDenied {
  ui::Key key = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Awaits reads that were all started before (so their requests go out side by side) and gives back their
// results in the same order; the first failure is thrown.
template <typename T, typename... Rest>
async::Task<std::tuple<T, Rest...>> platformReadAll(async::Task<T> first, async::Task<Rest>... rest) {
  T value = co_await std::move(first);
  if constexpr (sizeof...(Rest) == 0) {
    co_return std::tuple<T>(std::move(value));
  } else {
    auto others = platformReadAll(std::move(rest)...);
    std::tuple<Rest...> tail = co_await std::move(others);
    co_return std::tuple_cat(std::tuple<T>(std::move(value)), std::move(tail));
  }
}

// Runs one action of a page at a time: while `busy` is set a press does nothing; `busy` is set while the
// action runs and cleared when it ends, unless the page (`alive`) has gone by then.
void platformRunAction(bool& busy, async::LifetimeToken alive, const char* name,
                       const std::function<async::Task<void>()>& action);

// The load shell of a console page: `loading_` and `error_` for its frame, the first load once the first
// frame is drawn, `loadShell`, which every load runs through, and `act`, which runs its actions one at a time.
template <typename View>
class PlatformPage : public View {
 protected:
  // Reads what the page shows (through `loadShell`).
  virtual async::Task<void> load() = 0;
  // Starts the page's load.
  virtual void reload() { async::spawn(load(), "console page load"); }

  void initState() override { loadAfterFirstFrame(); }
  void loadAfterFirstFrame() {
    this->afterFrame([this, alive = this->lifetime()] {
      if (alive.alive()) reload();
    });
  }

  // Marks the page loading with no error, awaits what `fetch()` reads and hands it to `keep` (inside
  // setState), or keeps the failure's message as the page's error. Nothing is kept once the page has gone,
  // nor when `current` (if given) says a newer load has started meanwhile.
  template <typename Fetch, typename Keep>
  async::Task<void> loadShell(Fetch fetch, Keep keep, std::function<bool()> current = {}) {
    const auto alive = this->lifetime();
    if (!alive) co_return;
    this->setState([&] {
      loading_ = true;
      error_.reset();
    });
    try {
      auto reading = fetch();
      auto value = co_await std::move(reading);
      if (!alive || (current && !current())) co_return;
      this->setState([&] {
        keep(value);
        loading_ = false;
      });
    } catch (...) {
      const std::string message = failureText(std::current_exception());
      if (!alive || (current && !current())) co_return;
      this->setState([&] {
        error_ = message;
        loading_ = false;
      });
    }
  }

  // The paging of a table of `count` rows paged on the device by `page` and `size` (the page's own): the
  // page shown is `page` within the pages there are, and a new size starts again at the first page.
  PlatformPaging devicePaging(int& page, int& size, int count) {
    const int last = count > 0 ? (count - 1) / size : 0;
    const int shown = std::clamp(page, 0, last);
    return {.total = count, .page = shown, .pageSize = size,
            .onPageSize = [this, &page, &size](int next) {
              if (next > 0) this->setState([&] { size = next; page = 0; });
            },
            .onPrevious = [this, &page, shown] { this->setState([&] { page = std::max(0, shown - 1); }); },
            .onNext = [this, &page, shown, last] { this->setState([&] { page = std::min(last, shown + 1); }); }};
  }

  // Runs one action at a time: a press while another runs (`busy_`) is ignored.
  void act(const char* name, std::function<async::Task<void>()> action) {
    platformRunAction(busy_, this->lifetime(), name, action);
  }

  bool loading_ = true;
  std::optional<std::string> error_;
  bool busy_ = false;
};

// A floating snack bar: red when `error`, else green.
void showPlatformSnack(ui::BuildContext& context, std::string message, bool error = false);

// Says in a red snack how the write failed: the refusal's message, or that it may have been recorded when
// its outcome is not known; then, for such a failure, `reread` reads the page again.
async::Task<void> platformShowFailure(ui::BuildContext& context, std::exception_ptr failure,
                                      std::function<async::Task<void>()> reread);

// Sends one write and says how it went in a snack: the refusal's message in red (or that it may have been
// recorded when its answer was lost), else `done` in green; then `reload` when it went through or its outcome
// is not known, the page still shown. `settle` takes the failure (none: it went through) first, while the page
// is still shown. Whether it went through while the page (`alive`) is still shown.
template <typename Write>
async::Task<bool> platformSend(ui::BuildContext& context, async::LifetimeToken alive, Write write, std::string done,
                               std::function<async::Task<void>()> reload = {},
                               std::function<void(const std::exception_ptr&)> settle = {}) {
  std::exception_ptr failure;
  try {
    auto sending = write();
    co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return false;
  if (settle) settle(failure);
  if (failure) {
    co_await platformShowFailure(context, failure, std::move(reload));
    co_return false;
  }
  showPlatformSnack(context, std::move(done));
  if (reload) co_await reload();
  co_return true;
}

// Whether `typed`, trimmed, is exactly `value` (letter case counts).
bool platformConfirmationMatches(std::string_view typed, std::string_view value);
// Asks for `value` to be typed before a permanent deletion: true only when it was typed and confirmed.
async::Task<bool> showPlatformForceDeleteDialog(ui::BuildContext& context, std::string title, std::string message,
                                                std::string value, std::string fieldLabel, std::string confirmLabel);
