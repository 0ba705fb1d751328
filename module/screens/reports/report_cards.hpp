#pragma once
// The cards of the two report shapes that are documents rather than tables: one expandable card per order
// of an order-detail report (its item lines, status badge and payment facts), and one per purchase order or
// goods receipt of a purchase document report. Collapsed, a card sums the document up; opened, it lists
// its lines. The cards read their row or group and change nothing; an order card's open state lives in
// the screen's `_ReportCardOpenState`, so a card the user opened is open again when its page comes back.
//
//   _OrderReportCard{.row = row, .openState = openState}
//   _PurchaseReportCard{.document = document, .group = group, .receipt = true}

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "screens/shared/report_values.hpp"
#include "ui/ui.hpp"

namespace reports {

// The keys of the order cards that are open.
using _ReportCardOpenState = std::set<std::string>;

// ---- What the cards write (pure)

// "order-" and the row's "order_id" text, else its order number text ("Order" without one).
std::string _orderCardKey(const ordered_json& row);
// "<items> items · Qty <quantity>", then " · " and the names of the first two item lines.
std::string _orderCountsLine(const ordered_json& row);
// Customer, "Cashier: ", "Session: ", "Register: " joined by " · "; none when all are blank.
std::optional<std::string> _orderPeopleLine(const ordered_json& row);
// ("Payment", method), ("Order discount", ...), ("Order tax", ...), ("Paid", ...); empty when the row has no
// method, no "order_discount" and no "order_tax".
std::vector<std::pair<std::string, std::string>> _orderPaymentFacts(const ordered_json& row);
// The line type, "SKU ..." and the quantity with its unit, joined by " · "; none without parts.
std::optional<std::string> _orderItemDetailLine(const ordered_json& line);
// "Discount <money> · Tax <money>" when the discount or the tax is not zero.
std::optional<std::string> _orderItemAdjustmentsLine(const ordered_json& line);

// The group's detail values, "<n> lines" and its total, joined by " · ".
std::string _purchaseCardLine(const _PurchaseReportGroup& group, bool receipt);
// The row's product (receipt) or item (order), "Unnamed item" when blank.
std::string _purchaseLineTitle(const ordered_json& row, bool receipt);
// The quantity with its unit, the unit cost, the total with tax, then the line notes, joined by " · ".
std::string _purchaseLineSubtitle(const ordered_json& row, bool receipt);

// ---- Views

// The status text on a neutral pill.
struct _OrderStatusBadge {
  ui::Key key = {};
  std::string status = {};
  ui::Node build(ui::BuildContext& context) const;
};

// "Label: value", the label bold.
struct _OrderMetaValue {
  ui::Key key = {};
  std::string label = {};
  std::string value = {};
  ui::Node build(ui::BuildContext& context) const;
};

// One item line of an order: its facts at the left, its amounts at the right, a divider unless last.
struct _OrderItemReportRow {
  ui::Key key = {};
  ordered_json line = {};
  bool isLast = false;
  ui::Node build(ui::BuildContext& context) const;
};

struct _OrderReportCard {
  ui::Key key = {};  // none: `_orderCardKey` of the row
  ordered_json row = {};
  std::shared_ptr<_ReportCardOpenState> openState = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _PurchaseReportCard {
  ui::Key key = {};  // none: the group's number
  std::shared_ptr<const ReportDocument> document = {};  // keeps the group's rows alive
  _PurchaseReportGroup group = {};
  bool receipt = false;
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace reports
