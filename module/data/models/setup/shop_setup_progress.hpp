#pragma once
// The shop's set-up checklist as the server keeps it: its steps, how many are done, and whether the guide
// is finished or dismissed. Read strictly: a switch is on only for a JSON true, a count must be a number.

#include <cstdint>
#include <string>
#include <vector>

#include "core/utils/json.hpp"

struct ShopSetupStep {
  std::string key;
  bool optional = false;
  bool done = false;
  bool skipped = false;
  std::int64_t count = 0;

  bool settled() const { return done || skipped; }

  // Throws `JsonReadError` when "count" is neither missing, null nor a number.
  static ShopSetupStep fromJson(const nlohmann::json& json);
};

struct ShopSetupProgress {
  std::vector<ShopSetupStep> steps;
  std::int64_t done = 0;
  std::int64_t total = 0;
  bool readyToSell = false;
  bool finished = false;
  bool dismissed = false;

  // The steps that are done or skipped.
  int settled() const;

  // Throws `JsonReadError` for a number of another type, or "steps" that is not a list.
  static ShopSetupProgress fromJson(const nlohmann::json& json);
};

// The step keys the set-up screen shows, in no particular order (the server's order is kept).
bool isKnownShopSetupStep(const std::string& key);
