/*
 * Matches items against a typed search, turns codes into labels, compares times with local
 * midnight and builds the pieces of a filtered list: search box, chip row, empty message and
 * layout. The pieces report typing, clearing and picks through the callbacks they are given and
 * keep no filter state of their own.
 */
#include "core/components/filtered_list.hpp"

#include <ctime>

#include <fmt/format.h>

#include "core/utils/text.hpp"

// The shortest text that reads back as the same number, so 12.5 is found as "12.5" and not
// "12.500000".
ListSearchValue::ListSearchValue(double number) : text_(fmt::format("{}", number)) {}

// Each word of the query must occur somewhere in the values, in any order and ignoring case: "ann
// 12" matches the values "INV-12" and "Anna", joined as "inv-12 anna".
bool listMatches(const std::string& query, const ListSearchValues& values) {
  std::vector<std::string> words;
  std::string word;
  // The added space ends the last word, which would otherwise never be stored.
  for (char ch : lowerText(query) + " ") {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += ch;
    }
  }
  if (words.empty()) return true;
  std::string joined;
  for (const auto& value : values) {
    if (!value.text()) continue;
    // The space keeps a word from matching across two values: "ab" and "cd" do not match "bc".
    if (!joined.empty()) joined += ' ';
    joined += lowerText(*value.text());
  }
  for (const auto& w : words) {
    if (joined.find(w) == std::string::npos) return false;
  }
  return true;
}

// "partially_paid" becomes "Partially paid". Only a first letter from a to z is raised; the rest
// keeps its case.
std::string listLabel(const std::string& code) {
  std::string spaced = code;
  for (char& ch : spaced) {
    if (ch == '_') ch = ' ';
  }
  std::string label = trimText(spaced);
  if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = char(label[0] - 'a' + 'A');
  return label;
}

bool onOrAfterLocalMidnight(std::chrono::system_clock::time_point at, std::chrono::system_clock::time_point now, int daysBack) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // The day may drop below 1, and mktime carries it into the month before: 2 March less 3 days
  // gives day -1, which is 27 February in a common year.
  local.tm_mday -= daysBack;
  // Lets mktime work out daylight saving for the target day, which may differ from today's.
  local.tm_isdst = -1;
  const auto midnight = std::chrono::system_clock::from_time_t(std::mktime(&local));
  return at >= midnight;
}

namespace filtered_list_detail {

ui::Node searchBox(ui::TextController& search, const std::string& hint, double horizontalPadding, std::function<void()> changed) {
  ui::Node clear;
  if (!search.text().empty()) {
    // The button holds the controller by reference, so the controller must outlive the node.
    clear = ui::IconButton{.icon = "close",
                           .onPressed = [&search, changed] {
                             search.clear();
                             changed();
                           },
                           .tooltip = "Clear",
                           .size = 32,
                           .iconSize = 18.0};
  }
  return ui::Box{.padding = ui::EdgeInsets::symmetric(horizontalPadding, 8),
                 .child = ui::TextField{.controller = &search,
                                        .hint = hint,
                                        .suffix = clear,
                                        .prefixIcon = "search",
                                        .onChanged = [changed](const std::string&) { changed(); }}};
}

ui::Node chipRow(const std::vector<FilteredListChip>& chips, double horizontalPadding, std::function<void(std::optional<std::string>)> pick) {
  ui::Nodes nodes;
  for (const auto& chip : chips) {
    // A chip with an empty label stands for no filter: it reads "All" and picks nullopt.
    const bool all = chip.label.empty();
    const std::optional<std::string> label = all ? std::nullopt : std::optional<std::string>(chip.label);
    nodes.push_back(TavrinSelectableFilterChip{.key = all ? ui::Key("chip-all") : ui::Key("chip-" + chip.label),
                                               .label = fmt::format("{} {}", all ? "All" : chip.label, chip.count),
                                               .selected = chip.selected,
                                               .onSelected = [pick, label] { pick(label); }});
  }
  return ui::SizedBox{.height = 44,
                      .child = ui::Align{.alignment = ui::alignment::centerLeft,
                                         .child = TavrinHorizontalScroller{.children = std::move(nodes), .spacing = 6,
                                                                           .padding = ui::EdgeInsets::symmetric(horizontalPadding, 0)}}};
}

ui::Node nothingMatches(std::function<void()> showEverything) {
  return ui::Center{.child = ui::Column{.gap = 8,
                                        .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                        .mainAxisSize = ui::MainAxisSize::min,
                                        .children = {ui::Text{.text = "Nothing matches that."},
                                                     ui::Button{.label = "Show everything", .variant = ui::ButtonVariant::text,
                                                                .onPressed = std::move(showEverything)}}}};
}

ui::Node layout(ui::Nodes top, ui::Node body, bool shrinkWrap) {
  // Expanded needs a bounded height to fill, which a column that shrinks to its content does not
  // offer.
  if (!shrinkWrap) body = ui::Expanded{.child = std::move(body)};
  top.push_back(std::move(body));
  return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                    .mainAxisSize = shrinkWrap ? ui::MainAxisSize::min : ui::MainAxisSize::max,
                    .children = std::move(top)};
}

}  // namespace filtered_list_detail
