/*
 * Lays out a step-by-step sheet and moves between its pages. Each build settles on one valid page
 * index, and the step bar, caption, page and buttons are all made from it. Bar taps, Back and Next
 * meet in one place that either updates the sheet's own index or leaves the move to the caller who
 * supplied the step.
 */
#include "ui/step_sheet.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ui/controls.hpp"
#include "ui/layout.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

std::string stepCaption(const std::vector<std::string>& steps, int step) {
  if (steps.empty()) return {};
  // Only reached with at least one step, which keeps the upper bound at 0 or more.
  const int at = std::clamp(step, 0, int(steps.size()) - 1);
  return fmt::format("Step {} of {}: {}", at + 1, steps.size(), steps[std::size_t(at)]);
}

// The height comes from the window, not the page: 0.62 of 1000 pixels is 620 for a short or a long
// page. Flexible lets it shrink, and the key differs per step so that scrolling is not carried
// over.
Node stepPage(BuildContext& context, int step, Node page, double heightFactor) {
  return Flexible{.child = Box{.height = context.metrics().size.height * heightFactor,
                               .child = Scroll{.key = "step-" + std::to_string(step), .child = std::move(page)}}};
}

namespace {

class StepSheetView final : public StatefulViewOf<StepSheet> {
 public:
  Node build(BuildContext& context) override {
    const StepSheet& p = props();
    const Theme& theme = context.theme();
    // With no steps there is still one page, both first and last, so it gets the finish button.
    // The clamp also covers a list that has become shorter than the kept index.
    const int pages = std::max<int>(1, int(p.steps.size()));
    const int at = std::clamp(p.step.value_or(own_), 0, pages - 1);
    const bool last = at + 1 == pages;

    Nodes column;
    Nodes head{Expanded{.child = Text{.text = p.title, .style = theme.text.titleLarge.merge({.weight = 700}), .maxLines = 2}}};
    if (p.closeButton) {
      head.push_back(IconButton{.key = "step-sheet-close", .icon = "close",
                                .onPressed = [this] { closePopup(this->context()); }, .enabled = !p.busy, .tooltip = "Close"});
    }
    column.push_back(Row{.gap = 8, .children = std::move(head)});
    if (p.steps.size() >= 2) {
      std::function<void(int)> back;
      // While busy the callback stays empty, so taps on the bar do nothing.
      if (!p.busy) back = [this](int index) { goTo(index); };
      column.push_back(StepIndicator{.key = "step-sheet-bar", .steps = p.steps, .current = at, .onStepTapped = back});
      if (ResponsiveBreakpoints::isMobile(context.metrics().size.width)) {
        column.push_back(Text{.text = stepCaption(p.steps, at),
                              .style = {.size = 12, .weight = 600, .color = theme.colors.primary}, .maxLines = 1});
      }
    }
    Node page = p.page ? p.page(context, at) : Node{};
    column.push_back(stepPage(context, at, std::move(page), p.maxPageHeightFactor));
    if (p.footer) column.push_back(p.footer);

    Nodes buttons;
    if (at > 0) {
      buttons.push_back(Button{.key = "step-sheet-back", .label = p.backLabel, .icon = "arrow_back",
                               .variant = ButtonVariant::text,
                               .onPressed = p.busy ? std::function<void()>{} : std::function<void()>([this, at] { goTo(at - 1); })});
    }
    // Keeps the forward button at the right edge, also on the first page where Back is absent.
    buttons.push_back(Spacer{});
    if (last) {
      buttons.push_back(Button{.key = "step-sheet-finish", .label = p.finishLabel, .icon = p.finishIcon,
                               .onPressed = p.onFinish, .loading = p.busy});
    } else {
      buttons.push_back(Button{.key = "step-sheet-next", .label = p.nextLabel, .icon = "arrow_forward",
                               .onPressed = p.busy ? std::function<void()>{} : std::function<void()>([this, at] { next(at); })});
    }
    column.push_back(Row{.gap = 8, .children = std::move(buttons)});
    return Box{.padding = EdgeInsets::only(20, 16, 20, 20),
               .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min, .children = std::move(column)}};
  }

 private:
  // A missing `canAdvance` lets every step pass. Back and the bar skip this check by calling goTo
  // directly.
  void next(int at) {
    if (props().canAdvance && !props().canAdvance(at)) return;
    goTo(at + 1);
  }

  void goTo(int index) {
    const int pages = std::max<int>(1, int(props().steps.size()));
    index = std::clamp(index, 0, pages - 1);
    // Copied before setState, so the call below does not depend on the props afterwards.
    const auto changed = props().onStepChanged;
    // When the caller keeps the step, `own_` is left alone and the page changes only once a new
    // `step` arrives.
    if (!props().step) setState([&] { own_ = index; });
    if (changed) changed(index);
  }

  int own_ = 0;
};

}  // namespace

Node StepSheet::build(BuildContext&) const { return view<StepSheetView>(*this, key); }

}  // namespace ui
