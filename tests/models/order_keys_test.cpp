#include "data/models/pos/order_keys.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Line = OrderSummary::Line;

TEST(OrderSummaryLines, StoredLinesReadBackAndOddEntriesAreSkipped) {
  const struct {
    const char* text;
    std::vector<Line> lines;
  } cases[] = {
      {R"([["SKU1","Tea",2,10.5],["","Cake",1,3]])", {{"SKU1", "Tea", 2, 10.5}, {"", "Cake", 1, 3}}},
      {"[]", {}},
      // Entries of the wrong size or kinds, or holding a list or an object, are skipped; the rest stay.
      {R"([["A","a",1],["B","b",1,2,3],[1,"c",1,2],["D","d","1",2],["E",["e"],1,2],["F","f",{"x":1},2],)"
       R"(["G","g",1,2],{"sku":"H"},7,null,["I","i",-1,2.25]])",
       {{"G", "g", 1, 2}, {"I", "i", -1, 2.25}}},
      // A text that is no list, or does not parse, gives none.
      {R"({"sku":"A"})", {}},
      {"\"text\"", {}},
      {R"([["A","a",1,2])", {}},
      {R"([["A","a",1,2]] trailing)", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderSummary::linesOf(c.text), c.lines) << c.text;
}

TEST(OrderSummaryLines, TheStoredTextOfASummaryReadsBackAsItsLines) {
  OrderSummary summary;
  summary.lines = {{"S\"1", "Tea \\ \u00e9", 3, 0.1}, {"", "", 0, 0}};
  EXPECT_EQ(OrderSummary::linesOf(summary.linesText()), summary.lines);
}

}  // namespace
