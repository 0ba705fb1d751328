/*
 * Supplies the construction pages with navigation entries, route strings, status colours, number
 * texts and a progress bar. Number texts pass through two stages: the helpers here build a plain
 * text with a point, then the shared number utilities put it in the business's form. Apart from
 * the navigation list, which is built once, nothing here keeps state between calls.
 */
#include "screens/verticals/construction/construction_shared.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/utils/money.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/typed_number.hpp"

const std::vector<ModuleNavItem>& constructionNavItems() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The order matters: positions 0, 1 and 2 match the tab numbers of ConstructionScreen.
  static const std::vector<ModuleNavItem> items{
      {.label = "Dashboard", .route = "/verticals/construction/dashboard", .icon = "dashboard"},
      {.label = "Projects", .route = "/verticals/construction/projects", .icon = "foundation"},
      {.label = "Billing", .route = "/verticals/construction/certificates", .icon = "request_quote"}};
  return items;
}

std::string siteProjectRoute(std::int64_t projectId) { return "/verticals/construction/projects/" + std::to_string(projectId); }

std::string siteCertificateRoute(std::int64_t certificateId) {
  return "/verticals/construction/certificates/" + std::to_string(certificateId);
}

std::string siteWageSheetRoute(std::int64_t wageSheetId) {
  return "/verticals/construction/wage-sheets/" + std::to_string(wageSheetId);
}

ui::Color projectStatusColor(std::string_view status) {
  if (status == "tender") return tones::kBlue;
  if (status == "active") return tones::kPrimaryBlue;
  if (status == "on_hold") return tones::kAmber;
  if (status == "completed") return tones::kGreen;
  return tones::kSlate;
}

namespace {

// NaN and infinity are not whole. The limit stays below 2^53, up to which a double holds each
// integer exactly.
bool siteIsWhole(double value) { return std::isfinite(value) && value == std::round(value) && std::abs(value) < 1e15; }

std::string siteFixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // "-0.00" becomes "0.00", while "-0.01" keeps its sign because of the 1.
  std::string out = text;
  // -0.0 and values that round to it read without a sign.
  if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

}  // namespace

std::string percentText(std::optional<double> value) {
  if (!value) return "-";
  // Decimals are chosen before rounding, so 12 reads "12%" but 12.04 reads "12.0%".
  const int decimals = siteIsWhole(*value) ? 0 : 1;
  // A value that rounds to zero reads without a sign.
  const double shown = roundHalfAwayFromZero(*value, decimals) == 0 ? 0.0 : *value;
  return PriceFormatter::formatWithoutSymbol(shown, decimals) + "%";
}

namespace {

// A quantity with "." as its point and no grouping: whole without decimals, else at most three.
std::string siteQtyPlain(double value) {
  // Returning here keeps the zeros of a number such as 120 away from the trimming below.
  if (siteIsWhole(value)) return siteFixed(value, 0);
  std::string out = siteFixed(value, 3);
  // Trimming stops at the point at the latest: 2.0004 goes from "2.000" to "2." to "2", and 2.5
  // ends as "2.5".
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

}  // namespace

std::string qtyText(double value) { return formatShownNumber(value, 3); }

std::optional<double> parseNumber(std::string_view text) { return readTypedNumber(text); }

std::string twoDecimalsText(double value) { return siteFixed(value, 2); }

std::string qtyEntryText(double value) { return inTypedForm(siteQtyPlain(value)); }

std::string twoDecimalsEntryText(double value) { return inTypedForm(twoDecimalsText(value)); }

ui::InputFilter siteWordCapitals() {
  return [](const std::string&, const std::string& proposed) {
    std::string out = proposed;
    bool start = true;
    for (char& c : out) {
      // Bytes outside a to z pass unchanged, so the text keeps its length and accented letters
      // stay intact. "o'brien-smith" becomes "O'Brien-Smith".
      if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      start = c == ' ' || c == '-' || c == '\'';
    }
    return out;
  };
}

// The finite test comes first because clamp would let NaN through to the width.
double ProgressStrip::fillFraction() const { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

// Tests the unclamped value: 1.2 fills the whole bar and turns it red, while exactly 1 keeps its
// colour.
ui::Color ProgressStrip::fillColor() const { return value > 1 ? tones::kRed : color; }

ui::Node ProgressStrip::build(ui::BuildContext& context) const {
  const ui::Color track = context.theme().isDark() ? ui::Color::rgb(0x1E293B) : ui::Color::rgb(0xE2E8F0);
  const double fraction = fillFraction();
  const ui::Color fill = fillColor();
  const double barHeight = height;
  // The width is known only at layout, so the builder captures copies and does not rely on this
  // strip still existing.
  return ui::LayoutBuilder{.builder = [track, fraction, fill, barHeight](ui::BuildContext&, const ui::Constraints& constraints) -> ui::Node {
    // An unbounded width counts as 0, which keeps an infinite width out of the fill. With 200
    // available and a fraction of 0.25, the fill is 50 wide.
    const double width = std::isfinite(constraints.maxWidth) ? constraints.maxWidth : 0;
    ui::Nodes layers;
    if (fraction > 0) {
      layers.push_back(ui::Box{.width = width * fraction, .height = barHeight, .color = fill, .radius = ui::BorderRadius::all(barHeight)});
    }
    return ui::Box{.height = barHeight,
                   .alignment = ui::alignment::centerLeft,
                   .color = track,
                   .radius = ui::BorderRadius::all(barHeight),
                   .clip = true,
                   .child = layers.empty() ? ui::Node{} : std::move(layers.front())};
  }};
}
