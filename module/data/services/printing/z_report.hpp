#pragma once
// The Z report of a cash session: its figures looked up in the server's report (any nesting, any letter
// case) with the session's own figure where the report has none, the sales by channel, and the A4
// document that is printed or saved.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/pos_session/pos_session.hpp"

namespace zreport {

// Channel name and amount, in the report's order.
using ChannelBreakdown = std::vector<std::pair<std::string, double>>;

// A number, or a text read as one; none else.
std::optional<double> toReportDouble(const nlohmann::ordered_json& value);
// The first readable value under one of the keys (any letter case): the report's own entries first, then
// each nested object in order. Lists are not searched.
std::optional<double> reportNumber(const nlohmann::ordered_json& report, const std::vector<std::string>& keys);
ChannelBreakdown channelBreakdown(const nlohmann::ordered_json& report);
// "online_store" → "Online Store".
std::string displayChannel(const std::string& name);
// "2h 5m": whole hours and minutes from the opening to the closing time (or `now` while open).
std::string duration(const POSSession& session, Timestamp now);

enum class Tone { plain, success, warning, danger };

struct Row {
  std::string label;
  std::string value;
  bool bold = false;
  Tone tone = Tone::plain;
};

struct Section {
  std::string title;
  std::vector<Row> rows;
};

// The variance's tone: success below one cent either way, warning from +0.01, danger from -0.01.
Tone varianceTone(double variance);

// The sections in order (sales summary; sales by channel when there are channels; payment breakdown;
// cash reconciliation). Every amount is exact, in the full money form, on the screen as in the document.
std::vector<Section> sections(const nlohmann::ordered_json& report, const POSSession& session, const ChannelBreakdown& channels);

// "z-report-session-" + session number + ".pdf".
std::string fileName(const POSSession& session);
// The A4 document (2 cm margins) whose content flows over as many pages as it needs.
std::string buildPdf(const ChannelBreakdown& channels, const nlohmann::ordered_json& report, const POSSession& session,
                     Timestamp now);

}  // namespace zreport
