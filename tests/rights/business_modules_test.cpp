/*
 * Pins how a module record is read from JSON, how a list of records becomes a set of active keys,
 * and which list wins when a load falls back. The load tests replace the server with queues of
 * scripted answers and a log of the calls made. `loadActiveBusinessModules` gets lambdas that
 * point back into that script, so the script must outlive the awaited run. `ManualLoop::await`
 * then yields the result or throws the run's failure, and the log shows which calls it took.
 */
#include <stdexcept>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "core/utils/json_fields.hpp"
#include "providers/active_business_modules.hpp"

namespace {

using nlohmann::json;
using Keys = std::optional<std::set<std::string>>;

// The key goes in untouched, so blanks and capitals reach the function under test.
BusinessModule module(std::string key, bool enabled = true) {
  BusinessModule m;
  m.key = std::move(key);
  m.isEnabled = enabled;
  return m;
}

TEST(BusinessModule, ReadsAlternativesFlagsAndTolerantValues) {
  // Numbers count as on unless zero, and text only when it spells "true" in some case, so "yes" is
  // off. A null passes the question on to the next key: `is_enabled` null with `enabled` 2.5 gives
  // true. A false does not, so `is_enabled` false beats `enabled` true.
  const struct {
    json object;
    bool enabled;
  } flags[] = {
      {{{"active", 1}}, true},
      {{{"is_enabled", "yes"}}, false},
      {{{"is_enabled", "TRUE"}}, true},
      {{{"is_enabled", nullptr}, {"enabled", 2.5}}, true},
      {{{"is_enabled", false}, {"enabled", true}}, false},
      {{{"is_active", 0}}, false},
      {json::object(), false},
  };
  for (const auto& c : flags) EXPECT_EQ(BusinessModule::fromJson(c.object).isEnabled, c.enabled) << c.object.dump();

  // Every key here except `dependencies`, `display_order`, `config` and `metadata` is an
  // alternative spelling. Kinds are converted where possible: the name 7 becomes "7", the order
  // "3" becomes 3 and the dependency 2 becomes "2". A `config` that is text is replaced by an
  // empty object instead of failing the read.
  const BusinessModule m = BusinessModule::fromJson({{"module_key", "POS"},
                                                     {"display_name", 7},
                                                     {"type", "core"},
                                                     {"group", "sales"},
                                                     {"path", "/pos"},
                                                     {"display_order", "3"},
                                                     {"dependencies", {"products", 2}},
                                                     {"config", "none"},
                                                     {"metadata", {{"tier", "basic"}}}});
  EXPECT_EQ(m.key, "POS");
  EXPECT_EQ(m.name, "7");
  EXPECT_EQ(m.moduleType, "core");
  EXPECT_EQ(m.category, "sales");
  EXPECT_EQ(m.route, "/pos");
  EXPECT_EQ(m.displayOrder, 3);
  EXPECT_EQ(m.dependencies, (std::vector<std::string>{"products", "2"}));
  EXPECT_EQ(m.config, json::object());
  // Holds only while `toJson` writes keys that `fromJson` reads, whichever alternative the value
  // first came from.
  EXPECT_EQ(BusinessModule::fromJson(m.toJson()), m);
  // A real order is truncated, not rounded: 4.8 gives 4. The text under `dependencies` must not
  // make the read throw.
  EXPECT_EQ(BusinessModule::fromJson({{"display_order", 4.8}, {"dependencies", "pos"}}).displayOrder, 4);
  EXPECT_EQ(BusinessModule::fromJson(json::object()).moduleType, "optional");

  // Unlike the name, the description and the icon are not converted: a wrong kind fails the whole
  // read, as does a value that is no object.
  EXPECT_THROW(BusinessModule::fromJson({{"description", 5}}), JsonReadError);
  EXPECT_THROW(BusinessModule::fromJson({{"icon", json::object()}}), JsonReadError);
  EXPECT_THROW(BusinessModule::fromJson("pos"), JsonReadError);
}

TEST(BusinessModule, KeysAndSubmodules) {
  // Keys are trimmed and lower-cased, then blank and switched-off ones drop out: " POS " becomes
  // "pos", " " and "Bar" vanish.
  EXPECT_EQ(activeModuleKeysOf({module(" POS "), module(" "), module("Bar", false), module("hotel")}),
            Keys(std::set<std::string>{"pos", "hotel"}));
  // A list with everything off gives an empty set, an empty list gives no set. Callers can tell
  // the two apart, so they must not be merged.
  EXPECT_EQ(activeModuleKeysOf({module("pos", false)}), Keys(std::set<std::string>{}));
  EXPECT_EQ(activeModuleKeysOf({}), std::nullopt);

  EXPECT_TRUE(AgribusinessSubmoduleKeys::isSubmodule(" Agribusiness_Crops "));
  EXPECT_FALSE(AgribusinessSubmoduleKeys::isSubmodule("agribusiness"));
  // "Agribusiness" without one of its submodules leaves a list undetailed, even beside "pos".
  // Adding "agribusiness_crops" makes it detailed, and a list without agribusiness is detailed as
  // it stands.
  EXPECT_FALSE(hasDetailedActiveModuleSet({module("pos"), module("Agribusiness")}));
  EXPECT_TRUE(hasDetailedActiveModuleSet({module("agribusiness"), module("agribusiness_crops")}));
  EXPECT_TRUE(hasDetailedActiveModuleSet({module("pos")}));
  EXPECT_FALSE(hasDetailedActiveModuleSet({}));
}

TEST(BusinessModule, LastGoodListPerBusiness) {
  LastGoodBusinessModules lastGood;
  // A blank business name and an empty list are both refused with false, so an empty answer can't
  // become the last good list.
  EXPECT_FALSE(lastGood.remember("  ", {module("pos")}));
  EXPECT_FALSE(lastGood.remember("acme", {}));
  EXPECT_EQ(lastGood.find("acme"), nullptr);
  // Copied before the first successful `remember`, to show below that the later write doesn't
  // reach it.
  const LastGoodBusinessModules before = lastGood;
  EXPECT_TRUE(lastGood.remember(" acme", {module("pos")}));
  EXPECT_EQ(lastGood.find("acme"), nullptr);  // kept under the name as given
  ASSERT_NE(lastGood.find(" acme"), nullptr);
  EXPECT_EQ(lastGood.find(" acme")->front().key, "pos");
  EXPECT_EQ(before.find(" acme"), nullptr);  // copies are independent

  // With the first argument true and no result, the last good list supplies the keys. With false
  // it is ignored, so a missing result gives no set even though a list is remembered.
  EXPECT_EQ(visibleModuleKeys(true, nullptr, lastGood.find(" acme").get()), Keys(std::set<std::string>{"pos"}));
  EXPECT_EQ(visibleModuleKeys(true, nullptr, nullptr), std::nullopt);
  const BusinessModuleList result{module("bar")};
  EXPECT_EQ(visibleModuleKeys(false, &result, lastGood.find(" acme").get()), Keys(std::set<std::string>{"bar"}));
  EXPECT_EQ(visibleModuleKeys(false, nullptr, lastGood.find(" acme").get()), std::nullopt);
}

// A scripted server: each call answers its next list or failure.
struct ScriptedModules {
  using Script = std::vector<std::variant<BusinessModuleList, std::string>>;
  // Each queue is used up from the front; a list is a successful answer and a string is the
  // message of a failure.
  Script active = {};
  Script full = {};
  Script initialized = {};
  std::vector<std::string> calls = {};

