/*
 * Draws one analysis answer as figure tiles, notes and charts. build() watches the provider for
 * the current query and hands the answer to _content(), which filters each list through _maps()
 * and passes the objects to the piece builders in the unnamed namespace. Tiles and charts both
 * write their figures through _shown(), so one format name reads the same in either place. The
 * only state kept is range_: a period chip changes it, the next build asks with the new query, and
 * the provider for that query is watched instead.
 */
#include "screens/verticals/agribusiness/agribusiness_analysis.hpp"

#include <algorithm>
#include <memory>

#include "core/components/standard_page.hpp"
#include "core/components/trend_charts.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/price_formatter.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/verticals/agribusiness/agribusiness_workspace.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/scrollbar.hpp"
#include "screens/shared/load_failure.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

constexpr const char* kAnalysisNothingYet =
    "Nothing to show for this time yet. As you write things down, this fills in. Try a longer time above.";

std::string analysisField(const json& object, const char* key) { return agriText(JsonFields(object).value(key)); }

// Hands back a reference, not a copy, so `object` has to outlive the use of the result.
const json& analysisValue(const json& object, const char* key) { return JsonFields(object).value(key); }

Node analysisCard(const KitTones& tones, EdgeInsets padding, Node child) {
  return Box{.padding = padding, .color = tones.surface, .border = Border{.color = tones.border, .width = 1},
             .radius = BorderRadius::all(12), .child = std::move(child)};
}

Node analysisTile(const KitTones& tones, const json& tile) {
  const std::string value = AgriAnalysisView::_shown(analysisValue(tile, "value"), analysisField(tile, "format"));
  Nodes top{Expanded{.child = Text{.text = value, .style = {.size = 18, .weight = 700}, .maxLines = 1}}};
  // A tone without a mark adds no icon, and the value then takes the full row. With one, the
  // Expanded text pushes the icon to the far end.
  if (const auto mark = agriToneMark(analysisField(tile, "tone"))) top.push_back(Icon{.name = mark->icon, .size = 18, .color = mark->color});
  Nodes column{Row{.gap = 6, .children = std::move(top)},
               Text{.text = analysisField(tile, "label"), .style = {.size = 12, .color = tones.muted}, .maxLines = 2}};
  const std::string hint = analysisField(tile, "hint");
  // An empty hint is left out rather than drawn, since an empty text would still take a gap in the
  // column.
  if (!hint.empty()) column.push_back(Text{.text = hint, .style = {.size = 11, .color = tones.muted}, .maxLines = 1});
  return analysisCard(tones, EdgeInsets::all(12),
                      Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)});
}

Node analysisNote(const json& note) {
  const auto mark = agriToneMark(analysisField(note, "tone"));
  // A note has an icon in every case: an unknown or missing tone falls back to the blue info mark,
  // where a tile would go without.
  const AgriToneMark shown = mark ? *mark : AgriToneMark{"info_outline", Color::rgb(0x3B82F6)};
  return Row{.gap = 8,
             .children = {Icon{.name = shown.icon, .size = 18, .color = shown.color},
                          Expanded{.child = Text{.text = analysisField(note, "text"), .style = {.size = 13}}}}};
}

Node analysisChart(const KitTones& tones, const json& chart) {
  const std::string format = analysisField(chart, "format");
  // Wraps the chart's double in json again so that it passes through the same formatting as a
  // tile. `format` is captured by value because the chart calls this after the function has
  // returned.
  ChartFormat written = [format](double value) { return AgriAnalysisView::_shown(json(value), format); };
  Node drawn;
  if (analysisField(chart, "kind") == "period") {
    std::vector<std::string> labels;
    std::vector<std::string> tooltips;
    // The is_array() test matters because a json scalar iterates once, as itself, so a bare string
    // would become a label. The conditional yields a temporary copy that lives as long as the
    // loop.
    for (const json& label : analysisValue(chart, "labels").is_array() ? analysisValue(chart, "labels") : json::array()) labels.push_back(agriText(label));
    for (const json& tip : analysisValue(chart, "tooltips").is_array() ? analysisValue(chart, "tooltips") : json::array()) tooltips.push_back(agriText(tip));
    std::vector<std::vector<double>> series;
    std::vector<std::string> names;
    // Names and value lists are pushed in the same pass, so index i in `names` belongs to index i
    // in `series`.
    for (const json& one : AgriAnalysisView::_maps(analysisValue(chart, "series"))) {
      names.push_back(analysisField(one, "name"));
      std::vector<double> values;
      const json& listed = analysisValue(one, "values");
      // An unreadable value becomes 0 instead of being skipped, which keeps later values under
      // their own labels: [5, null, 7] gives 5, 0, 7.
      for (const json& value : listed.is_array() ? listed : json::array()) values.push_back(AgriAnalysisView::_chartNumber(value));
      series.push_back(std::move(values));
    }
    // A lone series is drawn ungrouped with its last period highlighted, so 12 labels highlight
    // index 11. Several series are grouped and nothing is highlighted. The index has to be taken
    // before `labels` is moved into the chart below.
    const bool single = series.size() == 1;
    std::optional<int> last;
    if (single && !labels.empty()) last = int(labels.size()) - 1;
    drawn = ::PeriodBarChart{.labels = std::move(labels), .tooltipTitles = std::move(tooltips), .series = std::move(series),
                               .seriesNames = std::move(names), .formatValue = written,
                               .formatAxis = [](double value) { return PriceFormatter::formatAxisCompact(value); },
                               .height = 200, .highlightIndex = last, .grouped = !single};
  } else {
    std::vector<::RankedItem> items;
    for (const json& item : AgriAnalysisView::_maps(analysisValue(chart, "items"))) {
      items.push_back({.label = analysisField(item, "label"), .value = AgriAnalysisView::_chartNumber(analysisValue(item, "value"))});
    }
    drawn = ::RankedBars{.items = std::move(items), .formatValue = written};
  }
  return analysisCard(tones, EdgeInsets::all(14),
                      Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.text = analysisField(chart, "title"), .style = {.size = 15, .weight = 800}},
                                          std::move(drawn)}});
}

