/*
 * Builds the blocks that the services tabs and forms are drawn from. Plain functions return node
 * trees whose colours come from `neutrals`, so a caller hands over the content and, where a block
 * needs it, the dark flag. The search field is the one stateful piece: `_SearchPanel::build` turns
 * its values into props for a view that owns a text controller. Both form grids go through one
 * layout function, which picks the column count when the width is known and differs between them
 * only in how a cell is framed.
 */
#include "screens/services/services_screen.hpp"

#include "core/components/page_states.hpp"
#include "screens/services/service_form_rules.hpp"

namespace services_ui {

namespace {

// The search field's own text controller, kept across the rebuilds its caller makes with the new text.
struct SearchProps {
  bool dark = false;
  std::string hint;
  std::string text;
  std::function<void(const std::string&)> onChanged;
};

class SearchFieldState final : public ui::StatefulViewOf<SearchProps> {
 public:
  // The caller stays the owner of the text: an edit goes out through `onChanged`, comes back as
  // `p.text` on the next build, and is compared with what the controller holds.
  ui::Node build(ui::BuildContext&) override {
    const SearchProps& p = props();
    // Writes to the controller only when the texts differ. After a keystroke the caller rebuilds
    // with the text already typed, so nothing is written and the caret stays where the user put
    // it; writing on each build would move it to the end.
    if (controller_.text() != p.text) {
      controller_.setText(p.text);
      const int end = static_cast<int>(p.text.size());
      // Equal ends make a caret and not a selection: "abc" puts both at 3.
      controller_.setSelection(end, end);
    }
    const Neutrals colours = neutrals(p.dark);
    return ui::Box{.color = colours.inputFill,
                   .radius = ui::BorderRadius::all(12),
                   .child = ui::TextField{.key = "services-search-field",
                                          .controller = &controller_,
                                          .hint = p.hint,
                                          .prefixIcon = "search",
                                          .onChanged = p.onChanged}};
  }

