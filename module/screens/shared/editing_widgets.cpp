/*
 * These functions build the small pieces that editors share and run the short dialogs and menus
 * around them. The node builders keep no state: the caller passes the current value in, and a
 * change comes back through a callback. The asynchronous ones suspend until a pop-up or a pushed
 * page closes and turn its result into a plain answer. A page that ends through closePageWith
 * hands over the bool that pushForTrue waits for on the other side.
 */
#include "screens/shared/editing_widgets.hpp"

#include <any>

#include "screens/shared/page_navigation.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

// The value given to closePopup becomes the answer. A caller has to look at the bool inside: after
// "Cancel" the optional holds false, yet the optional itself still tests as true.
async::Task<std::optional<bool>> confirmDeletion(ui::BuildContext& context, std::string title, std::string question) {
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  // The texts move into the builder, which copies them for each dialog it builds, so it can run
  // again on a rebuild.
  auto builder = [title = std::move(title), question = std::move(question)](ui::BuildContext& c) -> ui::Node {
    return ui::AlertDialog{
        .title = title,
        .content = ui::Text{.text = question},
        .actions = {ui::Button{.key = "confirm-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                               .onPressed = [&c] { ui::closePopup(c, false); }},
                    ui::Button{.key = "confirm-delete", .label = "Delete", .onPressed = [&c] { ui::closePopup(c, true); },
                               .background = ui::Color::rgb(0xEF4444), .foreground = ui::Color::rgb(0xFFFFFF)}}};
  };
  co_return co_await ui::showResponsiveDialog<bool>(context, options, builder);
}

ui::Node pillBadge(const std::string& text, ui::Color color) {
  return ui::Box{.padding = ui::EdgeInsets::symmetric(3, 8), .color = color.withOpacity(0.15),
                 .radius = ui::BorderRadius::all(999),
                 .child = ui::Text{.text = text, .style = {.size = 11, .weight = 600, .color = color}}};
}

// The parts are stacked in the order label, hint, control. An empty hint adds no part, so it
// leaves no extra 6 gap between label and control.
ui::Node labelledField(ui::BuildContext& context, const std::string& label, ui::Node control, bool required,
                       const std::string& hint) {
  using namespace ui;
  std::vector<TextSpan> spans{{.text = label}};
  // The star is a span of the label's own text, so it stays on the label's line and takes only a
  // colour of its own.
  if (required) spans.push_back({.text = " *", .style = {.color = Color::rgb(0xEF4444)}});
  Nodes parts{Text{.spans = std::move(spans), .style = {.size = 13, .weight = 600}}};
  if (!hint.empty()) parts.push_back(Text{.text = hint, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}});
  parts.push_back(std::move(control));
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(parts)};
}

ui::Node switchRow(const std::string& key, const std::string& title, const std::string& description, bool value,
                   std::function<void(bool)> onChanged) {
  using namespace ui;
  // The tap reports the opposite of the value this row was built with: built with false, it calls
  // onChanged(true). Nothing is flipped here, so the mark moves only when the caller rebuilds the
  // row with the new value. onChanged must be set, since it is called without a check.
  return Tappable{.key = key,
                  .onTap = [onChanged = std::move(onChanged), value] { onChanged(!value); },
                  .label = title,
                  .radius = BorderRadius::all(8),
                  .child = Row{.gap = 12,
                               .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                     .children = {Text{.text = title, .style = {.weight = 600}},
                                                                                  Text{.text = description, .style = {.size = 12}}}}},
                                            ToggleMark{.kind = ToggleKind::switchToggle, .on = value}}}};
}

ui::Node sheetForm(ui::BuildContext& context, const std::string& title, ui::Nodes fields) {
  using namespace ui;
  // Both columns take their minimum size, so a short form stays short. The Flexible around the
  // scroll gives the fields the height left under the title, which itself does not scroll.
  return Box{.padding = EdgeInsets::only(20, 4, 20, 20),
             .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.text = title, .style = context.theme().text.titleMedium.merge({.weight = 700})},
                                          Flexible{.child = Scroll{.child = Column{.gap = 14,
                                                                                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                   .mainAxisSize = MainAxisSize::min,
                                                                                   .children = std::move(fields)}}}}}};
}

void closePageWith(ui::BuildContext& context, bool result) { closePageOr(context, "/auth/login", result); }

async::Task<bool> pushForTrue(ui::AppRouter* router, std::string location) {
  const std::any result = co_await router->push(location);
  // The pointer form of any_cast gives null instead of throwing when the page closed without a
  // result or with another type. Both count as false, and only an actual bool true answers true.
  const bool* done = std::any_cast<bool>(&result);
  co_return done && *done;
}

ui::Node EditDeleteMenuButton::build(ui::BuildContext&) {
  return ui::IconButton{.icon = "more_vert", .onPressed = [this] { ui::spawnFor(*this, open(), "row menu"); },
                        .tooltip = "More"};
}

async::Task<void> EditDeleteMenuButton::open() {
  // The row may be gone by the time the menu closes, so the token and copies of both callbacks are
  // taken before the wait. After it, only these locals are used and no member is touched.
  const auto alive = lifetime();
  const auto onEdit = props().onEdit;
  const auto onDelete = props().onDelete;
  ui::MenuOptions menu{.anchor = ui::anchorOf(context()), .alignEnd = true};
  if (onEdit) menu.entries.push_back({.value = "edit", .label = "Edit", .icon = "edit"});
  // The divider needs both actions, otherwise it would stand at the edge of a menu with a single
  // entry.
  if (onEdit && onDelete) menu.entries.push_back({.divider = true});
  if (onDelete) menu.entries.push_back({.value = "delete", .label = "Delete", .icon = "delete", .destructive = true});
  if (menu.entries.empty()) co_return;
  const auto value = co_await ui::showMenu(context(), menu);
  // A menu closed without a choice gives no value, and then neither callback runs.
  if (!alive || !value) co_return;
  if (*value == "edit" && onEdit) onEdit();
  if (*value == "delete" && onDelete) onDelete();
}
