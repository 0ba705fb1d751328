/*
 * Builds the sales report of one point-of-sale session and lays it out as a PDF. Figures come from
 * two places: a loosely shaped JSON report, searched under several alternative key names, and the
 * POSSession, which fills in where the report has no usable figure. channelBreakdown and
 * orderBreakdowns reduce the JSON and the orders to plain lists; sections and breakdownTables turn
 * those into formatted text rows; buildPdf draws them. buildPdf takes both breakdowns ready-made,
 * so they have to be computed beforehand.
 */
#include "data/services/printing/z_report.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "core/utils/cash_count.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "docs/pdf_document.hpp"

namespace zreport {

namespace {

using ojson = nlohmann::ordered_json;

// Looks at all keys of this object before going into nested ones, so an outer match beats a deeper
// one: {"a":{"cash":5},"cash":7} gives 7 for cash. Matching follows the order of the document, not
// that of wanted, and a match that can't be read as a number is passed over. Arrays aren't
// entered. wanted must already be lowercase, as reportNumber makes it.
std::optional<double> searchNumber(const ojson& value, const std::vector<std::string>& wanted) {
  if (!value.is_object()) return std::nullopt;
  for (const auto& [key, entry] : value.items()) {
    if (std::find(wanted.begin(), wanted.end(), lowerText(key)) == wanted.end()) continue;
    if (auto number = toReportDouble(entry)) return number;
  }
  for (const auto& [key, entry] : value.items()) {
    if (auto number = searchNumber(entry, wanted)) return number;
  }
  return std::nullopt;
}

// The first present key's value as a number or parsed text.
std::optional<double> firstAmount(const ojson& object, std::initializer_list<const char*> keys) {
  // A null counts as missing and the next key is tried, but the first other value settles the
  // result, even if it can't be read as a number.
  for (const char* key : keys) {
    const auto found = object.find(key);
    if (found != object.end() && !found->is_null()) return toReportDouble(*found);
  }
  return std::nullopt;
}

std::optional<std::string> firstName(const ojson& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) continue;
    return found->is_string() ? found->get<std::string>() : found->dump();
  }
  return std::nullopt;
}

// Finds the channel data at the top level first, then one level down in each nested object. Within
// an object the order of kOrder decides, not the document: with both order_sources and
// channel_breakdown present, channel_breakdown is used. The pointer refers into report, so it is
// valid only while report lives unchanged; null means that no key was found.
const ojson* channelSource(const ojson& report) {
  static constexpr const char* kOrder[] = {"sales_by_channel",   "channel_breakdown", "sales_channels",
                                           "vertical_breakdown", "sales_by_vertical", "order_sources"};
  const auto firstIn = [](const ojson& object) -> const ojson* {
    for (const char* key : kOrder) {
      const auto found = object.find(key);
      if (found != object.end()) return &*found;
    }
    return nullptr;
  };
  if (!report.is_object()) return nullptr;
  if (const ojson* source = firstIn(report)) return source;
  for (const auto& [key, entry] : report.items()) {
    if (!entry.is_object()) continue;
    if (const ojson* source = firstIn(entry)) return source;
  }
  return nullptr;
}

// A repeated name overwrites the earlier amount but keeps its place, so pos 10, web 5, pos 12 ends
// as pos 12, web 5; amounts aren't added.
void putChannel(ChannelBreakdown& channels, const std::string& name, double amount) {
  for (auto& entry : channels) {
    if (entry.first == name) {
      entry.second = amount;
      return;
    }
  }
  channels.emplace_back(name, amount);
}

std::string wholeNumber(double value) { return std::to_string(static_cast<long long>(std::llround(value))); }

std::string money(double amount) { return PriceFormatter::format(amount); }

}  // namespace

// Accepts JSON numbers, and strings that are one number from start to end once trimmed: " 12.5 "
// gives 12.5, while "12.5 kg", null and true give nothing. Text that overflows, such as "1e999",
// is turned away by the finite test.
std::optional<double> toReportDouble(const ojson& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean() || value.is_object() || value.is_array()) return std::nullopt;
  const std::string text = value.is_string() ? value.get<std::string>() : std::string();
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  const double parsed = std::strtod(trimmed.c_str(), &end);
  if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(parsed)) return std::nullopt;
  return parsed;
}

std::optional<double> reportNumber(const ojson& report, const std::vector<std::string>& keys) {
  std::vector<std::string> wanted;
  for (const auto& key : keys) wanted.push_back(lowerText(key));
  return searchNumber(report, wanted);
}

