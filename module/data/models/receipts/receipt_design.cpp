/*
 * Turns a receipt template's JSON into the ReceiptOptions a receipt is printed with.
 * mergeReceiptTemplateSettings stacks the built-in settings, the template's defaults and its own
 * settings into one object, a form ReceiptDesign can hold as its settings. Its accessors check the
 * kind of each value when it is read and put a fallback in place of an unusable one, and applyTo
 * runs them over tables that pair a JSON key with an option member.
 */
#include "data/models/receipts/receipt_design.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

namespace {

using ojson = nlohmann::ordered_json;

// Parsed once, on the first call, and then shared by reference. "columns" has to stay an object in
// this text, because map() and column() dereference it without a null check.
const ojson& builtIn() {
  static const ojson value = ojson::parse(R"({
    "paper": "thermal80", "font": "helvetica", "logo_position": "left", "title": "Receipt",
    "header_note": "", "footer_note": "Thank you for shopping with us!", "accent_color": "#0E9F6E",
    "font_scale": 1.0, "terms": "", "show_terms": true, "show_logo": true, "show_business_name": true,
    "show_tagline": false, "show_address": true, "show_phone": true, "show_email": false,
    "show_website": false, "show_tax_id": true, "show_registration": false, "show_customer_details": true,
    "show_notes": true, "show_tax_breakdown": true, "show_cashier": true, "show_payment_details": true,
    "show_barcode": true, "show_qr_code": false,
    "columns": {"sku": false, "quantity": true, "unit_price": true, "discount": false, "tax": false,
                "line_total": true},
    "copies": 1, "auto_print": true, "prompt_email": false
  })");
  return value;
}

// The pointer leads into `object`, so it lasts only as long as that object does. A key stored with
// null still gives a pointer; nullptr means that the key is absent or `object` is no object.
const ojson* member(const ojson& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(std::string(key));
  return found == object.end() ? nullptr : &*found;
}

// Only real JSON booleans count: a setting of 1 or "true" is passed over and the fallback decides.
bool booleanOr(const ojson* value, const ojson* fallback) {
  if (value != nullptr && value->is_boolean()) return value->get<bool>();
  if (fallback != nullptr && fallback->is_boolean()) return fallback->get<bool>();
  return false;
}

// Replaces whole values key by key, without merging nested objects, and a null in the source
// overwrites too. Writing each value out and parsing it again turns it into the ordered JSON type.
void layOver(ojson& target, const nlohmann::json& source) {
  if (!source.is_object()) return;
  for (auto it = source.begin(); it != source.end(); ++it) target[it.key()] = ojson::parse(it.value().dump());
}

}  // namespace

const ReceiptDesign& ReceiptDesign::defaults() {
  static const ReceiptDesign design{builtIn(), false};
  return design;
}

bool ReceiptDesign::flag(std::string_view key) const { return booleanOr(member(settings, key), member(builtIn(), key)); }

