#pragma once
// A list with a search box and filter chips with counts: it shows the records that match every word of
// the search (in any order, as parts of the joined search values) and pass the selected filter.
//
//   FilteredList<Supplier>{.items = suppliers,
//                          .searchTexts = [](const Supplier& s) { return ListSearchValues{s.name, s.phone, s.balance}; },
//                          .builder = [](ui::BuildContext&, const std::vector<Supplier>& shown) { return rows(shown); },
//                          .searchHint = "Search suppliers",
//                          .filters = listFiltersBy<Supplier>(suppliers, [](const Supplier& s) { return listLabel(s.status); })}

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/components/standard_page.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

// One value to search in: text, a number (searched by its text form) or nothing (skipped).
class ListSearchValue {
 public:
  ListSearchValue() = default;
  ListSearchValue(std::nullptr_t) {}                                         // NOLINT: values read like values
  ListSearchValue(const char* text) : text_(text ? std::optional<std::string>(text) : std::nullopt) {}  // NOLINT
  ListSearchValue(std::string text) : text_(std::move(text)) {}              // NOLINT
  ListSearchValue(std::optional<std::string> text) : text_(std::move(text)) {}  // NOLINT
  ListSearchValue(int number) : text_(std::to_string(number)) {}             // NOLINT
  ListSearchValue(long number) : text_(std::to_string(number)) {}            // NOLINT
  ListSearchValue(long long number) : text_(std::to_string(number)) {}       // NOLINT
  ListSearchValue(double number);                                            // NOLINT
  const std::optional<std::string>& text() const { return text_; }

 private:
  std::optional<std::string> text_;
};
using ListSearchValues = std::vector<ListSearchValue>;

// Whether a record with these search values matches `query` (every word of it, lower-cased, is part of
// the lower-cased values joined with spaces; a query without words matches everything).
bool listMatches(const std::string& query, const ListSearchValues& values);

// A display label of a code: "_" become spaces, trimmed, first letter upper-cased ("on_hold" → "On hold").
std::string listLabel(const std::string& code);

template <typename T>
struct ListFilter {
  std::string label = {};
  std::function<bool(const T&)> test = {};
};

// One filter per distinct non-blank key, in order of first appearance.
template <typename T>
std::vector<ListFilter<T>> listFiltersBy(const std::vector<T>& items, std::function<std::string(const T&)> keyOf) {
  std::vector<ListFilter<T>> filters;
  for (const T& item : items) {
    std::string key = keyOf(item);
    if (key.find_first_not_of(" \t\r\n\f\v") == std::string::npos) continue;
    bool seen = false;
    for (const auto& f : filters) seen = seen || f.label == key;
    if (seen) continue;
    filters.push_back({.label = key, .test = [keyOf, key](const T& record) { return keyOf(record) == key; }});
  }
  return filters;
}

// Whether `at` is at or after local midnight `daysBack` days before the day of `now`.
bool onOrAfterLocalMidnight(std::chrono::system_clock::time_point at, std::chrono::system_clock::time_point now, int daysBack);

// "Today", "Last 7 days" and "Last 30 days" over a record's date (in local time).
template <typename T>
std::vector<ListFilter<T>> listFiltersByPeriod(std::function<std::optional<std::chrono::system_clock::time_point>(const T&)> dateOf,
                                               std::function<std::chrono::system_clock::time_point()> clock = {}) {
  auto make = [dateOf, clock](std::string label, int daysBack) {
    return ListFilter<T>{.label = std::move(label), .test = [dateOf, clock, daysBack](const T& record) {
                           const auto at = dateOf(record);
                           const auto now = clock ? clock() : std::chrono::system_clock::now();
                           return at && onOrAfterLocalMidnight(*at, now, daysBack);
                         }};
  };
  return {make("Today", 0), make("Last 7 days", 6), make("Last 30 days", 29)};
}