// Reads two shapes into one list, in source order. An object maps names to amounts or to objects
// holding one, as in {"pos":12,"web":{"total":"30"}}; an array holds objects with a name and an
// amount, as in [{"channel":"pos","amount":12}]. An entry without a usable amount is left out, and
// a report with no channel data gives an empty list.
ChannelBreakdown channelBreakdown(const ojson& report) {
  ChannelBreakdown channels;
  const ojson* source = channelSource(report);
  if (!source) return channels;
  if (source->is_object()) {
    for (const auto& [name, entry] : source->items()) {
      std::optional<double> amount = toReportDouble(entry);
      if (!amount && entry.is_object()) amount = firstAmount(entry, {"total", "amount", "sales"});
      if (amount) putChannel(channels, name, *amount);
    }
  } else if (source->is_array()) {
    for (const auto& element : *source) {
      if (!element.is_object()) continue;
      const auto name = firstName(element, {"channel", "vertical", "source", "name", "label"});
      const auto amount = firstAmount(element, {"total", "amount", "sales", "value"});
      if (name && amount) putChannel(channels, *name, *amount);
    }
  }
  return channels;
}

// Splits at underscores and spaces, drops empty words and capitalises the rest: "MOBILE__money"
// becomes "Mobile Money".
std::string displayChannel(const std::string& name) {
  std::string spaced = name;
  for (char& c : spaced) {
    if (c == '_') c = ' ';
  }
  std::string out;
  std::size_t at = 0;
  while (at < spaced.size()) {
    const std::size_t next = spaced.find(' ', at);
    const std::string word = spaced.substr(at, next == std::string::npos ? std::string::npos : next - at);
    at = next == std::string::npos ? spaced.size() : next + 1;
    if (word.empty()) continue;
    if (!out.empty()) out += ' ';
    std::string lowered = lowerText(word);
    lowered[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(lowered[0])));
    out += lowered;
  }
  return out;
}

// An open session is measured up to now. Part minutes are dropped and a negative span counts as
// zero: 125 minutes and 40 seconds gives "2h 5m".
std::string duration(const POSSession& session, Timestamp now) {
  const Timestamp end = session.closedAt.value_or(now);
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(end - session.openedAt).count();
  const long long whole = minutes < 0 ? 0 : minutes;
  return std::to_string(whole / 60) + "h " + std::to_string(whole % 60) + "m";
}

// Judges the variance by the cents from varianceCents rather than by the raw double, so a
// remainder that comes to zero cents still counts as success. A surplus is a warning and a
// shortage is danger.
Tone varianceTone(double variance) {
  const std::int64_t cents = varianceCents(variance);
  if (cents >= 1) return Tone::warning;
  if (cents <= -1) return Tone::danger;
  return Tone::success;
}

// Figures built with the lambda try their report keys first and fall back to the session. The void
// and refund counts and the whole cash reconciliation read the session alone, so they don't change
// with the report. Each row is a label and a value, with an optional flag and tone.
std::vector<Section> sections(const ojson& report, const POSSession& session, const ChannelBreakdown& channels) {
  const auto figure = [&report](std::vector<std::string> keys, double fallback) {
    return reportNumber(report, keys).value_or(fallback);
  };
  std::vector<Section> out;
  out.push_back(Section{
      .title = "Sales Summary",
      .rows = {
          {"Total Transactions",
           wholeNumber(figure({"order_count", "transaction_count", "total_transactions"}, double(session.orderCount)))},
          {"Total Sales", money(figure({"total_sales", "gross_sales"}, session.totalSales)), true, Tone::success},
          {"Net Sales", money(figure({"net_sales"}, session.netSales)), true},
          {"Total Discounts", money(figure({"total_discounts", "discount_total"}, session.totalDiscounts)), false,
           Tone::warning},
          {"Total Tax", money(figure({"total_tax", "tax_total"}, session.totalTax))},
          {"Total Refunds", money(figure({"total_refunds", "refund_total"}, session.totalRefunds)), false,
           Tone::danger},
          {"Void Count", std::to_string(session.voidCount)},
          {"Refund Count", std::to_string(session.refundCount)},
      }});
  if (!channels.empty()) {
    Section section{.title = "Sales by Channel / Vertical", .rows = {}};
    for (const auto& [name, amount] : channels) {
      section.rows.push_back({displayChannel(name), money(amount), lowerText(name) == "pharmacy"});
    }
    out.push_back(std::move(section));
  }
  out.push_back(Section{
      .title = "Payment Breakdown",
      .rows = {
          {"Cash Sales", money(figure({"total_cash_sales", "cash"}, session.totalCashSales))},
          {"Card Sales", money(figure({"total_card_sales", "card"}, session.totalCardSales))},
          {"Mobile Money", money(figure({"total_mobile_money_sales", "mobile_money"}, session.totalMobileMoneySales))},
          {"Other", money(figure({"total_other_sales", "other"}, session.totalOtherSales))},
      }});
  Section cash{.title = "Cash Reconciliation",
               .rows = {{"Opening Float", PriceFormatter::format(session.openingCash)},
                        {"Cash Sales", PriceFormatter::format(session.totalCashSales)},
                        {"Expected Cash", PriceFormatter::format(session.expectedCash), true}}};
  if (session.closingCash) cash.rows.push_back({"Actual Cash", PriceFormatter::format(*session.closingCash), true});
  if (session.variance) {
    const double variance = *session.variance;
    cash.rows.push_back({"Variance", (variance >= 0 ? "+" : "") + PriceFormatter::format(variance), true,
                         varianceTone(variance)});
  }
  out.push_back(std::move(cash));
  return out;
}

