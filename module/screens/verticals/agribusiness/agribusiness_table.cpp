/*
 * Shows one record list as a searchable, filterable, paged table, or as cards where the space is
 * narrow. The search text, filter and page number are the view's state; _query turns them into the
 * request that build watches, so changing one of them is enough to load other rows. The last page
 * received is kept and stays on screen while the next loads. _bodyOf chooses between spinner,
 * error, empty message and rows. Adding and opening go through the shared form and details views,
 * with the add button shown when the user has the permission.
 */
#include "screens/verticals/agribusiness/agribusiness_table.hpp"

#include <algorithm>
#include <array>

#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/verticals/agribusiness/agribusiness_details.hpp"
#include "screens/verticals/agribusiness/agribusiness_workspace.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/scrollbar.hpp"
#include "screens/shared/load_failure.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

constexpr Color kAgriWaitingAmber = Color::argb(0xFFF59E0B);
constexpr Color kAgriRefusedRed = Color::argb(0xFFEF4444);
// Space left under the last card so that it can be scrolled clear of the floating add button.
constexpr double kAgriFabRoom = 88;

struct AgriStatusShade {
  std::uint32_t argb;
  std::vector<std::string_view> words;
};

// The words are compared with a lower-cased status, so they must be written in lower case, with
// underscores as in the stored values. No word stands in two groups, so the order of the groups
// does not matter.
const std::array<AgriStatusShade, 4>& agriStatusShades() {
  static const std::array<AgriStatusShade, 4> shades{{
      {0xFF10B981, {"active", "done", "paid", "ready", "completed", "approved", "sent", "low"}},
      {0xFF3B82F6, {"planned", "pending", "draft", "open", "in_storage"}},
      {0xFFF59E0B, {"unpaid", "partial", "harvesting", "in_progress", "weighed", "graded", "batched", "quarantine", "sick",
                    "resting", "medium"}},
      {0xFFEF4444, {"cancelled", "rejected", "dead", "spoiled", "suspended", "high", "severe"}},
  }};
  return shades;
}

// The pointer leads into the caller's vector and is valid as long as that vector is; null when
// there is no status column.
const AgriColumn* agriFirstStatusColumn(const std::vector<AgriColumn>& columns) {
  for (const auto& column : columns) {
    if (column.cell == AgriCell::status) return &column;
  }
  return nullptr;
}

std::string agriCellText(const AgriColumn& column, const AgriRow& row) { return column.textOf ? column.textOf(row) : std::string(); }

}  // namespace

// Needs the stored value rather than the label: "in_progress" gives amber, while "In progress"
// becomes "in progress", matches nothing and gets the grey at the end.
Color agriStatusColor(std::string_view status) {
  const std::string word = lowerText(status);
  for (const auto& shade : agriStatusShades()) {
    if (std::find(shade.words.begin(), shade.words.end(), word) != shade.words.end()) return Color::argb(shade.argb);
  }
  return Color::argb(0xFF64748B);
}

Node AgriStatusPill::build(BuildContext&) const {
  return StatusChip{.key = key, .label = text, .color = color,
                    .style = {.tint = 0.13, .outline = std::nullopt, .padding = EdgeInsets::symmetric(10, 3)}};
}

Node agriWithWaitingMark(const AgriRow& row, Node content) {
  // An empty text means there is nothing to tell, and the content goes back unwrapped, so ordinary
  // rows get no extra layout.
  const std::string said = agriWaitingText(row);
  if (said.empty()) return content;
  // The word is shown, not only hovered, so that a keyboard user reads it as well; under the content, which
  // keeps its width.
  const bool refused = agriSyncFailed(row);
  const Color tone = refused ? kAgriRefusedRed : kAgriWaitingAmber;
  Node mark = Row{.key = refused ? "agri-not-synced" : "agri-waiting",
                  .gap = 4,
                  .mainAxisSize = MainAxisSize::min,
                  .children = {Icon{.name = refused ? "sync_problem" : "cloud_upload", .size = 14, .color = tone},
                               Flexible{.child = Text{.text = said, .style = {.size = 11, .weight = 600, .color = tone}, .maxLines = 2}}}};
  return Column{.gap = 2,
                .crossAxisAlignment = CrossAxisAlignment::start,
                .mainAxisSize = MainAxisSize::min,
                .children = {std::move(content), std::move(mark)}};
}

