#pragma once
// The body of the shared dialogs and sheets: 20 of padding around a column of full-width rows that is as
// tall as its content.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

inline ui::Node dialogBody(double gap, ui::Nodes children) {
  return ui::Box{.padding = ui::EdgeInsets::all(20),
                 .child = ui::Column{.gap = gap,
                                     .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .mainAxisSize = ui::MainAxisSize::min,
                                     .children = std::move(children)}};
}

// A form dialog laid out in `dialogBody`: the heading (an optional icon, 10 apart, before the title), the
// content scrolling in the room left, then `notice` when given (a failure: it stays in sight above the
// actions however far the content is scrolled), and the actions at the end. With `submit` (what its save
// button does, checking when called whether it may save: it ignores a press while a save is on its way or
// with the entries incomplete), Enter in a one-line text field of the content without an `onSubmitted` of
// its own submits the dialog, as in a `ui::Form` with `onSubmit`. A dialog gives `submit` at every build or
// at none, so that its content's fields are never made again as it comes and goes.
inline ui::Node formDialogBody(ui::BuildContext& context, const std::string& icon, const std::string& title,
                               ui::Node content, ui::Nodes actions, std::optional<ui::Node> notice = std::nullopt,
                               std::function<void()> submit = {}) {
  const ui::Theme& theme = context.theme();
  if (submit) content = ui::Form{.onSubmit = std::move(submit), .child = std::move(content)};
  ui::Nodes heading;
  if (!icon.empty()) heading.push_back(ui::Icon{.name = icon, .size = 22, .color = theme.colors.primary});
  heading.push_back(ui::Expanded{.child = ui::Text{.text = title, .style = theme.text.titleMedium.merge({.weight = 700}),
                                                   .maxLines = 1}});
  ui::Nodes rows{ui::Row{.gap = 10, .children = std::move(heading)},
                 ui::Flexible{.child = ui::Scroll{.child = std::move(content)}}};
  if (notice) rows.push_back(std::move(*notice));
  rows.push_back(ui::Wrap{.spacing = 8, .runSpacing = 8, .alignment = ui::WrapAlignment::end, .children = std::move(actions)});
  return dialogBody(16, std::move(rows));
}

// Why a dialog's last write failed, said in the dialog among its fields (the page's messages lie under it);
// the dialog's content scrolls to it when it shows or changes, so it is never said out of sight.
ui::Node dialogFailure(const ui::Theme& theme, ui::Key key, std::string message);

// The `notice` of a `formDialogBody` whose last write failed with `failure`; none without one.
inline std::optional<ui::Node> failureNotice(ui::BuildContext& context, ui::Key key, const std::optional<std::string>& failure) {
  if (!failure) return std::nullopt;
  return dialogFailure(context.theme(), std::move(key), *failure);
}

// After a dialog's write: without a failure the dialog closes with true; with one it stays (false).
inline bool closedOnSuccess(ui::BuildContext& context, const std::exception_ptr& failure) {
  if (failure) return false;
  ui::closePopup(context, true);
  return true;
}