// Tests the session's own marks as well as the order's status and payment status, since any one of
// them is enough to keep an order out of the sales tables.
bool countsInSales(const SessionOrder& order) {
  if (order.isVoid || order.isRefunded) return false;
  const OrderStatus status = order.order.status;
  return status != OrderStatus::cancelled && status != OrderStatus::refunded &&
         order.order.paymentStatus != PaymentStatus::refunded;
}

// Goes through the orders once and fills three groupings together. Products are grouped by name
// and SKU, so the same name under two SKUs gives two rows. Hours come from local time and get an
// entry only if an order was counted in them.
OrderBreakdowns orderBreakdowns(const std::vector<SessionOrder>& orders) {
  OrderBreakdowns out;
  std::map<std::pair<std::string, std::string>, ProductSales> products;
  std::map<int, HourSales> hours;
  // Keyed by the rate in hundredths of a percent; exempt lines under a key above every rate.
  constexpr std::int64_t kExempt = std::numeric_limits<std::int64_t>::max();
  std::map<std::int64_t, TaxRateSales> rates;
  for (const SessionOrder& counted : orders) {
    if (!countsInSales(counted)) continue;
    const Order& order = counted.order;
    const int hour = localTimeOfDay(order.createdAt).hour;
    HourSales& slot = hours[hour];
    slot.hour = hour;
    ++slot.orders;
    slot.amount += counted.orderTotal;
    const bool totalsHoldTax = !order.lineTotalsExcludeTax();
    for (const OrderItem& line : order.items) {
      ProductSales& product = products[{line.productName, line.productSku}];
      product.name = line.productName;
      product.quantity += line.quantity;
      product.amount += line.totalPrice;

      // A stated taxable amount wins; otherwise the line's tax is taken out of its total if totals
      // hold tax. A line of 116 with tax 16 has a base of 100 when they do and 116 when they
      // don't.
      const double base = line.taxableAmount.value_or(totalsHoldTax ? line.totalPrice - line.tax.value_or(0) : line.totalPrice);
      const bool exempt = !line.isTaxable;
      const double rate = exempt ? 0 : line.taxRate.value_or(0);
      const double tax = exempt ? 0 : line.tax.value_or(base * rate / 100);
      // Rounding to an integer gives equal rates one key: 16.5 becomes 1650. A taxable line at
      // rate 0 goes under key 0 and so stays apart from exempt lines.
      const std::int64_t key = exempt ? kExempt : std::llround(rate * 100);
      TaxRateSales& bucket = rates[key];
      if (bucket.label.empty()) bucket.label = exempt ? "Exempt" : formatShownNumber(rate, 2) + "%";
      bucket.base += base;
      bucket.tax += tax;
    }
  }
  for (auto& [key, product] : products) out.products.push_back(std::move(product));
  std::stable_sort(out.products.begin(), out.products.end(), [](const ProductSales& a, const ProductSales& b) {
    if (std::abs(a.amount - b.amount) >= 0.005) return a.amount > b.amount;
    return a.name < b.name;
  });
  // The maps are sorted by key, so hours come out ascending and rates from lowest to highest, with
  // Exempt last because of its maximal key.
  for (auto& [hour, slot] : hours) out.hours.push_back(slot);
  for (auto& [key, bucket] : rates) out.taxRates.push_back(std::move(bucket));
  return out;
}

