/*
 * Turns the width the strip gets into a choice of parts, then builds the strip from that choice.
 * On each layout pass the bar's builder asks layoutFor what fits, fills the left group in a fixed
 * order and gives the buttons either labels or tooltips. The elapsed pill is a stateful view fed
 * with the opening time; it measures the time itself and reads nothing back from the bar. The
 * small pill and button helpers hold the shared look, so the pills and buttons differ just in
 * text, icon and colour.
 */
#include "screens/pos/terminal/session_bar.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "screens/pos/terminal/terminal_palette.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace session_bar {

// Dividing by the text scale treats larger text as a narrower bar: 1280 wide at scale 2 counts as
// 640, which shows the register name but no time, cashier or number. Compact returns the defaults,
// so everything optional is off and the buttons are icons.
SessionBarLayout layoutFor(double width, double textScale, bool compact, bool hasTable) {
  SessionBarLayout layout;
  if (compact) return layout;
  const double scale = std::clamp(textScale, 1.0, 3.0);
  const double w = width / scale;
  // The first number is what the labelled buttons are reckoned to take and 260 is what must remain
  // for the left side. Labels therefore start at 760 without the table button and at 860 with it.
  layout.roomy = w - (hasTable ? 600 : 500) >= 260;
  layout.registerName = w >= 520;
  layout.elapsed = w >= 700;
  // The cashier and number limits rise when labels are shown, because the labels use up the room.
  // With a table button, 850 shows icons and the cashier (850 >= 820), while 860 shows labels and
  // drops the cashier (860 < 1000). Keep the two limits in step with the roomy rule above.
  layout.cashier = w >= (layout.roomy ? 1000 : 820);
  layout.sessionNumber = w >= (layout.roomy ? 1120 : 940);
  layout.iconOnly = !layout.roomy;
  return layout;
}

std::string shownSessionNumber(const std::string& number) {
  // A number of exactly 16 characters stays whole; one of 17 loses its first 7.
  if (number.size() > 16) return number.substr(number.size() - 10);
  return number;
}

std::string elapsedLabel(std::chrono::seconds elapsed) {
  const long long total = elapsed.count();
  // The % operator keeps the sign of its left side, so the second addition lifts a negative
  // remainder into 0 to 59. An opening time 5 seconds ahead of the clock gives -5 % 60 = -5, then
  // 55, shown as "00m 55s".
  auto modulo = [](long long value, long long by) { return ((value % by) + by) % by; };
  const long long hours = total / 3600;
  const long long minutes = modulo(total / 60, 60);
  const long long seconds = modulo(total, 60);
  // Hours are not wrapped at a day: 90000 seconds read "25h 00m". For 3900 seconds, hours are 1
  // and minutes 65 modulo 60, so "1h 05m".
  if (hours >= 1) return fmt::format("{}h {:02}m", hours, minutes);
  return fmt::format("{:02}m {:02}s", minutes, seconds);
}

}  // namespace session_bar

namespace {

ui::Node pill(std::string key, std::string icon, std::string text, ui::Color colour) {
  using namespace ui;
  return Box{.key = std::move(key),
             .padding = EdgeInsets::symmetric(10, 5),
             .color = colour.withOpacity(0.12),
             .border = {.color = colour.withOpacity(0.45), .width = 1},
             .radius = BorderRadius::all(999),
             .child = Row{.gap = 6,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = std::move(icon), .size = 14, .color = colour},
                                       Flexible{.child = Text{.text = std::move(text),
                                                              .style = {.size = 12, .weight = 600, .color = colour},
                                                              .maxLines = 1, .softWrap = false}}}}};
}

struct TopButton {
  std::string key = {};
  std::string icon = {};
  std::string label = {};
  bool emphasis = false;
  std::optional<ui::Color> accent = {};
  std::function<void()> onTap = {};
};

ui::Node topButton(const TopButton& b, const TerminalPalette& palette, bool iconOnly) {
  using namespace ui;
  const Color accent = b.accent.value_or(palette.blue);
  // Setting an accent is enough to emphasise a button. One with emphasis but no accent, such as
  // Scan, falls back to the palette's blue.
  const bool emphasised = b.emphasis || b.accent.has_value();
  const Color ink = emphasised ? accent : palette.muted;
  Nodes parts{Icon{.name = b.icon, .size = 18, .color = ink}};
  if (!iconOnly) {
    parts.push_back(Text{.text = b.label, .style = {.size = 13, .weight = emphasised ? 500 : 400, .color = ink},
                         .maxLines = 1, .softWrap = false});
  }
  Node face = Box{.padding = iconOnly ? EdgeInsets::symmetric(8, 5) : EdgeInsets::symmetric(10, 6),
                  .minWidth = 34,
                  .minHeight = 32,
                  .alignment = alignment::center,
                  .color = emphasised ? accent.withOpacity(0.10) : Color{},
                  .border = {.color = emphasised ? accent : palette.border, .width = 1},
                  .radius = BorderRadius::all(8),
                  .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(parts)}};
  // The label is passed on even when just the icon is drawn, so the button still has a name; the
  // tooltip is filled in that case alone, since otherwise it would repeat the visible text.
  return Tappable{.key = b.key,
                  .onTap = b.onTap,
                  .label = b.label,
                  .tooltip = iconOnly ? b.label : std::string(),
                  .hoverColor = accent.withOpacity(0.08),
                  .child = std::move(face)};
}

}  // namespace

