/*
 * Draws a dialog for choosing several records and hands the chosen identifiers back to the caller.
 * Both entry points put the request and a copy of its initial choice into one shared model. The
 * view changes the choice in that model as rows are tapped, and "Apply" reads it from there, so
 * the actions need no link to the view. Typing filters the options at once through a lower-case
 * index. When the request has a search function, a delayed search also replaces the options and
 * rebuilds the index, while the choice stays as it was.
 */
#include "core/components/multi_select_dialog.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "async/coordination.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

// The set decides whether the id is new, and only then is it appended to the order. Both
// containers must change together, because `contains` reads one while `size` and `ids` read the
// other.
bool OrderedIdSet::insert(std::int64_t id) {
  if (!lookup_.insert(id).second) return false;
  order_.push_back(id);
  return true;
}

// Asking the set first spares the linear pass over the order when the id is not there. The result
// tells the caller whether anything was removed, which the row's toggle relies on.
bool OrderedIdSet::erase(std::int64_t id) {
  if (lookup_.erase(id) == 0) return false;
  std::erase(order_, id);
  return true;
}

namespace {

// Works byte by byte. The lambda takes an unsigned char because `std::tolower` is undefined for
// negative values, which bytes above 127 can be as plain char.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The wait handed to the debouncer of the search function; filtering the options already loaded
// does not wait for it.
constexpr auto kSearchDelay = std::chrono::milliseconds(300);

// What the dialog's content and its actions share: the request and the choice so far.
struct MultiSelectModel {
  MultiSelectRequest request;
  OrderedIdSet selected;
};

// The view keeps its own options and index, since a search may replace them, but the choice lives
// in the shared model. `index_` must always be built from the current `options_`, because the
// positions it returns are used to index that vector.
class MultiSelectView final : public ui::StatefulViewOf<std::shared_ptr<MultiSelectModel>> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    // Positions in `options_`, not identifiers. The list's item builder and the "Select visible"
    // handler each keep their own copy, as both run after this build has returned.
    const std::vector<std::size_t> shown = index_->visible(query_);
    Node list;
    if (shown.empty()) {
      list = Center{.child = Text{.key = "multi-select-empty", .text = "No options found",
                                  .style = {.color = theme.colors.onSurfaceVariant}}};
    } else {
      list = LazyList{.key = "multi-select-list",
                      .itemCount = static_cast<int>(shown.size()),
                      .itemBuilder = [this, shown](BuildContext&, int at) -> Node { return row(options_[shown[at]]); },
                      .estimatedExtent = 52};
    }
    const bool anyShown = !shown.empty();
    return Column{
        .gap = 10,
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children = {
            TextField{.key = "multi-select-search", .controller = &search_, .label = "Search", .prefixIcon = "search",
                      .autofocus = true, .onChanged = [this](const std::string& text) { searchChanged(text); }},
            Row{.gap = 8,
                .children = {Expanded{.child = Text{.key = "multi-select-count",
                                                    .text = std::to_string(selected().size()) + " selected",
                                                    .style = {.weight = 600}}},
                             Button{.key = "multi-select-visible", .label = "Select visible",
                                    .variant = ButtonVariant::text,
                                    .onPressed = [this, shown] {
                                      // Adds to the choice without replacing it: ids chosen
                                      // earlier stay, even when the query hides them, and an id
                                      // already chosen keeps its place in the order.
                                      setState([&] {
                                        for (const std::size_t at : shown) selected().insert(options_[at].id);
                                      });
                                    },
                                    .enabled = anyShown},
                             Button{.key = "multi-select-clear", .label = "Clear", .variant = ButtonVariant::text,
                                    .onPressed = [this] { setState([&] { selected().clear(); }); },
                                    .enabled = !selected().empty()}}},
            Expanded{.child = std::move(list)}}};
  }

  OrderedIdSet& selected() { return props()->selected; }

 protected:
  // Copies the options out of the request, so that later search results never alter it. The index
  // has to exist before the first build, which dereferences it.
  void initState() override {
    options_ = props()->request.options;
    index_ = std::make_unique<SelectOptionIndex>(options_);
  }

 private:
  ui::Node row(const SelectOption& option) {
    using namespace ui;
    // The id is copied because `option` refers into `options_`, which a finished search may
    // replace before the row is tapped.
    const std::int64_t id = option.id;
    Nodes texts{Text{.text = option.title, .maxLines = 2}};
    if (!option.subtitle.empty()) {
      texts.push_back(Text{.text = option.subtitle,
                           .style = {.size = 12, .color = context().theme().colors.onSurfaceVariant},
                           .maxLines = 1});
    }
    const bool on = selected().contains(id);
    // `erase` returns false for an id that was not chosen, and that is the case in which it is
    // inserted. Unchecking and checking a row again therefore moves its id to the end of the
    // order.
    auto toggle = [this, id] {
      setState([&] {
        if (!selected().erase(id)) selected().insert(id);
      });
    };
    return Tappable{.key = "multi-select-option-" + std::to_string(id),
                    .onTap = toggle,
                    .label = option.title,
                    .child = Box{.padding = EdgeInsets::symmetric(6, 4),
                                 .child = Row{.gap = 10,
                                              .children = {Checkbox{.value = on, .onChanged = [toggle](bool) { toggle(); }},
                                                           Expanded{.child = Column{.gap = 2,
                                                                                    .crossAxisAlignment = CrossAxisAlignment::start,
                                                                                    .mainAxisSize = MainAxisSize::min,
                                                                                    .children = std::move(texts)}}}}}};
  }

  void searchChanged(const std::string& text) {
    // Stored in lower case so that `runSearch` can later compare it with the lower-cased text it
    // was started for.
    setState([&] { query_ = lowerCase(text); });
    if (!props()->request.search) return;
    searchDelay_.call([this, text, alive = lifetime()] {
      if (alive) ui::spawnFor(*this, runSearch(text), "multi-select search");
    });
  }

  // Takes the text by value, because the coroutine is suspended while the search runs and a
  // reference to the caller's string might not last that long.
  async::Task<void> runSearch(std::string text) {
    const auto alive = lifetime();
    // A local copy keeps the function and whatever it captured alive until the awaited task has
    // ended.
    const SelectOptionSearch search = props()->request.search;
    std::vector<SelectOption> found;
    try {
      found = co_await search(text);
    } catch (const std::exception&) {
      co_return;  // the options shown stay as they are
    }
    // `alive` is tested first, so `query_` is not read once the view is gone. The comparison drops
    // late answers: if "te" was searched and the field now says "tea", the answer for "te" is
    // ignored.
    if (!alive || lowerCase(text) != query_) co_return;
    setState([&] {
      options_ = std::move(found);
      index_ = std::make_unique<SelectOptionIndex>(options_);
    });
  }

  ui::TextController search_;
  std::string query_;
  std::vector<SelectOption> options_;
  std::unique_ptr<SelectOptionIndex> index_;
  async::Debouncer searchDelay_{kSearchDelay};
};

}  // namespace

