#pragma once
// Which catalogue products a typed or imported product name most likely means, tolerating case,
// punctuation, "&" for "and", a blank between a strength and its unit, words such as "tablets" or
// "bottle", small typing errors and shortened words. Pure; callers build one entry per product, and an
// index of the entries once for all the names of an import.
//
//   std::vector<CatalogEntry<int64_t>> entries;
//   for (const auto& p : products) entries.emplace_back(p.id, p.name, p.sku, p.barcode);
//   const CatalogIndex<int64_t> index(std::move(entries));
//   auto matches = matchCatalog("Paracetamol 500mg tabs", index);
//   if (auto best = confidentMatch(matches)) use(best->entry.item());

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

  // What one entry token has to do with the query's tokens.
  struct TokenFacts {
    std::uint64_t queryTokensMatched = 0;  // query tokens that match this entry token
    bool matchesSomeQueryToken = false;    // this entry token matches some query token
    bool equalsQueryNumber = false;
    bool any() const { return queryTokensMatched != 0 || matchesSomeQueryToken; }
  };
  TokenFacts factsFor(std::string_view token) const;
  // The score of an entry of `tokenCount` tokens from its tokens' facts, as similarity() gives it.
  double scoreOf(std::uint64_t matched, std::size_t entryMatched, std::size_t tokenCount, bool numberAgrees,
                 bool entryHasNumber) const;

  const std::string& lowered() const { return lowered_; }
  const std::string& normal() const { return normal_; }
  const std::vector<std::string>& tokens() const { return tokens_; }

 private:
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

// The names of a catalogue read once for many queries: the exact forms by value, and every distinct
// token with the entries that have it, so that a query scores only the entries sharing a token with it
// (an entry sharing none scores 0). Gives what scoring every entry gives.
class CatalogNameIndex {
 public:
  explicit CatalogNameIndex(std::span<const CatalogName* const> names);

  // The first entry the query hits exactly (see CatalogQuery::exactHit), or none.
  std::optional<std::size_t> exactHit(const CatalogQuery& query) const;
  // Every entry scoring at least 0.45, in catalogue order, with its score.
  std::vector<std::pair<std::size_t, double>> similar(const CatalogQuery& query) const;

 private:
  using TokenId = std::uint32_t;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  template <typename V>
  using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

  template <typename F>
  void forEachRelatedToken(const std::string& token, F&& visit) const;

  TextMap<std::size_t> normals_, skus_, barcodes_;  // the first entry of each
  std::vector<std::string> tokens_;                 // distinct tokens, sorted; a token's id is its place
  TextMap<TokenId> tokenIds_;
  std::vector<std::vector<std::uint32_t>> postings_;  // by token: the entries having it, in order
  std::vector<std::uint32_t> entryTokenCounts_;       // by entry: how many tokens it has
  std::vector<bool> entryHasNumber_;
  // Tokens of four letters or more by the forms they take with one letter (two, for seven letters or
  // more) left out: two tokens within the edit distance matching allows share such a form.
  TextMap<std::vector<TokenId>> deletions_;
};

// The entries and their name index, built once; copies are independent.
template <typename T>
class CatalogIndex {
 public:
  explicit CatalogIndex(std::vector<CatalogEntry<T>> entries) : entries_(std::move(entries)), names_(namesOf(entries_)) {}

  const std::vector<CatalogEntry<T>>& entries() const { return entries_; }
  const CatalogNameIndex& names() const { return names_; }

 private:
  static CatalogNameIndex namesOf(const std::vector<CatalogEntry<T>>& entries) {
    std::vector<const CatalogName*> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) names.push_back(&entry.prepared());
    return CatalogNameIndex(names);
  }

  std::vector<CatalogEntry<T>> entries_;
  CatalogNameIndex names_;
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
std::vector<CatalogMatch<T>> matchCatalog(std::string_view query, const CatalogIndex<T>& index) {
  const CatalogQuery scorer(query);
  std::vector<CatalogMatch<T>> matches;
  if (scorer.blank()) return matches;
  const auto& entries = index.entries();
  if (const auto hit = index.names().exactHit(scorer)) {
    matches.push_back({entries[*hit], 1.0});
    return matches;
  }
  for (const auto& [at, score] : bestCatalogScores(index.names().similar(scorer))) matches.push_back({entries[at], score});
  return matches;
}

// One query against entries indexed for it alone; many queries share one CatalogIndex.
template <typename T>
std::vector<CatalogMatch<T>> matchCatalog(std::string_view query, const std::vector<CatalogEntry<T>>& entries) {
  return matchCatalog(query, CatalogIndex<T>(entries));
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
