/*
 * Supplies the small shared pieces of the expense views: readable labels for wire keys, the
 * colours of a status, and widgets for an amount, a status pill, a status dot and a scrolling
 * page. The widgets build their nodes from their own fields, and those that follow the theme take
 * their colours from kitTones. The pill and the dot each ask their own colour function, so one
 * status can look different in the two. savedWhenClosed stands apart and turns the closing of a
 * sheet into a yes or no.
 */
#include "screens/expenses/expense_widgets.hpp"

#include <cctype>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "ui/scroll.hpp"

using namespace ui;

namespace {

using tones::kGreen;
using tones::kPrimaryBlue;
using tones::kAmber;
using tones::kRed;
constexpr Color kExpenseWidgetsSlate = Color::rgb(0x94A3B8);

bool isSeparator(char c) { return c == '_' || c == '-'; }

}  // namespace

// Works in two passes: separators become blanks first, then the text is cut at white space, so
// "bank_transfer" and "bank - transfer" both give "Bank Transfer". An empty or blank key gives
// "Other". Only the first byte of a piece is raised; the other letters keep their case.
std::string _humanLabel(std::string_view key) {
  const std::string_view trimmed = trimView(key);
  std::string spaced;
  spaced.reserve(trimmed.size());
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (!isSeparator(trimmed[i])) {
      spaced += trimmed[i];
      continue;
    }
    spaced += ' ';
    while (i + 1 < trimmed.size() && isSeparator(trimmed[i + 1])) ++i;
  }
  if (spaced.empty()) return "Other";
  // The pieces between runs of white space (a run at either end leaves an empty piece there), each with
  // its first character raised, joined by one blank.
  std::vector<std::string> pieces(1);
  // Marks that the current run of white space has already opened a new piece, so further blanks in
  // it open no more.
  bool inRun = false;
  for (const char c : spaced) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!inRun) pieces.emplace_back();
      inRun = true;
      continue;
    }
    inRun = false;
    pieces.back() += c;
  }
  std::string label;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string& piece = pieces[i];
    if (!piece.empty()) piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
    if (i > 0) label += ' ';
    label += piece;
  }
  return label;
}

double _asDouble(const nlohmann::json& value) { return accounting_read::number(value); }

// Groups statuses by outcome: settled, still open, refused or withdrawn. An unknown status gets
// blue, so it is not taken for one of these.
Color _statusPillColor(std::string_view status) {
  if (status == "paid" || status == "approved") return kGreen;
  if (status == "submitted" || status == "draft") return kAmber;
  if (status == "rejected" || status == "cancelled") return kRed;
  return kPrimaryBlue;
}

// Finer than the pill: here "approved" is blue, so that green is left to "paid" alone. "draft" has
// no line and shares slate with unknown statuses.
Color _statusDotColor(std::string_view status) {
  if (status == "paid") return kGreen;
  if (status == "approved") return kPrimaryBlue;
  if (status == "submitted") return kAmber;
  if (status == "rejected" || status == "cancelled") return kRed;
  return kExpenseWidgetsSlate;
}

// Surface, border and text colours follow the theme, while the empty icon is the same slate in
// every theme.
framed_panels::PanelStyle ExpensePanelStyle::of(const Theme& theme) {
  const KitTones tones = kitTones(theme);
  return {.surface = tones.surface,
          .border = tones.border,
          .strong = tones.strong,
          .muted = tones.muted,
          .emptyIcon = kExpenseWidgetsSlate};
}

Node _MiniAmount::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  return Box{.padding = EdgeInsets::symmetric(10, 8),
             .border = {.color = tones.border, .width = 1},
             .radius = BorderRadius::all(8),
             .child = Column{.gap = 2,
                             .crossAxisAlignment = CrossAxisAlignment::start,
                             .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.text = label, .style = {.size = 11, .color = tones.muted}, .maxLines = 1},
                                          Text{.text = PriceFormatter::formatCompact(amount),
                                               .style = {.size = 14, .weight = 800, .color = tones.strong},
                                               .maxLines = 1}}}};
}

// The colour comes from the raw status even when a display text is given, so a translated or
// reworded label does not change it. Without a display text, "in_review" is shown as "IN REVIEW".
Node _ExpenseStatusPill::build(BuildContext&) const {
  const Color color = _statusPillColor(status);
  const std::string label = upperAscii(statusDisplay.empty() ? _humanLabel(status) : statusDisplay);
  return Box{.padding = EdgeInsets::symmetric(10, 4),
             .color = color.withOpacity(0.12),
             .radius = BorderRadius::all(999),
             .child = Text{.text = label,
                           .style = {.size = 11, .weight = 900, .color = color, .letterSpacing = 0.4},
                           .maxLines = 1}};
}

Node _StatusDot::build(BuildContext&) const {
  const Color color = _statusDotColor(status);
  return Box{.width = 36.0, .height = 36.0, .alignment = alignment::center, .color = color.withOpacity(0.12),
             .circle = true, .child = Icon{.name = "receipt_long", .size = 18, .color = color}};
}

// The content is held to a width of 1360 and aligned to the top centre, so a wider window gains
// margins instead of longer lines. The key goes to the Scroll itself and not to the wrapper around
// it.
Node _WorkspaceScroll::build(BuildContext&) const {
  return WorkspaceRefreshIndicator{
      .onRefresh = onRefresh,
      .child = Scroll{.key = key,
                      .padding = EdgeInsets::only(16, 12, 16, 16),
                      .child = Align{.alignment = alignment::topCenter,
                                     .heightFactor = 1,
                                     .child = Box{.width = infinity,
                                                  .maxWidth = 1360,
                                                  .child = Column{.gap = 14,
                                                                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                  .mainAxisSize = MainAxisSize::min,
                                                                  .children = children}}}}};
}

// Both parameters are taken by value, so they live in the coroutine's own frame while it is
// suspended; a reference to the flag could dangle by then. `saved` must not be null.
async::Task<bool> savedWhenClosed(async::Task<std::any> sheet, std::shared_ptr<bool> saved) {
  // The sheet's own result is dropped. The flag is read only after the wait, because it may be set
  // at any time until the sheet closes; an exception from the wait skips the read.
  co_await std::move(sheet);
  co_return *saved;
}