// Pieces in rows of `perRow(width)`, `gap` apart both ways.
Node analysisGrid(Key key, std::shared_ptr<Nodes> pieces, double inset, double gap, int (*perRow)(double)) {
  // The builder may run again at another width, so it holds the pieces through a shared pointer
  // and copies each one into its box; moving them out would leave nothing for the next layout.
  return LayoutBuilder{.key = key, .builder = [pieces, inset, gap, perRow](BuildContext&, const Constraints& constraints) -> Node {
    // The thresholds read the body's width; the inset only narrows the pieces.
    const double width = constraints.maxWidth + 2 * inset;
    const double piece = AgriAnalysisView::_pieceWidth(width, inset, perRow(width), gap);
    Nodes sized;
    for (const Node& child : *pieces) sized.push_back(Box{.width = piece, .child = child});
    return Wrap{.spacing = gap, .runSpacing = gap, .children = std::move(sized)};
  }};
}

}  // namespace

// The match is exact. Having no mark is a normal result, and the caller decides what to draw then.
std::optional<AgriToneMark> agriToneMark(const std::string& tone) {
  if (tone == "good") return AgriToneMark{"check_circle", Color::rgb(0x10B981)};
  if (tone == "warning") return AgriToneMark{"warning", Color::rgb(0xF59E0B)};
  if (tone == "bad") return AgriToneMark{"error", Color::rgb(0xEF4444)};
  return std::nullopt;
}

AgriQuery AgriAnalysisView::_queryOf(const std::string& name, const json& extra, AgriRange range) {
  // Anything but an object is replaced by an empty one, because setting a string key on an array
  // or a scalar throws.
  json params = extra.is_object() ? extra : json::object();
  // Kept in a named variable because items() refers to the json it is called on, which has to last
  // for the whole loop.
  const json period = agriRangeParams(range);
  for (const auto& [key, value] : period.items()) params[key] = value;
  return AgriQuery{name, std::move(params)};
}

// The elements are copied, so callers can loop over the result directly without holding on to the
// list it came from.
std::vector<json> AgriAnalysisView::_maps(const json& list) {
  std::vector<json> maps;
  if (!list.is_array()) return maps;
  for (const json& element : list) {
    if (element.is_object()) maps.push_back(element);
  }
  return maps;
}

bool AgriAnalysisView::_hasData(const json& chart) {
  // Looks only at whether the list has entries. A chart whose values are all 0 still counts as
  // having data, while an empty or missing list does not.
  const json& listed = analysisValue(chart, analysisField(chart, "kind") == "period" ? "series" : "items");
  return listed.is_array() && !listed.empty();
}

std::string AgriAnalysisView::_shown(const json& value, const std::string& format) {
  // Tested before the format, so a missing amount or percentage also reads "-".
  if (value.is_null()) return "-";
  if (format == "money") return agriMoney(value);
  if (format == "percent") {
    const std::optional<double> number = agriNumber(value);
    return (number ? formatShownNumber(*number, 3) : agriQty(value)) + "%";
  }
  return agriQty(value);
}

double AgriAnalysisView::_chartNumber(const json& value) { return agriNumber(value).value_or(0.0); }

int AgriAnalysisView::_tilesPerRow(double width) { return width >= 1000 ? 6 : width >= 620 ? 3 : 2; }

int AgriAnalysisView::_chartsPerRow(double width) { return width >= 860 ? 2 : 1; }

