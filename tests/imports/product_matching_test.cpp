/*
 * Tests the way from a typed product name to a chosen entry: normaliseName brings spellings to one
 * form, matchCatalog scores the entries, and confidentMatch gives the top one if its score and
 * lead allow. Each test builds its own entries, so they run in any order.
 */
#include "core/utils/product_matching.hpp"

#include <gtest/gtest.h>

namespace {

std::vector<CatalogEntry<int>> catalogue() {
  return {{1, "Paracetamol 500 mg Tablets", "PAR500"}, {2, "Amoxicillin 500mg Capsules"},
          {3, "Amoxicillin 250mg Capsules"},           {4, "Coca-Cola 500ml"},
          {5, "Coca Cola 2 l"},                        {6, "Sugar 1kg", "", "6001234567890"}};
}

double scoreOf(const std::vector<CatalogMatch<int>>& matches, int item) {
  for (const auto& match : matches) {
    if (match.entry.item() == item) return match.score;
  }
  return -1;
}

TEST(NormaliseName, JoinsStrengthsAndDropsPunctuation) {
  EXPECT_EQ(normaliseName("Paracetamol 500 MG Tablets"), "paracetamol 500mg tablets");
  EXPECT_EQ(normaliseName("Salt & Pepper  (2,5 kg)"), "salt and pepper 2 5kg");
  EXPECT_EQ(normaliseName("Coca-Cola 1.5 l"), "coca cola 1.5l");
}

TEST(MatchCatalog, FindsExactHitsBySkuBarcodeOrName) {
  const auto entries = catalogue();
  for (const std::string_view query : {"PAR500", " par500 ", "6001234567890", "coca cola 500 ml"}) {
    const auto matches = matchCatalog(query, entries);
    ASSERT_EQ(matches.size(), 1u) << query;
    EXPECT_EQ(matches[0].score, 1.0);
  }
  // Indexing at once is covered by the loop above, which has already ended the test if this query
  // found nothing.
  EXPECT_EQ(matchCatalog("coca cola 500 ml", entries)[0].entry.item(), 4);
}

TEST(MatchCatalog, ScoresWordsStrengthsAndTypingErrors) {
  const auto entries = catalogue();
  auto matches = matchCatalog("Paracetamol 500mg tabs", entries);
  EXPECT_DOUBLE_EQ(scoreOf(matches, 1), 1.0);
  EXPECT_DOUBLE_EQ(scoreOf(matches, 2), 0.5);
  // Asserted first, since using -> on an empty optional is undefined.
  ASSERT_TRUE(confidentMatch(matches));
  EXPECT_EQ(confidentMatch(matches)->entry.item(), 1);

  EXPECT_DOUBLE_EQ(scoreOf(matchCatalog("Amoxicilin 500mg", entries), 2), 1.0);
  EXPECT_DOUBLE_EQ(scoreOf(matchCatalog("Amoxycillin 250 mg caps", entries), 3), 1.0);
  EXPECT_DOUBLE_EQ(scoreOf(matchCatalog("Sugr 1 kg", entries), 6), 1.0);

  matches = matchCatalog("Amoxicillin", entries);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_DOUBLE_EQ(matches[0].score, 0.825);
  EXPECT_EQ(matches[0].entry.item(), 2);  // catalogue order among equal scores
  EXPECT_DOUBLE_EQ(matches[1].score, 0.825);
  EXPECT_FALSE(confidentMatch(matches));

  // Items 4 and 5 share both words with the query, but 500ml and 2l are not 1.5l, and shared words
  // do not make up for that.
  EXPECT_TRUE(matchCatalog("Coca-Cola 1.5l", entries).empty());  // the strengths differ
  EXPECT_TRUE(matchCatalog("   ", entries).empty());
}

TEST(MatchCatalog, KeepsStopWordsWhenANameHasNothingElse) {
  const std::vector<CatalogEntry<int>> entries = {{1, "The Box"}, {2, "Shoe box"}};
  // Both names contain "box", so only "the" can put item 1 in front.
  const auto matches = matchCatalog("the box!", entries);
  ASSERT_FALSE(matches.empty());
  EXPECT_EQ(matches[0].entry.item(), 1);
}

TEST(ConfidentMatch, NeedsAClearLead) {
  const CatalogEntry<int> entry{1, "x"};
  auto of = [&](std::vector<double> scores) {
    std::vector<CatalogMatch<int>> matches;
    for (double score : scores) matches.push_back({entry, score});
    return confidentMatch(matches).has_value();
  };
  // Near a perfect score a lead of 0.009 is enough, while 0.9 over 0.85, a lead of 0.05, is
  // refused further down.
  EXPECT_TRUE(of({0.999, 0.99}));
  EXPECT_TRUE(of({0.8}));
  EXPECT_TRUE(of({0.9, 0.8}));
  EXPECT_FALSE(of({0.9, 0.85}));
  EXPECT_FALSE(of({0.79}));
  EXPECT_FALSE(of({}));
}

}  // namespace
