#pragma once
// Which catalogue products a typed or imported product name most likely means, tolerating case,
// punctuation, "&" for "and", a blank between a strength and its unit, words such as "tablets" or
// "bottle", small typing errors and shortened words. Pure; callers build one entry per product.
//
//   std::vector<CatalogEntry<int64_t>> entries;
//   for (const auto& p : products) entries.emplace_back(p.id, p.name, p.sku, p.barcode);
//   auto matches = matchCatalog("Paracetamol 500mg tabs", entries);
//   if (auto best = confidentMatch(matches)) use(best->entry.item());

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Lower case, "&" as "and", "500 mg" as "500mg", anything but a–z, 0–9, "." and "%" as a blank.
std::string normaliseName(std::string_view name);

// A catalogue name as matching reads it: its normal form, its tokens, and the SKU and barcode in
// lower case.
struct CatalogName {
  std::string normal;
  std::vector<std::string> tokens;
  std::vector<std::uint64_t> tokenHashes;  // one per token, so a query looks its words up without hashing
  std::string sku;
  std::string barcode;
  bool hasNumber = false;  // some token begins with a digit (a strength or a size)

  CatalogName(std::string_view name, std::string_view sku, std::string_view barcode);
};

// Scores entries against one query. Comparisons of the query's tokens with an entry's token are
// remembered for the query, so a catalogue that repeats its words costs each word once.
class CatalogQuery {
 public:
  explicit CatalogQuery(std::string_view query);

  bool blank() const { return blank_; }
  // The name equals the query's normal form, or the SKU or barcode the query.
  bool exactHit(const CatalogName& name) const;
  // 0 … 1: how many query tokens the entry has and entry tokens the query has (0.65 and 0.35 of the
  // score), halved when both carry strengths and none of them agree.
  double similarity(const CatalogName& name);

 private:
  struct TokenFacts {
    std::uint64_t queryTokensMatched = 0;  // query tokens that match this entry token
    bool matchesSomeQueryToken = false;    // this entry token matches some query token
    bool equalsQueryNumber = false;
  };
  struct Slot {
    std::uint64_t hash = 0;
    const std::string* token = nullptr;  // none: an empty slot
    TokenFacts facts;
  };
  const TokenFacts& factsOf(const std::string& token, std::uint64_t hash);
  void grow();

  bool blank_ = false;
  std::string lowered_;
  std::string normal_;
  std::vector<std::string> tokens_;
  bool hasNumber_ = false;
  // An open-addressing table of the entry tokens seen so far, keyed by their stored hashes.
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

template <typename T>
class CatalogEntry {
 public:
  CatalogEntry(T item, std::string name, std::string sku = {}, std::string barcode = {})
      : item_(std::move(item)), name_(std::move(name)), sku_(std::move(sku)), barcode_(std::move(barcode)),
        prepared_(name_, sku_, barcode_) {}

  const T& item() const { return item_; }
  const std::string& name() const { return name_; }
  const std::string& sku() const { return sku_; }
  const std::string& barcode() const { return barcode_; }
  const CatalogName& prepared() const { return prepared_; }

 private:
  T item_;
  std::string name_;
  std::string sku_;
  std::string barcode_;
  CatalogName prepared_;
};

template <typename T>
struct CatalogMatch {
  CatalogEntry<T> entry;
  double score = 0;  // 1 for an exact hit
};

// Keeps the best five positions of scores of at least 0.45, highest first, catalogue order among equals.
std::vector<std::pair<std::size_t, double>> bestCatalogScores(std::vector<std::pair<std::size_t, double>> scores);

// At most five matches, best first; none for a blank query or when nothing is similar enough.
template <typename T>
std::vector<CatalogMatch<T>> matchCatalog(std::string_view query, const std::vector<CatalogEntry<T>>& entries) {
  CatalogQuery scorer(query);
  std::vector<CatalogMatch<T>> matches;
  if (scorer.blank()) return matches;
  for (const auto& entry : entries) {
    if (scorer.exactHit(entry.prepared())) {
      matches.push_back({entry, 1.0});
      return matches;
    }
  }
  std::vector<std::pair<std::size_t, double>> scores;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double score = scorer.similarity(entries[i].prepared());
    if (score >= 0.45) scores.emplace_back(i, score);
  }
  for (const auto& [index, score] : bestCatalogScores(std::move(scores))) matches.push_back({entries[index], score});
  return matches;
}

// Whether the best of the scores (best first) is confident: 0.999 or more, or at least 0.8 and alone or
// at least 0.1 ahead of the second.
bool confidentScore(const std::vector<double>& scores);

template <typename T>
std::optional<CatalogMatch<T>> confidentMatch(const std::vector<CatalogMatch<T>>& matches) {
  std::vector<double> scores;
  for (const auto& match : matches) scores.push_back(match.score);
  if (!confidentScore(scores)) return std::nullopt;
  return matches.front();
}