// ---- the table ----

int AgriTable::_pageCount(std::int64_t count) {
  // Rounds up, and gives at least one page. With a page size of 20, 0 rows give 1 page, 20 give 1
  // and 21 give 2. The sum is done in 64 bits and narrowed at the end.
  return static_cast<int>(std::max<std::int64_t>(1, (count + kAgriPageSize - 1) / kAgriPageSize));
}

// Besides being the request, the result is the key under which the page is watched and
// invalidated. The same list, search, filter and page must give the same query, or "Try again"
// would reload something other than what is on screen.
AgriQuery AgriTable::_query() const {
  const AgriList& list = props().list;
  // Works on a copy, so the list's own query is not changed. Anything but an object is replaced by
  // an empty object, since setting a named value on a JSON array, for one, throws.
  json params = list.query.is_object() ? list.query : json::object();
  // Written after the list's own values, so page, size, search and filter replace an entry of the
  // same name.
  params["page"] = page_;
  params["page_size"] = kAgriPageSize;
  if (!search_.empty()) params["search"] = search_;
  if (list.filter && filter_) params[list.filter->key] = *filter_;
  return AgriQuery{list.resource, std::move(params)};
}

void AgriTable::_onSearch(const std::string&) {
  // The delayed call may come after the view is gone, so it checks this token before touching any
  // member.
  const auto alive = lifetime();
  searchDelay_.call([this, alive] {
    if (!alive) return;
    setState([this] {
      // Reads the field when the delay ends, not the text passed in, so the search uses what
      // stands there by then. The page goes back to 1 because the new result may have fewer pages
      // than the one being viewed.
      search_ = trimText(searchField_.text());
      page_ = 1;
    });
  });
}

// The "All" chip passes an empty text, which is stored as no filter, so _query leaves the
// parameter out instead of sending it empty. As with a search, the first page is shown again.
void AgriTable::_setFilter(const std::string& value) {
  setState([&] {
    filter_ = value.empty() ? std::nullopt : std::optional<std::string>(value);
    page_ = 1;
  });
}

void AgriTable::_setPage(int page) {
  setState([&] { page_ = page; });
}

// A list without a form cannot be added to, whoever is signed in. The permission comes from the
// model: "aquaculturepond" needs "add_aquaculturepond". The user is read without subscribing here;
// build watches the same provider so that the answer is worked out again.
bool AgriTable::_can() {
  const auto& user = read(authProvider).user;
  return props().list.form && user && user->hasPermission("add_" + props().list.model);
}

void AgriTable::_add() {
  const AgriList& list = props().list;
  if (!list.form) return;
  AgriValues initial;
  // Values the list gives are put in the new form from the start: {"pond": 7} opens it with pond 7
  // chosen.
  if (list.initial.is_object()) {
    for (const auto& [key, value] : list.initial.items()) initial[key] = value;
  }
  spawnFor(*this, showAgriForm(*this, list.form(), std::move(initial)), "adding a farm record");
}

void AgriTable::_open(const AgriRow& row) { spawnFor(*this, showAgriDetails(*this, props().list, row), "farm record details"); }

// Drops a search still waiting for its delay, so it does not run for a closed table.
void AgriTable::dispose() { searchDelay_.cancel(); }

Node AgriTable::_filterChips(BuildContext&) {
  // The list must have a filter, which build checks before calling.
  const AgriFilter& filter = *props().list.filter;
  const std::string chosen = filter_.value_or("");
  Nodes chips{Chip{.key = "agri-filter-all", .label = "All", .selected = chosen.empty(), .onPressed = [this] { _setFilter(""); }}};
  for (const AgriOption& option : filter.options) {
    // The value is copied into the handler, because the chip is pressed long after this loop and
    // the options may have been replaced by then.
    chips.push_back(Chip{.key = "agri-filter-" + option.value,
                         .label = option.label,
                         .selected = option.value == chosen,
                         .onPressed = [this, value = option.value] { _setFilter(value); }});
  }
  return SidewaysScroll{.child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(chips)}};
}