// Entry i of both vectors belongs to option i, so a position found here is valid for the list the
// index was made from.
SelectOptionIndex::SelectOptionIndex(const std::vector<SelectOption>& options) {
  titles_.reserve(options.size());
  subtitles_.reserve(options.size());
  for (const SelectOption& option : options) {
    titles_.push_back(lowerCase(option.title));
    subtitles_.push_back(lowerCase(option.subtitle));
  }
}

std::vector<std::size_t> SelectOptionIndex::visible(const std::string& query) const {
  // Lower-cased here too, so a caller may pass a query in either case. For "TEA", an option titled
  // "Green Tea" matches by title, and one titled "Coffee" with the subtitle "or tea" matches by
  // subtitle.
  const std::string needle = lowerCase(query);
  std::vector<std::size_t> shown;
  shown.reserve(titles_.size());
  for (std::size_t i = 0; i < titles_.size(); ++i) {
    if (needle.empty() || titles_[i].find(needle) != std::string::npos ||
        subtitles_[i].find(needle) != std::string::npos) {
      shown.push_back(i);
    }
  }
  return shown;
}

namespace {

// The dialog: `close` ends it with the chosen set, or with nothing.
ui::Node dialogOf(const std::shared_ptr<MultiSelectModel>& model, std::function<void(std::optional<OrderedIdSet>)> close) {
  using namespace ui;
  // "Apply" reads the set from the model when it is pressed, not when the dialog is built, so it
  // passes on the latest choice. "Cancel" passes nothing, whatever was changed meanwhile.
  return AlertDialog{
      .title = model->request.title,
      .content = SizedBox{.width = 520, .height = 520, .child = view<MultiSelectView>(model)},
      .actions = {Button{.key = "multi-select-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [close] { close(std::nullopt); }},
                  Button{.key = "multi-select-apply", .label = "Apply",
                         .onPressed = [close, model] { close(model->selected); }}}};
}

}  // namespace

ui::Node multiSelectDialog(MultiSelectRequest request, std::function<void(std::optional<OrderedIdSet>)> onClosed) {
  auto model = std::make_shared<MultiSelectModel>();
  // The initial choice is copied before the next line moves the whole request away; in the other
  // order it would be read from a moved-from object.
  model->selected = request.initial;
  model->request = std::move(request);
  return dialogOf(model, std::move(onClosed));
}

async::Task<std::optional<OrderedIdSet>> showMultiSelect(ui::BuildContext& context, MultiSelectRequest request) {
  auto model = std::make_shared<MultiSelectModel>();
  model->selected = request.initial;
  model->request = std::move(request);
  ui::ResponsiveDialogOptions options{};
  auto builder = [model](ui::BuildContext& popup) -> ui::Node {
    // Turns the optional into one of two ways to close: with a set, which may be empty after
    // "Clear", or without a result. An applied empty choice thus stays distinct from a cancelled
    // dialog.
    return dialogOf(model, [&popup](std::optional<OrderedIdSet> chosen) {
      if (chosen) {
        ui::closePopup(popup, std::move(*chosen));
      } else {
        ui::closePopup(popup);
      }
    });
  };
  co_return co_await ui::showResponsiveDialog<OrderedIdSet>(context, options, builder);
}