// What a filtered list shows for a search text and a selected filter label.
struct FilteredListChip {
  std::string label = {};  // empty: the "All" chip
  int count = 0;
  bool selected = false;
};
template <typename T>
struct FilteredListResult {
  std::vector<T> visible = {};
  std::vector<FilteredListChip> chips = {};  // empty when no filter chip is shown
};

template <typename T>
FilteredListResult<T> filterList(const std::vector<T>& items, const std::function<ListSearchValues(const T&)>& searchTexts,
                                 const std::vector<ListFilter<T>>& filters, const std::string& search,
                                 const std::optional<std::string>& selectedLabel) {
  FilteredListResult<T> out;
  std::vector<const T*> searched;
  for (const T& item : items) {
    if (listMatches(search, searchTexts ? searchTexts(item) : ListSearchValues{})) searched.push_back(&item);
  }
  const ListFilter<T>* selected = nullptr;
  if (selectedLabel) {
    for (const auto& f : filters) {
      if (f.label == *selectedLabel) {
        selected = &f;
        break;
      }
    }
  }
  for (const T* item : searched) {
    if (!selected || (selected->test && selected->test(*item))) out.visible.push_back(*item);
  }
  std::vector<FilteredListChip> chips;
  for (const auto& f : filters) {
    const bool isSelected = selected && f.label == selected->label;
    bool anyPasses = false;
    for (const T& item : items) {
      if (f.test && f.test(item)) {
        anyPasses = true;
        break;
      }
    }
    if (!isSelected && !anyPasses) continue;
    int count = 0;
    for (const T* item : searched) count += f.test && f.test(*item) ? 1 : 0;
    chips.push_back({.label = f.label, .count = count, .selected = isSelected});
  }
  if (!chips.empty()) {
    chips.insert(chips.begin(), FilteredListChip{.count = int(searched.size()), .selected = selected == nullptr});
    out.chips = std::move(chips);
  }
  return out;
}

template <typename T>
struct FilteredList {
  ui::Key key = {};
  std::vector<T> items = {};
  std::function<ListSearchValues(const T&)> searchTexts = {};
  std::function<ui::Node(ui::BuildContext&, const std::vector<T>&)> builder = {};
  std::string searchHint = "Search";
  std::vector<ListFilter<T>> filters = {};
  double horizontalPadding = 16;
  bool shrinkWrap = false;
  ui::Node build(ui::BuildContext& context) const;
};

namespace filtered_list_detail {

// The parts of the list that do not depend on the record type.
ui::Node searchBox(ui::TextController& search, const std::string& hint, double horizontalPadding, std::function<void()> changed);
ui::Node chipRow(const std::vector<FilteredListChip>& chips, double horizontalPadding, std::function<void(std::optional<std::string>)> pick);
ui::Node nothingMatches(std::function<void()> showEverything);
ui::Node layout(ui::Nodes top, ui::Node body, bool shrinkWrap);

template <typename T>
class View final : public ui::StatefulViewOf<FilteredList<T>> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    const auto& p = this->props();
    if (p.items.empty()) return p.builder ? p.builder(context, {}) : ui::Node{};
    const FilteredListResult<T> result = filterList(p.items, p.searchTexts, p.filters, search_.text(), selected_);
    ui::Nodes top{searchBox(search_, p.searchHint, p.horizontalPadding, [this] { this->setState(); })};
    if (!result.chips.empty()) {
      top.push_back(chipRow(result.chips, p.horizontalPadding, [this](std::optional<std::string> label) {
        this->setState([&] { selected_ = std::move(label); });
      }));
    }
    ui::Node body = result.visible.empty() ? nothingMatches([this] {
      search_.clear();
      this->setState([&] { selected_.reset(); });
    })
                                           : (p.builder ? p.builder(context, result.visible) : ui::Node{});
    return layout(std::move(top), std::move(body), p.shrinkWrap);
  }

 private:
  ui::TextController search_;
  std::optional<std::string> selected_;
};

}  // namespace filtered_list_detail

template <typename T>
ui::Node FilteredList<T>::build(ui::BuildContext&) const {
  return ui::view<filtered_list_detail::View<T>>(*this, key);
}
