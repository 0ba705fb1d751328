#pragma once
// One analysis the server works out for the farm records, drawn for a period the user picks: figure
// tiles, short notes and charts, each value written by the format the answer names. The full form (a
// workspace's or record's "Analysis" tab) has the period chips and its own scrolling; the compact form
// (the dashboard) keeps "3 months", shows nothing until an answer is there and scrolls with its page.
//
//   view<AgriAnalysisView>(AgriAnalysisViewProps{.name = "crops", .inset = 24})
//   view<AgriAnalysisView>(AgriAnalysisViewProps{.name = "overview", .compact = true})

#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/agribusiness/agri_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The title of the tab that shows a workspace's or a record's analysis.
inline constexpr const char* kAgriAnalysisTab = "Analysis";

struct AgriAnalysisViewProps {
  // The last segment of the analysis path.
  std::string name = {};
  // Extra query parameters; the period's parameters go over them.
  nlohmann::json extra = nlohmann::json::object();
  double inset = 0;
  bool compact = false;
};

class AgriAnalysisView final : public ui::ConsumerStatefulViewOf<AgriAnalysisViewProps> {
 public:
  // The name, and the extra parameters with the period's laid over them.
  static AgriQuery _queryOf(const std::string& name, const nlohmann::json& extra, AgriRange range);
  AgriQuery _query() const { return _queryOf(props().name, props().extra, range_); }
  AgriRange range() const { return range_; }

  // ---- the pieces of the body (public for the tests) ----
  // The object elements of a list, in order; none for anything that is no list.
  static std::vector<nlohmann::json> _maps(const nlohmann::json& list);
  // A period chart with series, any other with items.
  static bool _hasData(const nlohmann::json& chart);
  // "-" for no value; money, a percentage, or a plain quantity (empty when it holds no number).
  static std::string _shown(const nlohmann::json& value, const std::string& format);
  // A chart value read as a number, commas aside; 0 when it holds none.
  static double _chartNumber(const nlohmann::json& value);
  // Tiles in a row: 6 from 1000 wide, 3 from 620, else 2; charts: 2 from 860, else 1.
  static int _tilesPerRow(double width);
  static int _chartsPerRow(double width);
  // The width of one of `perRow` pieces `gap` apart in `width` less the inset on both sides.
  static double _pieceWidth(double width, double inset, int perRow, double gap);

  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node _content(const nlohmann::json& answer, bool shrink);
  AgriRange range_ = AgriRange::quarter;
};

// The mark of a tone: its icon and colour ("good", "warning", "bad"); none for any other tone.
struct AgriToneMark {
  std::string icon = {};
  ui::Color color = {};
};
std::optional<AgriToneMark> agriToneMark(const std::string& tone);
