#pragma once
// A dialog that picks several records out of a long list: a search over titles and subtitles, the count
// chosen, "Select visible" and "Clear", a check row per visible option, and "Cancel" / "Apply".
// Choices that are not among the options (a record no longer listed) stay chosen until cleared.
//
//   auto chosen = co_await showMultiSelect(context, {.title = "Select Products", .options = options,
//                                                    .initial = chosenIds_});
//   if (chosen) chosenIds_ = *chosen;   // none: cancelled or dismissed, the old choice stands
//
// With `search`, the list also follows a search made elsewhere (a server's): each query, a moment after
// the last keystroke, replaces the options with what the search gives.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "async/task.hpp"
#include "ui/element.hpp"

// Identifiers in the order they were added; an identifier added again keeps its first place.
class OrderedIdSet {
 public:
  OrderedIdSet() = default;
  OrderedIdSet(std::initializer_list<std::int64_t> ids) { for (auto id : ids) insert(id); }
  bool insert(std::int64_t id);
  bool erase(std::int64_t id);
  bool contains(std::int64_t id) const { return lookup_.contains(id); }
  void clear() { order_.clear(); lookup_.clear(); }
  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  const std::vector<std::int64_t>& ids() const { return order_; }
  bool operator==(const OrderedIdSet& other) const { return order_ == other.order_; }

 private:
  std::vector<std::int64_t> order_;
  std::unordered_set<std::int64_t> lookup_;
};

struct SelectOption {
  std::int64_t id = 0;
  std::string title = {};
  std::string subtitle = {};  // may be empty
};

// The lower-case titles and subtitles of a list of options, made once, so that a keystroke only looks
// for the query.
class SelectOptionIndex {
 public:
  explicit SelectOptionIndex(const std::vector<SelectOption>& options);
  // Positions of the options whose lower-case title or subtitle contains the lower-case query; every
  // position for an empty query; in their order.
  std::vector<std::size_t> visible(const std::string& query) const;

 private:
  std::vector<std::string> titles_;
  std::vector<std::string> subtitles_;
};

using SelectOptionSearch = std::function<async::Task<std::vector<SelectOption>>(std::string query)>;

struct MultiSelectRequest {
  std::string title = {};
  std::vector<SelectOption> options = {};
  OrderedIdSet initial = {};
  SelectOptionSearch search = {};
};

// The chosen set on "Apply"; none on "Cancel" or when dismissed.
async::Task<std::optional<OrderedIdSet>> showMultiSelect(ui::BuildContext& context, MultiSelectRequest request);

// The dialog as `showMultiSelect` shows it, for hosts of their own (tests): `onClosed` gets the set on
// "Apply", none on "Cancel".
ui::Node multiSelectDialog(MultiSelectRequest request, std::function<void(std::optional<OrderedIdSet>)> onClosed);