// An empty list produces no table. Each table has three columns and rows of three cells, which
// buildPdf relies on when it reads indexes 0 to 2.
std::vector<Table> breakdownTables(const OrderBreakdowns& breakdowns) {
  const auto twoDigits = [](int value) { return (value < 10 ? "0" : "") + std::to_string(value); };
  std::vector<Table> out;
  if (!breakdowns.products.empty()) {
    Table table{.title = "Sales by Product", .columns = {"Product", "Quantity", "Amount"}, .rows = {}};
    for (const auto& product : breakdowns.products) {
      table.rows.push_back({product.name, formatShownNumber(product.quantity, 3), money(product.amount)});
    }
    out.push_back(std::move(table));
  }
  if (!breakdowns.hours.empty()) {
    Table table{.title = "Sales by Hour", .columns = {"Hour", "Orders", "Amount"}, .rows = {}};
    for (const auto& slot : breakdowns.hours) {
      // The remainder wraps the last slot: hour 23 reads "23:00 - 00:00".
      table.rows.push_back({twoDigits(slot.hour) + ":00 - " + twoDigits((slot.hour + 1) % 24) + ":00", std::to_string(slot.orders),
                            money(slot.amount)});
    }
    out.push_back(std::move(table));
  }
  if (!breakdowns.taxRates.empty()) {
    Table table{.title = "Sales by Tax Rate", .columns = {"Rate", "Base", "Tax"}, .rows = {}};
    for (const auto& bucket : breakdowns.taxRates) table.rows.push_back({bucket.label, money(bucket.base), money(bucket.tax)});
    out.push_back(std::move(table));
  }
  return out;
}

std::string fileName(const POSSession& session) { return "z-report-session-" + session.sessionNumber + ".pdf"; }

// now matters only for the duration of a session still open. The sections are drawn first and the
// breakdown tables after them.
std::string buildPdf(const ChannelBreakdown& channels, const ojson& report, const POSSession& session, Timestamp now,
                     const OrderBreakdowns& breakdowns) {
  constexpr double kMargin = 56.69;  // 2 cm
  docs::PdfDocument pdf({.format = docs::PageFormat::a4(docs::Orientation::portrait, docs::EdgeInsets::all(kMargin)),
                         .title = "Z-Report " + session.sessionNumber});
  pdf.add(docs::Text{.text = "Z-REPORT", .style = {.size = 24, .bold = true}});
  pdf.add(docs::Spacer{.height = 8});
  pdf.add(docs::Text{.text = "Session #" + session.sessionNumber + "  |  " + session.registerName});
  pdf.add(docs::Text{.text = "Cashier: " + session.openedByName});
  pdf.add(docs::Text{.text = "Opened: " + formatLocalLongDateTime(session.openedAt)});
  if (session.closedAt) pdf.add(docs::Text{.text = "Closed: " + formatLocalLongDateTime(*session.closedAt)});
  pdf.add(docs::Text{.text = "Duration: " + duration(session, now)});
  for (const Section& section : sections(report, session, channels)) {
    pdf.add(docs::Spacer{.height = 14});
    pdf.add(docs::Text{.text = section.title, .style = {.size = 13, .bold = true}});
    pdf.add(docs::Spacer{.height = 6});
    docs::Table table{.columns = {{"", docs::ColumnWidth::flex(2), docs::HAlign::left},
                                  {"", docs::ColumnWidth::flex(1), docs::HAlign::right}},
                      .rows = {},
                      .cellPadding = docs::EdgeInsets::symmetric(0, 5),
                      .lines = docs::TableLines{.width = 0.5, .color = docs::Color::rgb(0xE0E0E0), .vertical = false},
                      .showHeader = false,
                      .repeatHeader = false};
    // Only label and value are drawn; the flag and tone set by sections play no part in the PDF.
    for (const Row& row : section.rows) table.rows.push_back({row.label, row.value});
    pdf.add(std::move(table));
  }
  for (const Table& breakdown : breakdownTables(breakdowns)) {
    pdf.add(docs::Spacer{.height = 14});
    pdf.add(docs::Text{.text = breakdown.title, .style = {.size = 13, .bold = true}});
    pdf.add(docs::Spacer{.height = 6});
    // These tables have real column titles and ask for them to be repeated; the section tables
    // above have blank titles and hide the header.
    docs::Table table{.columns = {{breakdown.columns[0], docs::ColumnWidth::flex(2), docs::HAlign::left},
                                  {breakdown.columns[1], docs::ColumnWidth::flex(1), docs::HAlign::right},
                                  {breakdown.columns[2], docs::ColumnWidth::flex(1), docs::HAlign::right}},
                      .rows = {},
                      .cellPadding = docs::EdgeInsets::symmetric(0, 5),
                      .lines = docs::TableLines{.width = 0.5, .color = docs::Color::rgb(0xE0E0E0), .vertical = false},
                      .showHeader = true,
                      .repeatHeader = true};
    for (const auto& row : breakdown.rows) table.rows.push_back({row[0], row[1], row[2]});
    pdf.add(std::move(table));
  }
  return pdf.build();
}

}  // namespace zreport