// An empty status draws nothing, since a pill without a word would be a coloured blot; other empty
// cells show a dash. The colour comes from the column's statusOf when there is one, because the
// text shown may be a label agriStatusColor does not know.
Node AgriTable::_cell(BuildContext&, const AgriColumn& column, const AgriRow& row) {
  const std::string text = agriCellText(column, row);
  if (column.cell == AgriCell::status) {
    if (text.empty()) return SizedBox{};
    return AgriStatusPill{.text = text, .color = agriStatusColor(column.statusOf ? column.statusOf(row) : text)};
  }
  return Box{.maxWidth = 260,
             .child = Text{.text = text.empty() ? std::string("-") : text,
                           .style = {.weight = column.cell == AgriCell::money ? 700 : 400},
                           .maxLines = 2}};
}

Node AgriTable::_card(BuildContext& context, const AgriRow& row) {
  const AgriList& list = props().list;
  const KitTones tones = kitTones(context.theme());
  const auto columns = list.tableColumns();
  Nodes titleLine{Expanded{.child = agriWithWaitingMark(
                               row, Text{.text = list.titleOf(row), .style = {.size = 15, .weight = 700}, .maxLines = 1})}};
  // The status goes beside the title and is therefore skipped among the facts below.
  if (const AgriColumn* status = agriFirstStatusColumn(columns)) titleLine.push_back(_cell(context, *status, row));
  Nodes facts;
  // Starts at the second column, as the card already has a title, and stops after two facts. With
  // the columns Pond, Fish, Fish in it and Status, the facts are Fish and Fish in it; a pond with
  // no fish named shows just the second. Empty values do not use up a place.
  for (std::size_t i = 1; i < columns.size() && facts.size() < 2; ++i) {
    if (columns[i].cell == AgriCell::status) continue;
    const std::string text = agriCellText(columns[i], row);
    if (text.empty()) continue;
    facts.push_back(Text{.spans = {TextSpan{.text = columns[i].title + " ", .style = {.color = tones.muted}},
                                   TextSpan{.text = text, .style = {.weight = 600}}},
                         .style = {.size = 13},
                         .maxLines = 1});
  }
  Nodes lines{Row{.gap = 8, .children = std::move(titleLine)}};
  for (auto& fact : facts) lines.push_back(std::move(fact));
  // The row is copied into the handler, as a tap comes after this call has ended.
  return Tappable{.onTap = [this, row] { _open(row); },
                  .label = list.titleOf(row),
                  .radius = BorderRadius::all(12),
                  .child = Box{.padding = EdgeInsets::only(14, 12, 4, 12),
                               .color = tones.surface,
                               .border = Border{.color = tones.border, .width = 1},
                               .radius = BorderRadius::all(12),
                               .child = Row{.gap = 4,
                                            .children = {Expanded{.child = Column{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                                                                  .children = std::move(lines)}},
                                                         view<AgriRowMenu>(AgriRowMenuProps{.list = list, .row = row})}}}};
}

Node AgriTable::_cards(BuildContext&, const AgriPage& page) {
  // The list builds its items later, while scrolling, so the rows are kept in a shared copy that
  // lives as long as the builder does.
  auto rows = std::make_shared<std::vector<json>>(page.rows);
  const double bottom = props().embedded ? 8 : kAgriFabRoom;
  return LazyList{.key = "agri-cards",
                  .itemCount = int(rows->size()),
                  .itemBuilder = [this, rows](BuildContext& context, int index) {
                    // The position is part of the key so that rows with an equal or empty id still
                    // differ: id 7 in first place gives "7#0".
                    return Box{.key = agriText(JsonFields((*rows)[std::size_t(index)]).value("id")) + "#" + std::to_string(index),
                               .child = _card(context, (*rows)[std::size_t(index)])};
                  },
                  .estimatedExtent = 92,
                  .gap = 8,
                  .padding = EdgeInsets::only(props().inset, 4, props().inset, bottom)};
}

