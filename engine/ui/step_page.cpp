/*
 * Captions a wizard's current step and gives its pages a common height.
 */
#include "ui/step_page.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ui/layout.hpp"
#include "ui/scroll.hpp"
#include "ui/theme.hpp"

namespace ui {

std::string stepCaption(const std::vector<std::string>& steps, int step) {
  if (steps.empty()) return {};
  // The empty check must come first, as clamp needs low <= high. Step 7 of 3 gives "Step 3 of 3".
  const int at = std::clamp(step, 0, int(steps.size()) - 1);
  return fmt::format("Step {} of {}: {}", at + 1, steps.size(), steps[std::size_t(at)]);
}

Node stepPage(BuildContext& context, int step, Node page, double heightFactor) {
  return Flexible{.child = Box{.height = context.metrics().size.height * heightFactor,
                               .child = Scroll{.key = "step-" + std::to_string(step), .child = std::move(page)}}};
}

}  // namespace ui
