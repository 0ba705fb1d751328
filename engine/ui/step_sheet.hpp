#pragma once
// The body of a sheet or dialog that walks through steps: the title with a close button, the step bar,
// the current step's page in a scrolling area, an optional footer, and the buttons — "Back" from the
// second step on, "Next" on every step but the last, which carries the finish button. The bar only goes
// back: a tap on a done step returns to it.
//
//   auto saved = co_await ui::showBottomSheet<json>(context, options, [&](ui::BuildContext&) -> ui::Node {
//     return ui::StepSheet{.title = "New herd", .steps = {"Animals", "Health", "Check"},
//                          .page = [&](ui::BuildContext& c, int step) { return pageOf(c, step); },
//                          .canAdvance = [&](int step) { return checkStep(step); },
//                          .onFinish = [&] { save(); }};
//   });
//
// A sheet opened from inside it stacks over it; Escape and the back action close the top one first, and
// the focus goes back to what opened it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/element.hpp"

namespace ui {

struct StepSheet {
  Key key = {};
  std::string title = {};
  std::vector<std::string> steps = {};  // the bar's labels, one per page; with fewer than two there is no bar
  // The page shown, when the caller keeps it (and moves it in onStepChanged); else the sheet keeps its
  // own, from the first page.
  std::optional<int> step = {};
  std::function<void(int step)> onStepChanged = {};
  std::function<Node(BuildContext& context, int step)> page = {};
  std::function<bool(int step)> canAdvance = {};  // asked by Next: false stays on the step
  std::function<void()> onFinish = {};
  Node footer = {};           // between the page and the buttons (a total, a failure)
  bool busy = false;          // the finish button spins; Back, Next, the bar and close are off
  bool closeButton = true;    // beside the title; closes the pop-up around the sheet with no value
  std::string backLabel = "Back";
  std::string nextLabel = "Next";
  std::string finishLabel = "Save";
  std::string finishIcon = "check";
  // The height of the page area, the same on every step (of the window's height; less when the pop-up
  // has less room), so the buttons stay where they are as the steps change.
  double maxPageHeightFactor = 0.62;
  Node build(BuildContext& context) const;
};

// The page area of a wizard, for a Column in a pop-up: each step's page scrolls in one height,
// `heightFactor` of the window's (less when the pop-up has less room), so the buttons under it keep their
// place from step to step. A page of its own per step: its scrolling starts afresh on each.
Node stepPage(BuildContext& context, int step, Node page, double heightFactor = 0.62);

// "Step 2 of 4: Health": the line under a narrow window's step bar.
std::string stepCaption(const std::vector<std::string>& steps, int step);

}  // namespace ui