Node AgriTable::_table(BuildContext&, const AgriPage& page, double width) {
  const AgriList& list = props().list;
  // Columns and rows are shared with the cell and tap handlers, which run after this method has
  // returned.
  auto columns = std::make_shared<std::vector<AgriColumn>>(list.tableColumns());
  auto rows = std::make_shared<std::vector<json>>(page.rows);
  std::vector<DataColumn> headers;
  for (const auto& column : *columns) headers.push_back(DataColumn{.label = column.title, .numeric = column.numeric});
  // One untitled column more than the list has, for the row menu. Its index equals the number of
  // list columns, which is what the cell handler tests for; without that test the handler would
  // read past the end of the columns.
  headers.push_back(DataColumn{.label = "", .width = 56});
  const int count = int(columns->size());
  DataTable table{.key = "agri-data-table",
                  .columns = std::move(headers),
                  .rowCount = int(rows->size()),
                  .cells = [this, columns, rows, count](int r, int c) -> Node {
                    const AgriRow& row = (*rows)[std::size_t(r)];
                    if (c == count) return view<AgriRowMenu>(AgriRowMenuProps{.list = props().list, .row = row});
                    BuildContext& here = this->context();
                    Node cell = _cell(here, (*columns)[std::size_t(c)], row);
                    // The waiting mark goes under the first cell alone, so it shows once per row.
                    return c == 0 ? agriWithWaitingMark(row, std::move(cell)) : cell;
                  },
                  .onRowTap = [this, rows](int r) { _open((*rows)[std::size_t(r)]); }};
  // The table is made at least as wide as the space between the side insets: width 900 with inset
  // 20 gives 860. The floor of 0 keeps a very narrow space from giving a negative width.
  return Box{.padding = EdgeInsets::symmetric(props().inset, 4),
             .child = TableCard{.child = AppDataTableScroll{.table = std::move(table),
                                                            .sideInset = 2 * props().inset,
                                                            .minTableWidth = std::max(0.0, width - 2 * props().inset)}}};
}

// shown is the last page received, which may belong to an earlier query, and is null until a first
// page arrives. An error therefore takes over the body just while there are no rows to keep.
Node AgriTable::_bodyOf(const state::AsyncValue<AgriPage>& value, const AgriPage* shown, bool canAdd) {
  const AgriList& list = props().list;
  if (!shown) {
    // While "Try again" reloads, the spinner stands in for the error.
    if (value.hasError() && !value.isLoading()) {
      return AgriError{.key = "agri-table-error",
                       .message = loadFailureText("the " + lowerText(list.title), value.error()),
                       .retry = [this] { invalidate(agriPageProvider(_query())); }};
    }
    return Center{.child = CircularProgress{.key = "agri-table-loading"}};
  }
  if (shown->rows.empty()) {
    // With a search or filter on, an empty result does not mean the list has no records, so
    // neither the list's own empty text nor its add button is offered.
    if (!search_.empty() || filter_) return AgriEmpty{.key = "agri-table-empty", .icon = list.icon, .text = "Nothing matches that."};
    AgriEmpty empty{.key = "agri-table-empty", .icon = list.icon, .text = list.emptyText};
    if (canAdd) {
      empty.buttonLabel = list.addLabel.value_or("Add");
      empty.onButton = [this] { _add(); };
    }
    return empty;
  }
  // Copied because the builder runs later, while shown points at the stored last page, which a
  // later build may replace.
  const AgriPage page = *shown;
  return LayoutBuilder{.builder = [this, page](BuildContext& here, const Constraints& constraints) -> Node {
    // The choice between table and cards goes by the room given to this view, not the window, so a
    // table in a narrow panel becomes cards. Without a bounded width the screen's width is used.
    const double width = constraints.hasBoundedWidth() ? constraints.maxWidth : here.metrics().size.width;
    return width >= kAgriTableMinWidth ? _table(here, page, width) : _cards(here, page);
  }};
}

