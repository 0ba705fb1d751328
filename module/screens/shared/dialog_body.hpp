#pragma once
// The body of the shared dialogs and sheets: 20 of padding around a column of full-width rows that is as
// tall as its content.

#include "ui/ui.hpp"

inline ui::Node dialogBody(double gap, ui::Nodes children) {
  return ui::Box{.padding = ui::EdgeInsets::all(20),
                 .child = ui::Column{.gap = gap,
                                     .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .mainAxisSize = ui::MainAxisSize::min,
                                     .children = std::move(children)}};
}
