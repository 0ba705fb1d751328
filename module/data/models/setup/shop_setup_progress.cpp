/*
 * Turns the server's set-up checklist into progress and step structs, and answers which steps are
 * settled and which keys are known. Lookups of switches, counts and the step list go through one
 * helper that treats a missing key and a null alike, so both leave a switch off, a count at zero
 * and the list empty. The done and total counts are copied from the answer while settled() is
 * worked out from the steps, so the two can differ.
 */
#include "data/models/setup/shop_setup_progress.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/utils/json_fields.hpp"

namespace {

using json = nlohmann::json;

// The pointer refers into `object`, so it is valid only while that JSON value lives unchanged.
const json* field(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

bool onlyTrue(const json& object, const char* key) {
  const json* value = field(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::int64_t number(const json& object, const char* key) {
  const json* value = field(object, key);
  if (value == nullptr) return 0;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  // A fraction is cut toward zero, so 2.9 becomes 2; a text such as "3" is not converted and
  // throws below.
  if (value->is_number_float()) return static_cast<std::int64_t>(value->get<double>());
  throw JsonReadError(std::string("\"") + key + "\" must be a number, not " + value->dump());
}

}  // namespace

ShopSetupStep ShopSetupStep::fromJson(const json& object) {
  ShopSetupStep step;
  auto key = object.find("key");
  if (key == object.end()) {
    // A step without a key gets the text "null", which isKnownShopSetupStep does not accept.
    step.key = "null";
  } else {
    step.key = json_value::text(*key).value_or(key->dump());
  }
  step.optional = onlyTrue(object, "optional");
  step.done = onlyTrue(object, "done");
  step.skipped = onlyTrue(object, "skipped");
  step.count = number(object, "count");
  return step;
}

int ShopSetupProgress::settled() const {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), [](const ShopSetupStep& s) { return s.settled(); }));
}

ShopSetupProgress ShopSetupProgress::fromJson(const json& object) {
  requireObject(object, "set-up progress");
  ShopSetupProgress progress;
  if (const json* steps = field(object, "steps")) {
    if (!steps->is_array()) throw JsonReadError("\"steps\" must be a list, not " + steps->dump());
    for (const json& element : *steps) {
      // An element that is no object is dropped silently, but a bad count inside an object element
      // throws and ends the whole read.
      if (element.is_object()) progress.steps.push_back(ShopSetupStep::fromJson(element));
    }
  }
  progress.done = number(object, "done");
  progress.total = number(object, "total");
  progress.readyToSell = onlyTrue(object, "ready_to_sell");
  progress.finished = onlyTrue(object, "finished");
  progress.dismissed = onlyTrue(object, "dismissed");
  return progress;
}

bool isKnownShopSetupStep(const std::string& key) {
  static constexpr std::array<std::string_view, 10> kKnown{"business", "categories", "first_sale", "payments", "products",
                                                           "register", "staff", "stock", "taxes", "warehouse"};
  // The match is exact and case-sensitive; the scan is linear, so the list need not stay sorted.
  return std::find(kKnown.begin(), kKnown.end(), key) != kKnown.end();
}
