#pragma once
// The whole toolkit: what screens include.
//
// Writing a screen
//
//   class CustomerList : public ui::StatefulView {        // state lives in the view object
//     ui::TextController search_;                          // controllers too
//     ui::Node build(ui::BuildContext& context) override {
//       return ui::Column{.gap = 12, .children = {
//           ui::TextField{.controller = &search_, .hint = "Search...",
//                         .onChanged = [this](const std::string& text) { setState([&] { query_ = text; }); }},
//           ui::Expanded{.child = ui::Scroll{.child = rows(context)}},
//       }};
//     }
//   };
//   ... ui::view<CustomerList>() ...                      // places it; ui::view<V>({...props}) for StatefulViewOf<P>
//
// - Node kinds are aggregates: name fields with designated initialisers, in declaration order. `key` is
//   always the first field (`ui::Box{.key = id, .padding = ..., .child = ...}`), `child` / `children` last.
// - A stateless piece is a struct with `ui::Node build(ui::BuildContext&) const` and its own props; it is a
//   node kind at once (`PageHeader{.title = "Customers"}`).
// - Give list rows a key (`.key = customer.id`) so their state and focus follow them when the list
//   changes; a new key starts a row afresh.
// - `context.theme()` is the theme, `context.metrics()` the window size and text scale;
//   `ResponsiveBreakpoints::isDesktop(context)` the width class; `LayoutBuilder` sees the width it gets.
// - Keys: wrap a page in `ui::Focus{.onKey = ...}` to see keys from anything focused inside it, text
//   fields included; `engine.focus().addPreHandler` sees every key first.
// - A new kind of node: a props struct, a `createElement(const Props&)` next to it returning an
//   `ElementOf<Props>` subclass that overrides mount/didUpdate (children), performLayout and paint.
//
// Testing a screen: see testing/tester.hpp (`ui::testing::Tester`, `ui::testing::find`).

#include "ui/controls.hpp"
#include "ui/element.hpp"
#include "ui/engine.hpp"
#include "ui/focus.hpp"
#include "ui/form_errors.hpp"
#include "ui/gesture.hpp"
#include "ui/keys.hpp"
#include "ui/layout.hpp"
#include "ui/node.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