std::optional<std::string> ReceiptDesign::text(std::string_view key) const {
  const ojson* value = member(settings, key);
  // The built-in value steps in only for an absent key. A "footer_note" set to null therefore
  // gives no footer, not the built-in thank-you line.
  if (value == nullptr) value = member(builtIn(), key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  std::optional<std::string> text = value->is_string() ? value->get<std::string>() : json_value::text(nlohmann::json::parse(value->dump()));
  if (!text) text = value->dump();
  return presentText(text);
}

// Does not consult the built-in settings: the 1.0 here repeats their "font_scale" and has to be
// changed along with it. The result is not limited to a range.
double ReceiptDesign::number() const {
  const ojson* value = member(settings, "font_scale");
  if (value == nullptr) return 1.0;
  if (value->is_number()) return value->get<double>();
  auto parsed = json_value::number(nlohmann::json(value->is_string() ? value->get<std::string>() : value->dump()));
  return parsed.value_or(1.0);
}

ojson ReceiptDesign::map() const {
  const ojson* columns = member(settings, "columns");
  if (columns != nullptr && columns->is_object()) return *columns;
  return *member(builtIn(), "columns");
}

bool ReceiptDesign::column(std::string_view key) const {
  // The copy needs a name, since member() returns a pointer into it that must still be valid when
  // booleanOr reads it.
  const ojson columns = map();
  // The fallback works per column: with "columns" as {"sku": true}, "sku" reads true while
  // "quantity" still takes its built-in true.
  return booleanOr(member(columns, key), member(*member(builtIn(), "columns"), key));
}

int ReceiptDesign::copies() const {
  const ojson* value = member(settings, "copies");
  long long copies = 1;
  if (value != nullptr && value->is_number()) {
    const double number = value->get<double>();
    // Clamping comes before the cast, because converting a double outside the range of long long
    // is undefined. So 2.9 gives 2, and 1e300 becomes 1e9 here and 5 at the return.
    copies = std::isfinite(number) ? static_cast<long long>(std::trunc(std::clamp(number, -1e9, 1e9))) : 1;
  } else if (value != nullptr && value->is_string()) {
    copies = json_value::integer(nlohmann::json(trimText(value->get<std::string>()))).value_or(1);
  }
  return static_cast<int>(std::clamp<long long>(copies, 1, 5));
}

int ReceiptDesign::paperWidthMm() const {
  const ojson* paper = member(settings, "paper");
  // The match is exact, without trimming or case folding, so "Thermal58" gives 80.
  return paper != nullptr && paper->is_string() && paper->get<std::string>() == "thermal58" ? 58 : 80;
}

namespace {

// The options the design's settings give, by their keys.
constexpr std::pair<const char*, std::optional<std::string> ReceiptOptions::*> kTextOptions[] = {
    {"title", &ReceiptOptions::title},
    {"header_note", &ReceiptOptions::headerNote},
    {"footer_note", &ReceiptOptions::footerNote},
    {"terms", &ReceiptOptions::terms},
    {"watermark", &ReceiptOptions::watermark},
    {"accent_color", &ReceiptOptions::accentColor},
    {"font", &ReceiptOptions::fontFamily},
    {"logo_position", &ReceiptOptions::logoPosition},
};
// A key listed here but missing from both the settings and the built-in JSON reads as false, so a
// switch that should start on needs an entry in builtIn() as well.
constexpr std::pair<const char*, bool ReceiptOptions::*> kFlagOptions[] = {
    {"show_logo", &ReceiptOptions::showLogo},
    {"show_business_name", &ReceiptOptions::showBusinessName},
    {"show_tagline", &ReceiptOptions::showTagline},
    {"show_address", &ReceiptOptions::showAddress},
    {"show_phone", &ReceiptOptions::showPhone},
    {"show_email", &ReceiptOptions::showEmail},
    {"show_website", &ReceiptOptions::showWebsite},
    {"show_tax_id", &ReceiptOptions::showTaxId},
    {"show_registration", &ReceiptOptions::showRegistration},
    {"show_customer_details", &ReceiptOptions::showCustomerDetails},
    {"show_notes", &ReceiptOptions::showNotes},
    {"show_tax_breakdown", &ReceiptOptions::showTaxBreakdown},
    {"show_cashier", &ReceiptOptions::showCashier},
    {"show_payment_details", &ReceiptOptions::showPaymentDetails},
    {"show_terms", &ReceiptOptions::showTerms},
    {"show_barcode", &ReceiptOptions::showBarcode},
    {"show_qr_code", &ReceiptOptions::showQrCode},
};
// The shown columns, by their keys under "columns".
constexpr std::pair<const char*, bool ReceiptOptions::*> kColumnOptions[] = {
    {"sku", &ReceiptOptions::showSkuColumn},
    {"quantity", &ReceiptOptions::showQuantityColumn},
    {"unit_price", &ReceiptOptions::showUnitPriceColumn},
    {"discount", &ReceiptOptions::showDiscountColumn},
    {"tax", &ReceiptOptions::showTaxColumn},
    {"line_total", &ReceiptOptions::showLineTotalColumn},
};

}  // namespace

// Overwrites each option named in the tables, whatever it held before; a text the design lacks
// becomes empty. "watermark" has no built-in value, so it stays empty unless the settings carry
// one.
void ReceiptDesign::applyTo(ReceiptOptions& options) const {
  for (const auto& [key, member] : kTextOptions) options.*member = text(key);
  options.fontScale = number();
  for (const auto& [key, member] : kFlagOptions) options.*member = flag(key);
  for (const auto& [key, member] : kColumnOptions) options.*member = column(key);
  options.copies = copies();
}

bool isReceiptTemplateType(std::string_view docType) {
  std::string type = lowerText(trimText(docType));
  // Hyphens become underscores after trimming and lower-casing, so " POS-Receipt " matches
  // "pos_receipt".
  std::replace(type.begin(), type.end(), '-', '_');
  return type == "receipt" || type == "sales_receipt" || type == "pos_receipt" || type == "till_receipt";
}

ojson mergeReceiptTemplateSettings(const nlohmann::json& defaults, const nlohmann::json& settings) {
  ojson merged = builtIn();
  layOver(merged, defaults);
  layOver(merged, settings);
  // Columns are layered apart because layOver swaps whole values: settings with {"columns":
  // {"tax": true}} would otherwise lose "quantity" and the other columns.
  ojson columns = *member(builtIn(), "columns");
  for (const nlohmann::json* source : {&defaults, &settings}) {
    // contains() has to come first, as operator[] on a const JSON object requires the key to
    // exist. A "columns" that is no object is ignored by layOver.
    if (source->is_object() && source->contains("columns")) layOver(columns, (*source)["columns"]);
  }
  // Must follow both layOver calls on `merged`, which may have put a partial or non-object
  // "columns" there.
  merged["columns"] = columns;
  return merged;
}
