#include "data/models/pos/order_keys.hpp"

#include <bit>
#include <cstdint>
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
      // Blanks, escapes, other scripts and every form of number read as the parser reads them.
      {R"( [ ["A" , "a\"b\u00e9" , 1e2 , -0 ] ,["\u00e9té","",2.5E-1,-0.0]] )",
       {{"A", "a\"b\u00e9", 100, 0}, {"\u00e9t\u00e9", "", 0.25, -0.0}}},
      {R"([["A","a",18446744073709551615,9223372036854775807]])",
       {{"A", "a", 18446744073709551615.0, 9223372036854775807.0}}},
      // Numbers that are not JSON, or out of range, spoil the whole text.
      {R"([["A","a",01,2]])", {}},
      {R"([["A","a",1.,2]])", {}},
      {R"([["A","a",+1,2]])", {}},
      {R"([["A","a",1e999,2]])", {}},
      {R"([["A","a",1,2],])", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderSummary::linesOf(c.text), c.lines) << c.text;
}

TEST(OrderSummaryLines, TheStoredTextOfASummaryReadsBackAsItsLines) {
  OrderSummary summary;
  summary.lines = {{"S\"1", "Tea \\ \u00e9", 3, 0.1}, {"", "", 0, 0}};
  EXPECT_EQ(OrderSummary::linesOf(summary.linesText()), summary.lines);
  // Numbers come back bit for bit, whatever their form in the text.
  summary.lines.clear();
  for (const double value : {0.1, 1.0 / 3, 2.0, -7.25, 1e-7, 123456789.125, 1e21, 4.9e-324, 1.7976931348623157e308, -0.0}) {
    summary.lines.push_back({"S", "N", value, -value});
  }
  const auto read = OrderSummary::linesOf(summary.linesText());
  ASSERT_EQ(read.size(), summary.lines.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read[i].quantity), std::bit_cast<std::uint64_t>(summary.lines[i].quantity)) << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read[i].totalPrice), std::bit_cast<std::uint64_t>(summary.lines[i].totalPrice)) << i;
  }
}

}  // namespace
