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
#include "data/models/pos_session/session_order.hpp"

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

// ---- the session's orders by product, by hour and by tax rate ----

struct ProductSales {
  std::string name;
  double quantity = 0;
  double amount = 0;  // the lines' totals
};
struct HourSales {
  int hour = 0;  // local hour of the order, 0 to 23
  int orders = 0;
  double amount = 0;  // the orders' totals
};
struct TaxRateSales {
  std::string label;  // "16.5%", "Exempt"
  double base = 0;
  double tax = 0;
};
struct OrderBreakdowns {
  std::vector<ProductSales> products;  // by amount, largest first (then by name)
  std::vector<HourSales> hours;        // by hour
  std::vector<TaxRateSales> taxRates;  // by rate, "Exempt" last
  bool empty() const { return products.empty() && hours.empty() && taxRates.empty(); }
};

// Whether an order counts in the session's sales: not voided, cancelled or refunded (the rule of the
// session's own sales summary).
bool countsInSales(const SessionOrder& order);
// The counted orders taken apart. A line's base is its taxable amount when the order gives one, else its
// total (less its tax where the line totals hold their tax); its tax is the line's tax, else the base at
// its rate. Lines of the same product (by name and code) add up.
OrderBreakdowns orderBreakdowns(const std::vector<SessionOrder>& orders);

// A titled table with a header row; the first cell of a row is its label.
struct Table {
  std::string title;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};
// "Sales by Product", "Sales by Hour" and "Sales by Tax Rate", each only when it has rows; amounts in the
// full money form.
std::vector<Table> breakdownTables(const OrderBreakdowns& breakdowns);

// "z-report-session-" + session number + ".pdf".
std::string fileName(const POSSession& session);
// The A4 document (2 cm margins) whose content flows over as many pages as it needs; the order tables
// follow the sections.
std::string buildPdf(const ChannelBreakdown& channels, const nlohmann::ordered_json& report, const POSSession& session,
                     Timestamp now, const OrderBreakdowns& breakdowns = {});

}  // namespace zreport
