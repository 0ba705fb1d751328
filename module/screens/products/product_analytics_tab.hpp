#pragma once
// The Analytics tab of the product detail screen: what the server computed for the product over 30 days
// (sales figures, the stock position, the sales trend, pharmacy batches where batches are tracked, and
// recent stock movements), formatted as it came. A section the answer lacks reads as empty; nothing is
// worked out here.

#include <functional>
#include <string>

#include "core/utils/json.hpp"
#include "ui/ui.hpp"

struct ProductAnalyticsContent {
  nlohmann::json analytics;
  ui::Node build(ui::BuildContext& context) const;
};

// The failure's message centred under an error icon, with "Retry".
struct AnalyticsError {
  std::string message;
  std::function<void()> onRetry = {};
  ui::Node build(ui::BuildContext& context) const;
};
