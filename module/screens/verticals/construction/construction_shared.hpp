#pragma once
// What every construction page shares: the three main pages' navigation, the routes of a project, a
// certificate and a wage sheet page, the thin progress strip, the project status colours and the small
// texts of percentages, quantities and typed numbers.
//
//   ModulePageScaffold{.selectedIndex = 1, .navItems = constructionNavItems(), ...}
//   ProgressStrip{.value = progress / 100, .color = tones::kPrimaryBlue, .height = 6}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/whole_numbers.hpp"
#include "core/widgets/tones.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/ui.hpp"

// Dashboard, Projects, Billing; none asks for a permission.
const std::vector<ModuleNavItem>& constructionNavItems();

// "/verticals/construction/projects/<id>", ".../certificates/<id>", ".../wage-sheets/<id>".
std::string siteProjectRoute(std::int64_t projectId);
std::string siteCertificateRoute(std::int64_t certificateId);
std::string siteWageSheetRoute(std::int64_t wageSheetId);

// The colour of a project's status: tender, active, on hold, completed; slate for any other.
ui::Color projectStatusColor(std::string_view status);

// "-" without a value; "12%" when whole, else one decimal ("12.3%"), with the business's separators.
std::string percentText(std::optional<double> value);
// "12" when whole, else at most three decimals without trailing zeros ("0.125", "2.5"; 2.0004 gives "2"),
// as the business writes numbers ("1 250,5" where it writes decimals with a comma).
std::string qtyText(double value);
// A number a user typed, read under the business's separators (`readTypedNumber`): where it writes
// "1,250.5", " 1,250.5 " reads 1250.5 and "1,5" does not; where it writes "1 250,5", "1,5" reads 1.5. Letters
// and the empty text never read.
std::optional<double> parseNumber(std::string_view text);
// `qtyText` and `twoDecimalsText` in the business's form ("2,5" where it writes decimals with a comma), for
// a field the user edits and `parseNumber` reads back.
std::string qtyEntryText(double value);
std::string twoDecimalsEntryText(double value);
// A percentage as the server takes it: text with two decimals ("5.00").
std::string twoDecimalsText(double value);

// A list still loading, or failed with its retry (keyed `key`-loading, `key`-error); none once it holds a
// value. A list that could not be read is never shown as a list of none.
template <typename T, typename Retry>
std::optional<ui::Node> siteListState(const T& loaded, const std::string& key, const std::string& what, Retry retry) {
  if (loaded.hasError() && !loaded.isLoading()) {
    return ui::Node(ErrorRetry{.key = ui::Key(key + "-error"), .what = what, .failure = loaded.error(), .onRetry = retry});
  }
  if (!loaded.hasValue() || loaded.isLoading()) {
    return ui::Node(ui::Center{.child = ui::CircularProgress{.key = ui::Key(key + "-loading")}});
  }
  return std::nullopt;
}

// A typing filter that starts each word with a capital letter ("john mason" becomes "John Mason").
ui::InputFilter siteWordCapitals();

// A bar of the fraction done: the fill is `value` clamped to 0..1 of the width, red when over 1.
struct ProgressStrip {
  ui::Key key = {};
  double value = 0;
  ui::Color color = {};
  double height = 6;

  // The filled share of the width, and the fill's colour.
  double fillFraction() const;
  ui::Color fillColor() const;
  ui::Node build(ui::BuildContext& context) const;
};
