#pragma once
// One supplier quotation as a scrolling body: its number, status, origin and revision, a notice while a
// revision is pending, a warning once it is past its validity, its dates and terms, one card per line, the
// totals and the notes. The business and the supplier (in the portal) read the same body; the supplier
// sees its own wording and neither the "Supplier" row nor the business's internal notes. Amounts are in
// the business's money format; a quotation in another currency shows its code beside every amount.

#include <string>

#include "core/utils/date_time.hpp"
#include "data/models/purchases/procurement.hpp"
#include "ui/view.hpp"

struct QuotationBody {
  ui::Key key = {};
  SupplierQuotation quotation;
  // True when the business reads it; false in the supplier portal.
  bool business = true;
  ui::Node build(ui::BuildContext& context) const;
};

// Whether an open quotation is past its validity: its valid-until day lies before the start of `today`.
bool quotationPastValidity(const SupplierQuotation& quotation, Date today);
// "Sent by the supplier in the portal" or "Recorded by the business", with " · revision <n>" after the first.
std::string quotationOriginText(const SupplierQuotation& quotation);
// A line's detail: "<qty> × <unit price>", "− <discount>" when there is one, "Code <sku>" when there is one.
std::string quotationLineDetail(const SupplierQuotationLine& line, const std::string& currency);
// An amount in the business's money format, with the quotation's currency code after it when that differs.
std::string quotationMoney(double amount, const std::string& currency);
