// The program's one random source and the keys made from it, and the hash that stays the same across runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "core/utils/client_keys.hpp"
#include "core/utils/stable_hash.hpp"

namespace {

TEST(StableHash, GivesTheSameValueInEveryRun) {
  // 64-bit FNV-1a's published values: a change of the function changes every derived identifier.
  EXPECT_EQ(stableHash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(stableHash("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(stableHash("foobar"), 0x85944171f73967e8ULL);
  EXPECT_EQ(stableNegativeId(""), -0x04222325LL - 1);
  EXPECT_EQ(stableNegativeId("foobar"), -0x773967e8LL - 1);
}

TEST(ClientKeys, KeysHaveTheirFormsAndNeverRepeat) {
  const struct {
    std::string (*make)();
    const char* form;
  } kinds[] = {
      {[] { return newClientKey("customer"); }, "customer-[0-9a-f]{32}"},
      {[] { return randomUuid(); }, "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"},
  };
  for (const auto& kind : kinds) {
    const std::regex form(kind.form);
    std::set<std::string> seen;
    for (int i = 0; i < 20000; ++i) {
      const std::string key = kind.make();
      ASSERT_TRUE(std::regex_match(key, form)) << key;
      ASSERT_TRUE(seen.insert(key).second) << "repeated " << key;
    }
  }
  // The clock form: its number is below 2 to the 30th (the clock tells keys of one moment apart).
  const std::regex clockForm("1718000000000000-(0|[1-9][0-9]{0,9})");
  long long largest = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string key = clockClientKey(1718000000000000);
    ASSERT_TRUE(std::regex_match(key, clockForm)) << key;
    largest = std::max(largest, std::stoll(key.substr(17)));
  }
  EXPECT_LT(largest, 1LL << 30);
  EXPECT_GT(largest, 1LL << 29);
}

TEST(ClientKeys, DrawsAreEvenAndRepeatFromASeed) {
  seedRandomSource(7);
  const std::string first = randomHex(20);
  seedRandomSource(7);
  EXPECT_EQ(randomHex(20), first);
  EXPECT_EQ(first.size(), 40u);

  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 30000; ++i) ++counts[randomBelow(3)];
  for (int count : counts) EXPECT_NEAR(count, 10000, 600);
  EXPECT_EQ(randomBelow(0), 0u);
  EXPECT_EQ(randomBelow(1), 0u);
}

}  // namespace