double AgriAnalysisView::_pieceWidth(double width, double inset, int perRow, double gap) {
  // For a width of 360, an inset of 16 and two pieces 10 apart: (360 - 32 - 10) / 2 = 159. The
  // floor of 0 covers a body narrower than its own insets and gaps. `perRow` divides, so it must
  // be at least 1, as both row rules ensure.
  return std::max(0.0, (width - 2 * inset - gap * (perRow - 1)) / perRow);
}

Node AgriAnalysisView::_content(const json& answer, bool shrink) {
  const KitTones tones = kitTones(context().theme());
  const double inset = props().inset;
  auto tiles = std::make_shared<Nodes>();
  for (const json& tile : _maps(analysisValue(answer, "kpis"))) tiles->push_back(analysisTile(tones, tile));
  Nodes notes;
  for (const json& note : _maps(analysisValue(answer, "notes"))) notes.push_back(analysisNote(note));
  auto charts = std::make_shared<Nodes>();
  for (const json& chart : _maps(analysisValue(answer, "charts"))) {
    // Charts without data are dropped here, before the list is tested below, so an answer holding
    // only empty charts leads to the "nothing yet" text.
    if (_hasData(chart)) charts->push_back(analysisChart(tones, chart));
  }

  Nodes column;
  if (!tiles->empty()) column.push_back(analysisGrid("agri-analysis-tiles", tiles, inset, 10, &AgriAnalysisView::_tilesPerRow));
  if (!notes.empty()) {
    column.push_back(SizedBox{.height = 14.0});
    column.push_back(Column{.key = "agri-analysis-notes", .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                            .mainAxisSize = MainAxisSize::min, .children = std::move(notes)});
  }
  column.push_back(SizedBox{.height = 14.0});
  // Depends on the charts alone: the text also appears beneath tiles and notes. The compact form
  // leaves this place blank.
  if (charts->empty() && !props().compact) {
    column.push_back(Box{.padding = EdgeInsets::symmetric(0, 24),
                         .child = AgriEmpty{.key = "agri-analysis-empty", .icon = "insights", .text = kAnalysisNothingYet}});
  } else if (!charts->empty()) {
    column.push_back(analysisGrid("agri-analysis-charts", charts, inset, 12, &AgriAnalysisView::_chartsPerRow));
  }
  Node body = Box{.padding = EdgeInsets::only(inset, 8, inset, 24),
                  .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = std::move(column)}};
  // A shrunk body goes without its own Scroll because the page around it does the scrolling.
  if (shrink) return body;
  return Scroll{.key = "agri-analysis-scroll", .child = std::move(body)};
}

Node AgriAnalysisView::build(BuildContext&) {
  const AgriQuery query = _query();
  const auto& loaded = watch(agriAnalysisProvider(query));
  const json* answer = loaded.valueOrNull();
  if (props().compact) {
    // An error hides the compact form even when an earlier answer is still held.
    if (!answer || loaded.hasError()) return SizedBox{.key = "agri-analysis-none"};
    return Box{.key = "agri-analysis", .child = _content(*answer, true)};
  }

  Nodes chips;
  for (const AgriRange range : agriRanges()) {
    // Choosing a period only stores it inside setState; the rebuild that follows makes the new
    // query and loads its answer.
    chips.push_back(Chip{.key = "agri-range-" + agriRangeLabel(range),
                         .label = agriRangeLabel(range),
                         .selected = range == range_,
                         .onPressed = [this, range] { setState([this, range] { range_ = range; }); }});
  }
  Nodes column{Box{.padding = EdgeInsets::symmetric(props().inset, 8),
                   .height = 48.0,
                   .child = SidewaysScroll{
                                   .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(chips)}}}};
  // The bar shows only while an answer already on screen is being refreshed. The empty box in the
  // other branch has the same height of 2, so the content does not jump.
  if (loaded.isLoading() && answer) {
    column.push_back(LinearProgress{.key = "agri-analysis-refreshing", .height = 2});
  } else {
    column.push_back(SizedBox{.height = 2.0});
  }
  Node rest;
  // An error takes precedence over an older answer. The spinner is left for the case with neither
  // an answer nor an error.
  if (answer && !loaded.hasError()) {
    rest = _content(*answer, false);
  } else if (loaded.hasError()) {
    // The retry captures the query by value, so it invalidates the one that failed.
    rest = AgriError{.key = "agri-analysis-failed", .message = loadFailureText("the analysis", loaded.error()),
                     .retry = [this, query] { invalidate(agriAnalysisProvider(query)); }};
  } else {
    rest = Center{.child = CircularProgress{.key = "agri-analysis-loading"}};
  }
  column.push_back(Expanded{.child = std::move(rest)});
  return Column{.key = "agri-analysis", .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)};
}
