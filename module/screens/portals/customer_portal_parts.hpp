#pragma once
// The page pieces the customer portal's sections share: the section card, the empty and error texts, the
// loading placeholder, the muted text colour and the portal's signal colours.

#include <functional>
#include <string>

#include "core/widgets/tones.hpp"
#include "state/async_value.hpp"
#include "ui/ui.hpp"

namespace customer_portal {

using tones::kAmber;
using tones::kGreen;
using tones::kRed;
using tones::kSlate;

ui::Color muted(ui::BuildContext& context);
ui::Node portalSection(std::string heading, std::string subtitle, ui::Node action, ui::Node child, ui::Key key = {});
ui::Node surface(ui::Node child, ui::Key key = {});
ui::Node emptyText(ui::BuildContext& context, const std::string& text);
ui::Node errorCard(const std::string& message);
ui::Node cardSkeleton(double height);
ui::Node compactOutlined(std::string label, std::function<void()> onPressed, ui::Key key = {});

// One asynchronous block: the placeholder of its height while loading, the failure's message on error.
template <typename T, typename F>
ui::Node block(const state::AsyncValue<T>& source, double height, F&& onData) {
  return source.when([&](const T& value) { return ui::Node(onData(value)); },
                     [](std::exception_ptr, const std::string& message) { return errorCard(message); },
                     [height] { return cardSkeleton(height); });
}

}  // namespace customer_portal