 private:
  // Lives in the state and not in `build`, since the text field is given its address and needs it
  // for as long as it is shown.
  ui::TextController controller_;
};

}  // namespace

// The colours are given by position, in the order `Neutrals` declares them. All six have the same
// type, so a field added in the middle shifts the rest without a compile error.
Neutrals neutrals(bool dark) {
  if (dark) {
    return {ui::Color::rgb(0x111827), ui::Color::rgb(0x1F2937), ui::Color::rgb(0x0B1220),
            ui::Color::rgb(0xF9FAFB), ui::Color::rgb(0x9CA3AF), ui::Color::rgb(0x1F2937)};
  }
  return {ui::Color::rgb(0xFFFFFF), ui::Color::rgb(0xE5E7EB), ui::Color::rgb(0xF8FAFC),
          ui::Color::rgb(0x111827), ui::Color::rgb(0x6B7280), ui::Color::rgb(0xF1F5F9)};
}

std::string _titleCase(std::string_view text) { return services_form::titleCase(text); }

ui::Node _Panel(bool dark, ui::Node child, ui::EdgeInsets padding, ui::Key key) {
  const Neutrals colours = neutrals(dark);
  return ui::Box{.key = std::move(key),
                 .padding = padding,
                 .width = ui::infinity,
                 .color = colours.cardFill,
                 .border = {.color = colours.cardBorder, .width = 1},
                 .radius = ui::BorderRadius::all(16),
                 .child = std::move(child)};
}

ui::Node _StatusPill(bool dark, std::string label, std::optional<ui::Color> accent, ui::Key key) {
  const Neutrals colours = neutrals(dark);
  // An accent serves twice, at 12% opacity as the fill and at full strength as the text; without
  // one the pill takes the neutral pair.
  const ui::Color fill = accent ? accent->withOpacity(0.12) : colours.pillFill;
  const ui::Color text = accent ? *accent : colours.mutedText;
  return ui::Box{.key = std::move(key),
                 .padding = ui::EdgeInsets::symmetric(10, 4),
                 .color = fill,
                 .radius = ui::BorderRadius::all(999),
                 .child = ui::Text{.text = std::move(label), .style = {.size = 11, .weight = 700, .color = text},
                                   .maxLines = 1}};
}

ui::Node _EmptyState(bool dark, std::string icon, std::string title, std::string message, ui::Key key) {
  const Neutrals colours = neutrals(dark);
  return ui::Box{
      .key = std::move(key),
      .padding = ui::EdgeInsets::all(24),
      .width = ui::infinity,
      .color = colours.inputFill,
      .border = {.color = colours.cardBorder, .width = 1},
      .radius = ui::BorderRadius::all(16),
      .child = ui::Column{
          .gap = 8,
          .crossAxisAlignment = ui::CrossAxisAlignment::center,
          .mainAxisSize = ui::MainAxisSize::min,
          .children = {ui::Icon{.name = std::move(icon), .size = 44, .color = colours.mutedText},
                       ui::Text{.text = std::move(title), .style = {.weight = 700, .color = colours.strongText},
                                .align = ui::TextAlign::center},
                       ui::Text{.text = std::move(message), .style = {.size = 12, .color = colours.mutedText},
                                .align = ui::TextAlign::center}}}};
}

// Stands in for a whole tab, so it brings its own scroll and padding. The key goes to the scroll,
// and `retry` is moved on into the button.
ui::Node _ErrorPane(ui::EdgeInsets padding, std::string title, std::string message, std::function<void()> retry,
                    ui::Key key) {
  return ui::Scroll{
      .key = std::move(key),
      .padding = padding,
      .child = ui::Column{.gap = 12,
                          .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                          .mainAxisSize = ui::MainAxisSize::min,
                          .children = {_EmptyState(false, "error_outline", std::move(title), std::move(message)),
                                       ui::Center{.child = ui::Button{.key = "services-retry",
                                                                      .label = "Retry",
                                                                      .icon = "refresh",
                                                                      .onPressed = std::move(retry)}}}}};
}

ui::Node _SearchPanel::build(ui::BuildContext&) const {
  // The key goes to the view rather than into the props, which tells the catalogue's search state
  // from that of the records.
  return ui::view<SearchFieldState>(SearchProps{dark, hint, text, onChanged}, key);
}

ui::Node _SkeletonBlock(double height) { return SkeletonBlock{.height = height}; }

ui::Node _ListSkeleton(ui::EdgeInsets padding, ui::Key key) {
  ui::Nodes blocks;
  for (int i = 0; i < 6; ++i) blocks.push_back(_SkeletonBlock(96));
  return ui::Scroll{.key = std::move(key),
                    .padding = padding,
                    .child = ui::Column{.gap = 12,
                                        .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                        .mainAxisSize = ui::MainAxisSize::min,
                                        .children = std::move(blocks)}};
}

namespace {

// Shared by both form grids. The children are captured by value because the builder runs at layout
// time, after this function has returned.
ui::Node grid(ui::Nodes children, double cellHeight, std::function<ui::Node(ui::Node)> frame) {
  return ui::LayoutBuilder{.builder = [children = std::move(children), cellHeight, frame](
                                          ui::BuildContext&, const ui::Constraints& constraints) -> ui::Node {
    // At 680 two cells of (680 - 12) / 2 = 334 share a row; at 679 there is one column.
    const bool twoColumns = constraints.maxWidth >= 680;
    ui::Nodes rows;
    const std::size_t step = twoColumns ? 2 : 1;
    for (std::size_t i = 0; i < children.size(); i += step) {
      ui::Nodes cells;
      for (std::size_t j = i; j < i + step; ++j) {
        // Five children in two columns start rows at 0, 2 and 4, and the last row asks for index
        // 5, which does not exist. An empty box takes that place so the fifth cell keeps half the
        // width, and it skips `frame` so the switch grid draws no empty border.
        ui::Node cell = j < children.size() ? frame(children[j]) : ui::Node(ui::SizedBox{});
        cells.push_back(ui::Expanded{.child = ui::SizedBox{.height = cellHeight, .child = std::move(cell)}});
      }
      rows.push_back(ui::Row{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::start, .children = std::move(cells)});
    }
    return ui::Column{.gap = 12,
                      .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                      .mainAxisSize = ui::MainAxisSize::min,
                      .children = std::move(rows)};
  }};
}

}  // namespace

ui::Node _ResponsiveFormGrid(ui::Nodes children, double cellHeight) {
  return grid(std::move(children), cellHeight, [](ui::Node cell) { return cell; });
}

ui::Node _SwitchGrid(ui::BuildContext& context, ui::Nodes children, double cellHeight) {
  // Read from the theme here and captured by value, as the frame function runs later, during
  // layout.
  const ui::Color line = context.theme().colors.outline.withOpacity(0.4);
  return grid(std::move(children), cellHeight, [line](ui::Node cell) -> ui::Node {
    return ui::Box{.padding = ui::EdgeInsets::symmetric(12, 6),
                   .border = {.color = line, .width = 1},
                   .radius = ui::BorderRadius::all(12),
                   .child = std::move(cell)};
  });
}

}  // namespace services_ui