ui::Node PosSessionBar::build(ui::BuildContext& context) const {
  using namespace ui;
  const TerminalPalette palette = TerminalPalette::of(isDark);
  const double textScale = context.metrics().textScale;
  const double height = compact ? 48 : 54;
  const double margin = compact ? 12 : 16;
  // The builder below captures this copy and not the bar itself, so it does not depend on the bar
  // object still being there when the layout runs.
  const PosSessionBar bar = *this;
  Node row = LayoutBuilder{.builder = [bar, palette, textScale](BuildContext&, const Constraints& c) -> Node {
    // With no width limit to measure against, 1280 stands in, which at text scale 1 turns on every
    // part and the labels.
    const double width = c.hasBoundedWidth() ? c.maxWidth : 1280;
    const bool hasTable = bar.tableLabel.has_value();
    const SessionBarLayout layout = session_bar::layoutFor(width, textScale, bar.compact, hasTable);
    const double badge = bar.compact ? 26 : 30;

    Nodes left{Tappable{.key = "session-bar-store",
                        .onTap = bar.onDashboard,
                        .label = "Dashboard",
                        .tooltip = "POS dashboard",
                        .child = Box{.width = badge, .height = badge, .alignment = alignment::center,
                                     .color = palette.blue.withOpacity(0.14), .radius = BorderRadius::all(8),
                                     .child = Icon{.name = "storefront", .size = badge * 0.6, .color = palette.blue}}}};
    if (layout.registerName) {
      // tap-only: the store badge beside it opens the dashboard too, and takes Tab and Enter.
      left.push_back(Flexible{.child = GestureDetector{
                                  .key = "session-bar-register",
                                  .onTap = bar.onDashboard,
                                  .child = Text{.text = bar.registerName,
                                                .style = {.size = 15, .weight = 700, .color = palette.text},
                                                .maxLines = 1, .softWrap = false}}});
    }
    if (layout.elapsed) {
      left.push_back(Flexible{.child = view<SessionElapsedPill>({.openedAt = bar.openedAt, .isDark = bar.isDark})});
    }
    if (layout.cashier) {
      left.push_back(Flexible{.child = pill("session-bar-cashier", "person", bar.cashier, palette.blue)});
    }
    if (layout.sessionNumber) {
      left.push_back(Flexible{.child = pill("session-bar-number", "sell", session_bar::shownSessionNumber(bar.sessionNumber),
                                            palette.amber)});
    }

    std::vector<TopButton> buttons;
    if (hasTable) {
      // The plain word "Table" is the sign that no table is chosen yet; any other text turns the
      // button green. Whoever sets tableLabel must keep that exact spelling.
      const bool chosen = *bar.tableLabel != "Table";
      buttons.push_back({.key = "session-bar-table", .icon = "table_restaurant", .label = *bar.tableLabel,
                         .accent = chosen ? std::optional<Color>(palette.green) : std::nullopt, .onTap = bar.onTable});
    }
    buttons.push_back({.key = "session-bar-hold", .icon = "pause", .label = "Hold", .onTap = bar.onHold});
    buttons.push_back({.key = "session-bar-orders", .icon = "receipt_long", .label = "Orders", .onTap = bar.onOrders});
    buttons.push_back({.key = "session-bar-scan", .icon = "qr_code_scanner", .label = "Scan", .emphasis = true,
                       .onTap = bar.onScan});
    buttons.push_back({.key = "session-bar-devices", .icon = "devices", .label = "Devices", .onTap = bar.onDevices});
    buttons.push_back({.key = "session-bar-close", .icon = "logout", .label = "Close", .accent = palette.amber,
                       .onTap = bar.onClose});
    Nodes right;
    for (const TopButton& b : buttons) right.push_back(topButton(b, palette, layout.iconOnly));

    // The cap leaves 32 or 40 pixels of the row to the gap and the left group: a compact bar 300
    // wide gives the buttons at most 268. The floor of 0 keeps a very narrow row from asking for a
    // negative width.
    const double rightMax = std::max(0.0, width - (bar.compact ? 32 : 40));
    return Row{.gap = 12,
               .children = {Expanded{.child = Box{.clip = true,
                                                  .child = Row{.gap = 10, .children = std::move(left)}}},
                            Box{.maxWidth = rightMax, .alignment = alignment::centerRight, .clip = true,
                                .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(right)}}}};
  }};
  return Column{.key = key,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {Box{.padding = EdgeInsets::symmetric(margin, 0), .height = height, .color = palette.surface,
                                 .child = std::move(row)},
                             Divider{.thickness = 1, .space = 1, .color = palette.border}}};
}

// ---------------------------------------------------------------------------------------------------------

void SessionElapsedPill::initState() {
  // Measuring before the timer starts lets the first build show the real time instead of zero
  // until the first tick.
  measure();
  _timer = async::Loop::current().startTimer(
      std::chrono::seconds(1),
      [alive = lifetime(), this] {
        // The lifetime token is looked at before anything that goes through this, as a tick may
        // arrive after the view is gone.
        if (!alive) return;
        setState([this] { measure(); });
      },
      true);
}

void SessionElapsedPill::didUpdateProps(const SessionElapsedPillProps& old) {
  // A new opening time is measured at once and does not wait for the next tick. A change of theme
  // needs nothing here, because build reads it from the props.
  if (old.openedAt != props().openedAt) measure();
}

void SessionElapsedPill::dispose() { _timer = {}; }

void SessionElapsedPill::measure() {
  // The time is worked out afresh from the opening time on every call and not counted up, so late
  // or missed ticks add no drift. The cast to whole seconds drops the fraction: 59.9 seconds count
  // as 59.
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(async::Loop::current().wallNow());
  _duration = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch() - props().openedAt.time_since_epoch());
}

ui::Node SessionElapsedPill::build(ui::BuildContext&) {
  const TerminalPalette palette = TerminalPalette::of(props().isDark);
  return pill("session-bar-elapsed", "timer", session_bar::elapsedLabel(_duration), palette.green);
}
