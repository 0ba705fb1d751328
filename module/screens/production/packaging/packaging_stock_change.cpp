/*
 * Words and draws the preview of a stock change as two blocks, what is taken and what is added,
 * with an arrow between them. The small text methods build each sentence from the strings already
 * in the struct, and build puts them into changeBlock, which gives both halves the same layout. No
 * amount is parsed or checked, so the strings must arrive with their units and agree with each
 * other.
 */
#include "screens/production/packaging/packaging_stock_change.hpp"

#include "core/widgets/tones.hpp"

namespace {

using namespace ui;

// A round badge, and beside it a column taking the remaining width: the heading above the lines.
Node changeBlock(BuildContext& context, const std::string& icon, Color tone, std::string heading, Nodes lines) {
  // Only the badge carries the tone; the heading stays muted in both blocks.
  const Color muted = context.theme().colors.onSurfaceVariant;
  Nodes column{Text{.text = std::move(heading), .style = {.size = 12, .color = muted}}};
  for (auto& line : lines) column.push_back(std::move(line));
  return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Box{.width = 32.0, .height = 32.0, .color = tone.withOpacity(0.12), .radius = BorderRadius::all(16),
                              .child = Center{.child = Icon{.name = icon, .size = 18, .color = tone}}},
                          Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}}};
}

}  // namespace

// An empty name would leave the sentence hanging, so it falls back to plain "stock".
std::string PackagingStockChange::takenHeading() const {
  return sourceName.empty() ? "Taken out of stock" : "Taken out of " + sourceName;
}

std::string PackagingStockChange::takenLine() const { return taken + " of " + productName; }

// The word "Includes" holds only if the amount in taken already counts the waste. With "10.5 kg"
// taken, "0.5 kg" wasted and "2 kg" left, the line reads "Includes 0.5 kg wasted · 2 kg left after
// this".
std::string PackagingStockChange::leftLine() const {
  if (!wasted) return leftAfter + " left after this";
  return "Includes " + *wasted + " wasted · " + leftAfter + " left after this";
}

// Falls back to "stock" as takenHeading does.
std::string PackagingStockChange::addedHeading() const {
  return targetName.empty() ? "Added to stock" : "Added to " + targetName;
}

// An unset after means the product is new here, which differs from a stock of zero: that would
// have to come as a text.
std::string PackagingStockChange::afterLine(const PackagingStockAdded& entry) {
  if (!entry.after) return "New in this warehouse";
  return "Added to the stock already there: " + *entry.after + " after this";
}

// The local list of widgets hides the member of the same name, so the member is reached through
// this-> below.
Node PackagingStockChange::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const bool dark = theme.isDark();
  const Color muted = theme.colors.onSurfaceVariant;
  const TextStyle bold{.weight = 700};
  const TextStyle quiet{.size = 12, .color = muted};
  Nodes added;
  // Keeps the lower block from being a bare heading; the loop after it then adds nothing.
  if (this->added.empty()) added.push_back(Text{.key = "packaging-preview-nothing", .text = kNothingAddedYet, .style = quiet});
  for (const auto& entry : this->added) {
    added.push_back(Text{.text = entry.amount + " of " + entry.productName, .style = bold});
    added.push_back(Text{.text = afterLine(entry), .style = quiet});
    // Sets each product's pair of lines apart from the next pair.
    added.push_back(SizedBox{.height = 4.0});
  }
  return Box{.key = "packaging-preview", .padding = EdgeInsets::all(14),
             .color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xF8FAFC), .radius = BorderRadius::all(12),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {changeBlock(context, "remove", tones::kRed, takenHeading(),
                                                      {Text{.text = takenLine(), .style = bold},
                                                       Text{.text = leftLine(), .style = quiet}}),
                                          Icon{.name = "arrow_downward", .size = 16, .color = muted},
                                          changeBlock(context, "add", tones::kGreen, addedHeading(), std::move(added))}}};
}
