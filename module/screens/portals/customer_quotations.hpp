#pragma once
// The customer portal's quotations: one expandable card per quotation the business sent, with its lines,
// and the customer's answer to one waiting for it (accept with an optional reference, reject with a
// reason) or the link to the product selection of a product offer. Answers go through the quick form
// dialog; the list loads again after one. Statuses compare exactly: "Sent" is not "sent".

#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "state/async_value.hpp"
#include "ui/ui.hpp"

namespace customer_portal {

// The block under an answered or closed quotation: the icon drawn in the colour beside the lines.
struct InfoBanner {
  std::string icon;
  ui::Color color;
  std::vector<std::string> lines;
  bool operator==(const InfoBanner&) const = default;
};
// None for a status without an outcome (still being prepared).
std::optional<InfoBanner> quotationOutcome(const nlohmann::json& quotation, const std::string& status);

enum class QuotationAnswer {
  none,              // the outcome block
  acceptOrReject,    // waiting for the customer's answer
  chooseProducts,    // a product offer with a usable selection link
  offerUnavailable,  // a product offer whose link is no web address
};

// What a quotation's card shows.
struct QuotationTileView {
  std::string title;
  std::string subtitle;
  std::string status;
  std::optional<double> total;  // none for an offer waiting for the product choice
  bool showsLines = true;
  QuotationAnswer answer = QuotationAnswer::none;
  std::string offerLink;  // for chooseProducts
  std::optional<std::int64_t> id;
  bool operator==(const QuotationTileView&) const = default;
};
QuotationTileView quotationTileView(const nlohmann::json& quotation);

// One line of a quotation: "2.50 × MK 80.00" under its name, and its total.
struct QuotationLineView {
  std::string name;
  std::string detail;
  double total = 0;
  bool operator==(const QuotationLineView&) const = default;
};
QuotationLineView quotationLineView(const nlohmann::json& line);

// A quantity with no decimals when whole, else with exactly two ("2", "2.50").
std::string quantityText(double quantity);

// The section page over the quotation list; in customer mode the waiting ones can be answered.
ui::Node customerQuotationsPage(ui::BuildContext& context, const state::AsyncValue<std::vector<nlohmann::json>>& quotations,
                                bool customerMode);

}  // namespace customer_portal
