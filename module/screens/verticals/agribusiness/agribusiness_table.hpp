#pragma once
// The record table of one farm list, page by page: a search field (a pause of 350 ms), the list's filter
// chips, the rows as cards below 760 px of width or as a data table from 760, the pager once there are more
// than 20 records, and the add control (a floating button on a narrow window, else a button beside the
// search; an embedded table, on a record's details page, always uses the button). A row written on this
// device that still waits for the server carries an amber mark; one whose write the server refused reads
// "Not synced" in red. Also the status pill and the colour of a status word.
//
//   view<AgriTable>(AgriTableProps{.list = plantingsList(), .inset = 24})

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "async/coordination.hpp"
#include "screens/verticals/agribusiness/agribusiness_kit.hpp"
#include "state/async_value.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/ui.hpp"

inline constexpr int kAgriPageSize = 20;
// From this available width the rows are a data table; below it, cards.
inline constexpr double kAgriTableMinWidth = 760;

// The colour of a status word (letter case aside): green, blue, amber, red, or grey for any other word.
ui::Color agriStatusColor(std::string_view status);

// The status text, bold and small, in its colour on a pill of that colour at 13%.
struct AgriStatusPill {
  ui::Key key = {};
  std::string text = {};
  ui::Color color = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The mark in front of a row's content: amber while its write waits, "Not synced" in red once the server
// refused it; the content alone for the server's own rows.
ui::Node agriWithWaitingMark(const AgriRow& row, ui::Node content);

struct AgriTableProps {
  AgriList list;
  double inset = 24;
  bool embedded = false;
};

class AgriTable final : public ui::ConsumerStatefulViewOf<AgriTableProps> {
 public:
  // The pages `count` records fill: at least 1.
  static int _pageCount(std::int64_t count);

  ui::Node build(ui::BuildContext& context) override;

  // The query of the page shown: the list's fixed query, "page", "page_size" 20, then "search" and the
  // filter's key when set.
  AgriQuery _query() const;
  void _onSearch(const std::string& text);
  void _setFilter(const std::string& value);
  void _setPage(int page);
  // The signed-in user holds "add_" + the model and the list has a form.
  bool _can();
  int page() const { return page_; }
  const std::string& search() const { return search_; }
  const std::optional<std::string>& filter() const { return filter_; }

 protected:
  void dispose() override;

 private:
  void _add();
  void _open(const AgriRow& row);
  ui::Node _filterChips(ui::BuildContext& context);
  ui::Node _cards(ui::BuildContext& context, const AgriPage& page);
  ui::Node _card(ui::BuildContext& context, const AgriRow& row);
  ui::Node _table(ui::BuildContext& context, const AgriPage& page, double width);
  ui::Node _cell(ui::BuildContext& context, const AgriColumn& column, const AgriRow& row);
  ui::Node _bodyOf(const state::AsyncValue<AgriPage>& value, const AgriPage* shown, bool canAdd);

  ui::TextController searchField_;
  async::Debouncer searchDelay_{std::chrono::milliseconds(350)};
  std::string search_;
  std::optional<std::string> filter_;
  int page_ = 1;
  std::optional<AgriPage> lastPage_;
};
