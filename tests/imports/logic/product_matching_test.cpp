/*
 * Tests name normalising, catalogue matching and the confident-match rule, first on six products
 * and then on a generated list of 602 entries. In the small tests a query goes through
 * matchCatalog and its scores are compared with fixed numbers. The large test gives the same
 * queries to a CatalogIndex and to a plain loop over CatalogQuery, and wants equal items, order
 * and scores from both. confidentMatch is also tried on bare score lists, apart from text
 * matching.
 */
#include "core/utils/product_matching.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

namespace {

std::vector<CatalogEntry<int>> catalogue() {
  return {{1, "Paracetamol 500 mg Tablets", "PAR500"}, {2, "Amoxicillin 500mg Capsules"},
          {3, "Amoxicillin 250mg Capsules"},           {4, "Coca-Cola 500ml"},
          {5, "Coca Cola 2 l"},                        {6, "Sugar 1kg", "", "6001234567890"}};
}

// An item that is not among the matches gives -1, which no expected score equals, so the
// comparison fails with a readable number.
double scoreOf(const std::vector<CatalogMatch<int>>& matches, int item) {
  for (const auto& match : matches) {
    if (match.entry.item() == item) return match.score;
  }
  return -1;
}

TEST(NormaliseName, JoinsStrengthsAndDropsPunctuation) {
  EXPECT_EQ(normaliseName("Paracetamol 500 MG Tablets"), "paracetamol 500mg tablets");
  // A comma separates while a dot stays inside a number: "2,5 kg" ends as "2 5kg", but "1.5 l" as
  // "1.5l".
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
  EXPECT_EQ(matchCatalog("coca cola 500 ml", entries)[0].entry.item(), 4);
}

TEST(MatchCatalog, ScoresWordsStrengthsAndTypingErrors) {
  const auto entries = catalogue();
  auto matches = matchCatalog("Paracetamol 500mg tabs", entries);
  EXPECT_DOUBLE_EQ(scoreOf(matches, 1), 1.0);
  EXPECT_DOUBLE_EQ(scoreOf(matches, 2), 0.5);
  ASSERT_TRUE(confidentMatch(matches));
  EXPECT_EQ(confidentMatch(matches)->entry.item(), 1);

  EXPECT_DOUBLE_EQ(scoreOf(matchCatalog("Amoxicilin 500mg", entries), 2), 1.0);
  EXPECT_DOUBLE_EQ(scoreOf(matchCatalog("Amoxycillin 250 mg caps", entries), 3), 1.0);
  EXPECT_DOUBLE_EQ(scoreOf(matchCatalog("Sugr 1 kg", entries), 6), 1.0);

  matches = matchCatalog("Amoxicillin", entries);
  ASSERT_EQ(matches.size(), 2u);
  // With 500mg in the query item 2 scores 1.0 above, so it is the left-out strength that lowers
  // this to 0.825. That is over the 0.8 which passes alone in NeedsAClearLead; the tie between
  // items 2 and 3 is what denies a confident match.
  EXPECT_DOUBLE_EQ(matches[0].score, 0.825);
  EXPECT_EQ(matches[0].entry.item(), 2);  // catalogue order among equal scores
  EXPECT_DOUBLE_EQ(matches[1].score, 0.825);
  EXPECT_FALSE(confidentMatch(matches));

  EXPECT_TRUE(matchCatalog("Coca-Cola 1.5l", entries).empty());  // the strengths differ
  EXPECT_TRUE(matchCatalog("   ", entries).empty());
}

TEST(MatchCatalog, KeepsStopWordsWhenANameHasNothingElse) {
  const std::vector<CatalogEntry<int>> entries = {{1, "The Box"}, {2, "Shoe box"}};
  const auto matches = matchCatalog("the box!", entries);
  ASSERT_FALSE(matches.empty());
  EXPECT_EQ(matches[0].entry.item(), 1);
}

// The index must score as reading every entry does: a catalogue with repeated words, strengths, short
// and stop-word tokens, SKUs and barcodes, against queries with typing errors, shortened words and
// letters added or left out.
TEST(CatalogIndex, GivesWhatScoringEveryEntryGives) {
  const char* const names[] = {"Paracetamol", "Paracetamole", "Amoxicillin", "Amoxycillin", "Ibuprofen", "Ibu",
                               "Metformin",   "Cetirizine",   "Omeprazole",  "Tea",         "Teabag",   "Sugar", "Amox"};
  const char* const forms[] = {"Tablets", "Syrup", "Cream", "Box", "", "Drops"};
  std::vector<CatalogEntry<int>> entries;
  for (int i = 0; i < 600; ++i) {
    // The moduli 13, 7 and 5 share no factor, so names, strengths and units mix freely. For
    // example i = 8 gives "Omeprazole 100 ml" with SKU8, the entry that the query "sku8" hits
    // exactly.
    std::string name = fmt::format("{} {} {}", names[i % 13], 50 * (1 + i % 7), i % 5 == 0 ? "mg" : "ml");
    if (i % 3 == 0) name += fmt::format(" {}", forms[i % 6]);
    if (i % 11 == 0) name += fmt::format(" {}", i);
    entries.emplace_back(i, name, i % 4 == 0 ? fmt::format("SKU{}", i) : "", i % 9 == 0 ? fmt::format("600{}", i) : "");
  }
  entries.emplace_back(600, "!!!");
  entries.emplace_back(601, "The Box");
  const CatalogIndex<int> index(entries);

  const std::vector<std::string> queries = {
      "Paracetmol 100 mg", "paracetamol", "PARA 50mg", "Amoxicilin 150ml syrup", "amoxycilin", "ibu", "Ibuprofn 200 mg",
      "metformine 350ml", "Cetrizine", "omeprazol 100mg cream", "tea", "teabags 50ml", "suger 250 ml box", "the box",
      "sku8", "600027", "tea 50ml 77", "Drops", "!!!", "Paracetamole 350 ml tablets 33", "xyz 50mg", "1.5l"};
  std::size_t answered = 0;  // queries with a match, so that the comparison is not of empty lists
  for (const auto& query : queries) {
    // The expected list is made without the index: the first exact hit stands alone at 1.0,
    // otherwise every score from 0.45 up goes through bestCatalogScores. A new cut-off in the
    // matcher has to be repeated here.
    CatalogQuery scorer(query);
    std::vector<std::pair<std::size_t, double>> expected;
    const auto hit = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return scorer.exactHit(e.prepared()); });
    if (hit != entries.end()) {
      expected.emplace_back(hit - entries.begin(), 1.0);
    } else {
      std::vector<std::pair<std::size_t, double>> scores;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const double score = scorer.similarity(entries[i].prepared());
        if (score >= 0.45) scores.emplace_back(i, score);
      }
      expected = bestCatalogScores(std::move(scores));
    }
    const auto matches = matchCatalog(query, index);
    answered += !matches.empty();
    // The sizes must agree before the loop, which uses positions in matches to index expected.
    ASSERT_EQ(matches.size(), expected.size()) << query;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      EXPECT_EQ(matches[i].entry.item(), entries[expected[i].first].item()) << query;
      EXPECT_DOUBLE_EQ(matches[i].score, expected[i].second) << query;
    }
  }
  // There are 22 queries, so at least 19 must find something.
  EXPECT_GE(answered, queries.size() - 3);
}

TEST(ConfidentMatch, NeedsAClearLead) {
  const CatalogEntry<int> entry{1, "x"};
  auto of = [&](std::vector<double> scores) {
    std::vector<CatalogMatch<int>> matches;
    for (double score : scores) matches.push_back({entry, score});
    return confidentMatch(matches).has_value();
  };
  EXPECT_TRUE(of({0.999, 0.99}));
  EXPECT_TRUE(of({0.8}));
  // In binary 0.9 - 0.8 falls just short of 0.1, so a rule asking for a lead of 0.1 needs some
  // tolerance to accept this pair.
  EXPECT_TRUE(of({0.9, 0.8}));
  EXPECT_FALSE(of({0.9, 0.85}));
  EXPECT_FALSE(of({0.79}));
  EXPECT_FALSE(of({}));
}

}  // namespace