Node AgriTable::build(BuildContext& context) {
  const AgriList& list = props().list;
  const AgriQuery query = _query();
  const auto& value = watch(agriPageProvider(query));
  // The value is not used; watching is what counts. It rebuilds the table when the signed-in user
  // changes, so that _can is asked again.
  watch(authProvider);
  // Must come before shown is taken, or this build would draw the previous page although the new
  // one is here. While a new query has no value yet, the old page is left in place.
  if (const AgriPage* current = value.valueOrNull()) lastPage_ = *current;
  const AgriPage* shown = lastPage_ ? &*lastPage_ : nullptr;
  const bool loading = value.isLoading();
  const bool narrow = ResponsiveBreakpoints::isMobile(context);
  const bool canAdd = _can();
  // On a narrow screen the add button floats, except in an embedded table. The test on the search
  // row below is the exact opposite, so a user who may add gets one button, in one place or the
  // other.
  const bool floating = canAdd && narrow && !props().embedded;
  const std::string addLabel = list.addLabel.value_or("Add");
  const double inset = props().inset;

  Nodes column;
  if (list.intro && !props().embedded) {
    column.push_back(Box{.padding = EdgeInsets::only(inset, 0, inset, 10), .child = AgriIntro{.icon = list.icon, .text = *list.intro}});
  }
  Nodes searchRow{Flexible{.child = Box{.maxWidth = 340,
                                        .child = TextField{.key = "agri-search",
                                                           .controller = &searchField_,
                                                           .hint = "Search " + lowerText(list.title),
                                                           .prefixIcon = "search",
                                                           .onChanged = [this](const std::string& text) { _onSearch(text); }}}}};
  if (canAdd && (!narrow || props().embedded)) {
    searchRow.push_back(Button{.key = "agri-add", .label = addLabel, .icon = "add", .onPressed = [this] { _add(); }});
  }
  column.push_back(Box{.padding = EdgeInsets::symmetric(inset, 0), .child = Row{.gap = 12, .children = std::move(searchRow)}});
  if (list.filter) column.push_back(Box{.padding = EdgeInsets::only(inset, 10, inset, 0), .child = _filterChips(context)});
  // The height is fixed at 15, the 3 of the bar plus the padding of 8 and 4, whether or not the
  // bar is shown, so the rows do not jump when loading starts or ends. A first load has the
  // spinner in the body instead.
  column.push_back(Box{.padding = EdgeInsets::only(0, 8, 0, 4),
                       .height = 3.0 + 12,
                       .child = loading && shown ? Node(LinearProgress{.key = "agri-table-progress", .height = 3})
                                                 : Node(SizedBox{.height = 3.0})});
  column.push_back(Expanded{.child = _bodyOf(value, shown, canAdd)});
  // One page of rows needs no pager. The total comes from the last page received, while the page
  // number is the one just asked for, so the bar moves on at once.
  if (shown && shown->count > kAgriPageSize) {
    column.push_back(Box{.padding = EdgeInsets::symmetric(inset, 0),
                         .child = TablePaginationBar{.key = "agri-pager",
                                                     .currentPage = page_,
                                                     .pageCount = _pageCount(shown->count),
                                                     .totalCount = int(shown->count),
                                                     .pageSize = kAgriPageSize,
                                                     .isLoading = loading,
                                                     .itemWord = lowerText(list.title),
                                                     .onPageChanged = [this](int page) { _setPage(page); },
                                                     .reserveFabSpace = floating}});
  }
  Node body = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)};
  if (!floating) return body;
  // The button lies over the body, 16 from the corner, and so needs the room left under the cards.
  // Its heroTag joins resource and title, which keeps two lists of the same resource apart when
  // their titles differ.
  return Stack{.fit = StackFit::expand,
               .children = {std::move(body),
                            Positioned{.right = 16.0,
                                       .bottom = 16.0,
                                       .child = AdaptiveFloatingActionButton{.key = "agri-add-fab",
                                                                             .onPressed = [this] { _add(); },
                                                                             .icon = "add",
                                                                             .label = addLabel,
                                                                             .tooltip = addLabel,
                                                                             .heroTag = "agri-add-" + list.resource + "-" + list.title}}}};
}
