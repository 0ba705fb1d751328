#pragma once
// What the set-up checklist shows of each step it knows: title, description, icon, the pages that do
// the step, and the count text of a done step.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ShopSetupStep;

struct ShopSetupStepAction {
  std::string label;
  std::string icon;
  std::string route;
};

struct ShopSetupStepInfo {
  std::string title;
  std::string description;
  std::string icon;
  std::vector<ShopSetupStepAction> actions;
};

// None for a key the checklist does not show.
const ShopSetupStepInfo* shopSetupStepInfo(const std::string& key);

// "1 tax rate", "0 tax rates", "2 categories" (with the plural given).
std::string setupPlural(std::int64_t count, const std::string& word, std::optional<std::string> plural = std::nullopt);

// The line under a done step's title ("Phone and address set", "3 products in stock").
std::string shopSetupCountText(const ShopSetupStep& step);

// The status line of a step: its count text when done, else "Skipped - you can do it any time",
// "Optional", "Next step" or "To do".
std::string shopSetupStatusText(const ShopSetupStep& step, bool next);
