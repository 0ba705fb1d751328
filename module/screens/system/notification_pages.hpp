#pragma once
// What the notification pages share: the list a server answer holds, a time as the cards show it, the
// page's title row, the failed-load view, a failed write's word and the load every page runs through.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/screen_text.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

namespace notification_pages {

using Item = nlohmann::json;

// The objects of a list answer: a list itself, or an object's `results`, else its `data`, else none.
// Fails (JsonReadError) for any other answer, or when an element is no JSON object.
std::vector<Item> listOf(const nlohmann::json& answer);
// `listOf` as the check of a read's answer, before the saved reads keep it.
std::function<void(const nlohmann::json&)> listReader();

// `created_at` of an item as "MMM d, h:mm a" in local time ("Dec 30, 4:05 PM"); none unless it parses.
std::optional<std::string> cardTime(const Item& item);

// The page's title, an optional badge after it, and the actions at the far end.
ui::Node titleRow(ui::BuildContext& context, const std::string& title, ui::Node badge, ui::Nodes actions);

// Starts the page's first load on the loop's next turn (after the page is up), unless it is gone by then.
template <typename Page, typename Load>
void loadWhenShown(Page& page, Load load, const char* what) {
  async::Loop::current().post([&page, load, alive = page.lifetime(), what] {
    if (alive.alive()) ui::spawnFor(page, load(), what);
  });
}

// A failed load: an error icon, the message centred and "Retry".
ui::Node failedLoad(ui::BuildContext& context, const std::string& message, std::function<void()> retry);

// The red snack bar of a page's write that failed (`failure`, caught): "Failed: " and its message, or, when
// its answer never came and it may have been recorded, the sentence that says so.
void showFailedWrite(ui::BuildContext& context, const std::exception_ptr& failure);

// A notification page: `loading_` and `loadError_` for its frame, and `loadThrough`, which its loads run
// through.
class PageView : public ui::ConsumerStatefulView {
 protected:
  // Marks the page loading with no error and awaits `fetch()`; then, in one change, ends the loading and
  // keeps the failure's message, or runs `keep()`. Nothing once the page has gone.
  template <typename Fetch, typename Keep>
  async::Task<void> loadThrough(Fetch& fetch, Keep keep) {
    const auto alive = lifetime();
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    std::optional<std::string> failure;
    try {
      co_await fetch();
    } catch (const std::exception& error) {
      failure = exceptionMessage(error);
    }
    if (!alive) co_return;
    setState([&] {
      loading_ = false;
      if (failure) {
        loadError_ = std::move(failure);
      } else {
        keep();
      }
    });
  }

  bool loading_ = true;
  std::optional<std::string> loadError_;
};

}  // namespace notification_pages