  // `co_return` makes this a coroutine, so both throws go to the task and surface when it is
  // awaited. The script is held by reference and must still exist then.
  static async::Task<BusinessModuleList> answer(Script& script) {
    if (script.empty()) throw std::runtime_error("unexpected call");
    // This has to be a copy: `erase` shifts the remaining answers forward, and a reference would
    // then show the next one.
    auto next = script.front();
    script.erase(script.begin());
    if (const auto* failure = std::get_if<std::string>(&next)) throw std::runtime_error(*failure);
    co_return std::get<BusinessModuleList>(next);
  }

  // The log entry is written in the lambda itself, not in the coroutine, so `calls` follows the
  // order in which the requests were made.
  BusinessModuleCalls calls_() {
    return {
        .getBusinessModules = [this](bool activeOnly) {
          calls.push_back(activeOnly ? "active" : "full");
          return answer(activeOnly ? active : full);
        },
        .initializeBusinessModules = [this] {
          calls.push_back("initialize");
          return answer(initialized);
        },
    };
  }
};

struct RunCase {
  const char* what;
  ScriptedModules server;
  std::optional<BusinessModuleList> lastGood;
  std::vector<std::string> resultKeys;  // empty with `failure` set: the run fails
  // True in the rows whose modules come from this run's answers, false where the previous list
  // stands or nothing is found.
  bool isNewLastGood;
  std::vector<std::string> calls;
  // When set, only the message and the calls are compared; `resultKeys` and `isNewLastGood` are
  // not.
  std::optional<std::string> failure = std::nullopt;
};

TEST(ActiveBusinessModules, FallbacksOfARun) {
  const BusinessModuleList previous{module("pos"), module("bakery")};
  // A detailed active list ends the run after one call; otherwise the full list is asked too.
  // Initialisation follows only when both lists are empty, not when the full list has modules that
  // are all off. If it returns nothing, the full list is read once more, which gives the four
  // calls of the fourth row. When both reads fail, the full list's message is reported; when the
  // full list merely has nothing on, the active one's is.
  RunCase cases[] = {
      {"undetailed active list: the full list decides",
       {.active = {BusinessModuleList{module("pos"), module("agribusiness")}},
        .full = {BusinessModuleList{module("pos"), module("agribusiness"), module("agribusiness_dairy"),
                                    module("agribusiness_crops", false)}}},
       std::nullopt, {"pos", "agribusiness", "agribusiness_dairy"}, true, {"active", "full"}},
      {"detailed active list: no further call",
       {.active = {BusinessModuleList{module("agribusiness"), module("agribusiness_crops")}}},
       std::nullopt, {"agribusiness", "agribusiness_crops"}, true, {"active"}},
      {"empty lists: initialised modules",
       {.active = {BusinessModuleList{}},
        .full = {BusinessModuleList{}},
        .initialized = {BusinessModuleList{module("pos"), module("sales"), module("bar", false)}}},
       std::nullopt, {"pos", "sales"}, true, {"active", "full", "initialize"}},
      {"initialisation empty: the full list read again",
       {.active = {BusinessModuleList{}},
        .full = {BusinessModuleList{}, BusinessModuleList{module("pos")}},
        .initialized = {BusinessModuleList{}}},
       std::nullopt, {"pos"}, true, {"active", "full", "initialize", "full"}},
      {"active failed, full list all off, no last good: the active failure",
       {.active = {std::string("Select a business to continue.")}, .full = {BusinessModuleList{module("pos", false)}}},
       std::nullopt, {}, false, {"active", "full"}, "Select a business to continue."},
      {"active failed, full list all off, last good",
       {.active = {std::string("offline")}, .full = {BusinessModuleList{module("pos", false)}}},
       previous, {"pos", "bakery"}, false, {"active", "full"}},
      {"both fail with a last good list",
       {.active = {std::string("offline")}, .full = {std::string("still offline")}},
       previous, {"pos", "bakery"}, false, {"active", "full"}},
      {"both fail without one: the full list's failure",
       {.active = {std::string("offline")}, .full = {std::string("still offline")}},
       std::nullopt, {}, false, {"active", "full"}, "still offline"},
      {"full list fails: the undetailed active list",
       {.active = {BusinessModuleList{module("agribusiness")}}, .full = {std::string("offline")}},
       previous, {"agribusiness"}, true, {"active", "full"}},
      {"nothing switched on, last good stands",
       {.active = {BusinessModuleList{}}, .full = {BusinessModuleList{module("pos", false)}}},
       previous, {"pos", "bakery"}, false, {"active", "full"}},
      {"nothing switched on, undetailed active list",
       {.active = {BusinessModuleList{module("agribusiness")}}, .full = {BusinessModuleList{module("pos", false)}}},
       std::nullopt, {"agribusiness"}, true, {"active", "full"}},
      {"nothing switched on anywhere",
       {.active = {BusinessModuleList{}}, .full = {BusinessModuleList{module("pos", false)}}},
       std::nullopt, {}, false, {"active", "full"}},
  };
  // Not const, because a run uses up the scripted answers and appends to the log.
  for (auto& c : cases) {
    async::ManualLoop loop;
    auto lastGood = c.lastGood ? std::make_shared<const BusinessModuleList>(*c.lastGood) : nullptr;
    auto run = loadActiveBusinessModules(c.server.calls_(), "acme", lastGood);
    if (c.failure) {
      try {
        loop.await(run);
        // Reached only if `await` returned, so a run that wrongly succeeds can't pass unnoticed.
        ADD_FAILURE() << c.what << ": the run succeeded";
      } catch (const std::runtime_error& failure) {
        EXPECT_EQ(failure.what(), *c.failure) << c.what;
      }
    } else {
      const ActiveModulesResult result = loop.await(run);
      std::vector<std::string> keys;
      for (const auto& m : result.modules) keys.push_back(m.key);
      // Compares vectors, so the order of the modules counts as well.
      EXPECT_EQ(keys, c.resultKeys) << c.what;
      EXPECT_EQ(result.isNewLastGood, c.isNewLastGood) << c.what;
    }
    // Checked for failed runs too: a wrong fallback path shows here even when its outcome happens
    // to match.
    EXPECT_EQ(c.server.calls, c.calls) << c.what;
  }
}

TEST(ActiveBusinessModules, WithoutBusinessNothingIsAsked) {
  async::ManualLoop loop;
  ScriptedModules server;
  // The queues are empty, so a request would fail the run with "unexpected call" besides leaving
  // an entry in the log.
  const ActiveModulesResult result = loop.await(loadActiveBusinessModules(server.calls_(), "", nullptr));
  EXPECT_TRUE(result.modules.empty());
  EXPECT_FALSE(result.isNewLastGood);
  EXPECT_TRUE(server.calls.empty());
}

}  // namespace
