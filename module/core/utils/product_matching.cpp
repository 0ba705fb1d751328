/*
 * Compares product names with a query text in two ways: an exact hit on normalised name, SKU or
 * barcode, and a score between 0 and 1 for names that only resemble it. Query and entries pass
 * through the same normalisation and token split, so their tokens can be compared directly. One
 * entry at a time is scored by CatalogQuery::similarity, which caches what it learns about each
 * token; CatalogNameIndex::similar instead starts from the query's tokens and touches only entries
 * that share a related one. Both paths end in CatalogQuery::scoreOf, so a change to the token test
 * or the weights reaches both. The candidates can then be cut to the best few and judged for a
 * clear winner.
 */
#include "core/utils/product_matching.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <utility>

#include "core/utils/text.hpp"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordChar(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

constexpr std::array<std::string_view, 28> kStopWords = {
    "the",     "of",   "and",  "for",        "with", "tab",       "tabs", "tablet", "tablets", "cap",
    "caps",    "capsule", "capsules", "syrup", "syr", "susp", "suspension", "inj", "injection", "box",
    "boxes",   "bottle", "bottles", "pack", "packs", "pcs", "pc", ""};

// The last element of the array is outside the searched range at both ends, so a new stop word has
// to stand before it to be found.
bool isStopWord(std::string_view word) {
  return std::find(kStopWords.begin(), kStopWords.end() - 1, word) != kStopWords.end() - 1;
}

// At `at`: a number, white space and a unit ending at a word boundary. The end of the unit and the
// number's end, or none.
bool quantityAt(std::string_view text, size_t at, size_t& numberEnd, size_t& unitStart, size_t& unitEnd) {
  size_t i = at;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i == at) return false;
  // A point or comma belongs to the number only when a digit follows, so in "5. mg" the number
  // ends at the 5 and no unit is found after it.
  if (i + 1 < text.size() && (text[i] == '.' || text[i] == ',') && isDigit(text[i + 1])) {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
  }
  numberEnd = i;
  while (i < text.size() && isSpace(text[i])) ++i;
  // A number with its unit already attached ("500mg") is not reported, as there is nothing to
  // join.
  if (i == numberEnd) return false;
  static constexpr std::array<std::string_view, 8> kUnits = {"mg", "mcg", "g", "kg", "ml", "l", "iu", "%"};
  for (auto unit : kUnits) {
    if (text.substr(i, unit.size()) != unit) continue;
    const size_t end = i + unit.size();
    const bool before = isWordChar(text[end - 1]);
    const bool after = end < text.size() && isWordChar(text[end]);
    // The unit has to end where the word ends: "5 g" is a quantity, while in "5 gel" the "g" is
    // followed by a word character and the search goes on to the next unit.
    if (before != after) {
      unitStart = i;
      unitEnd = end;
      return true;
    }
  }
  return false;
}

// Splits normalised text into distinct tokens in order of first appearance. Repeats are dropped
// because the score divides by the number of tokens, and a repeated word would otherwise weigh
// twice.
std::vector<std::string> tokensOf(std::string_view normal) {
  std::vector<std::string> all;
  size_t at = 0;
  while (at < normal.size()) {
    const size_t space = normal.find(' ', at);
    const size_t end = space == std::string_view::npos ? normal.size() : space;
    if (end > at) {
      std::string token(normal.substr(at, end - at));
      if (std::find(all.begin(), all.end(), token) == all.end()) all.push_back(std::move(token));
    }
    at = end + 1;
  }
  std::vector<std::string> kept;
  for (const auto& token : all) {
    if (!isStopWord(token)) kept.push_back(token);
  }
  // A name made of stop words alone, such as "tablet box", keeps them all; otherwise it would have
  // no tokens and could never score.
  return kept.empty() ? all : kept;
}

// Any token that begins with a digit counts, so "500mg" does and "b12" does not.
bool isStrength(std::string_view token) { return !token.empty() && isDigit(token[0]); }

// Levenshtein distance of a and b at most k; gives up once a whole row exceeds k.
bool editDistanceAtMost(std::string_view a, std::string_view b, size_t k) {
  const size_t n = a.size(), m = b.size();
  // Each letter of length difference costs at least one edit, so such pairs are refused without
  // filling any row.
  if ((n > m ? n - m : m - n) > k) return false;
  std::array<size_t, 64> previousStore{}, currentStore{};
  std::vector<size_t> previousHeap, currentHeap;
  size_t* previous = previousStore.data();
  size_t* current = currentStore.data();
  // Only two rows are kept, on the stack for a `b` of up to 63 bytes and on the heap beyond that.
  if (m + 1 > previousStore.size()) {
    previousHeap.resize(m + 1);
    currentHeap.resize(m + 1);
    previous = previousHeap.data();
    current = currentHeap.data();
  }
  for (size_t j = 0; j <= m; ++j) previous[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    current[0] = i;
    size_t rowMin = current[0];
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      rowMin = std::min(rowMin, current[j]);
    }
    // Values in later rows derive from this one by adding 0 or more, so the distance cannot come
    // back under k.
    if (rowMin > k) return false;
    std::swap(previous, current);
  }
  return previous[m] <= k;
}

// Token x against token y; the edit bound follows x, so the test is not symmetric.
bool tokenMatches(std::string_view x, std::string_view y) {
  if (x == y) return true;
  // Short tokens must be equal: one edit in three letters would relate too many different words.
  if (x.size() < 4 || y.size() < 4) return false;
  if (x.starts_with(y) || y.starts_with(x)) return true;
  // The bound is 1 for an `x` of four to six bytes and 2 from seven on. A pair of seven and six
  // letters at distance 2 therefore matches with the longer one as `x` but not the other way
  // round.
  return editDistanceAtMost(x, y, x.size() < 7 ? 1 : 2);
}

}  // namespace

// Lowers the case, joins numbers to their units and turns every run of other characters into one
// blank: "Zinc 20 mg & Iron (Tabs)" gives "zinc 20mg and iron tabs", from which tokensOf keeps
// "zinc", "20mg" and "iron".
std::string normaliseName(std::string_view name) {
  const std::string lowered = replaceAll(lowerText(name), "&", " and ");
  std::string joined;
  joined.reserve(lowered.size());
  const std::string_view text = lowered;
  size_t i = 0;
  while (i < text.size()) {
    size_t numberEnd = 0, unitStart = 0, unitEnd = 0;
    if (isDigit(text[i]) && quantityAt(text, i, numberEnd, unitStart, unitEnd)) {
      joined.append(text.substr(i, numberEnd - i)).append(text.substr(unitStart, unitEnd - unitStart));
      i = unitEnd;
      continue;
    }
    joined += text[i++];
  }
  std::string out;
  out.reserve(joined.size());
  for (char c : joined) {
    // The point stays so that "2.5mg" remains one token. Bytes outside ASCII are not kept, so an
    // accented letter that lowerText leaves in place splits its word.
    const bool kept = (c >= 'a' && c <= 'z') || isDigit(c) || c == '.' || c == '%';
    if (kept) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// `tokens` is built from the member `normal`, which therefore has to be declared before it in the
// class. `tokenHashes` runs parallel to `tokens`, and factsOf relies on each hash belonging to the
// token at the same position.
CatalogName::CatalogName(std::string_view name, std::string_view sku, std::string_view barcode)
    : normal(normaliseName(name)), tokens(tokensOf(normal)), sku(lowerText(sku)), barcode(lowerText(barcode)) {
  hasNumber = std::any_of(tokens.begin(), tokens.end(), [](const std::string& t) { return isStrength(t); });
  tokenHashes.reserve(tokens.size());
  for (const auto& token : tokens) tokenHashes.push_back(std::hash<std::string_view>{}(token));
}

CatalogQuery::CatalogQuery(std::string_view query) {
  lowered_ = lowerText(trimView(query));
  blank_ = lowered_.empty();
  normal_ = normaliseName(lowered_);
  tokens_ = tokensOf(normal_);
  // Matched query tokens are recorded as bits of a 64-bit mask, so a 65th token would have no bit.
  if (tokens_.size() > 64) tokens_.resize(64);  // a name, not a paragraph
  hasNumber_ = std::any_of(tokens_.begin(), tokens_.end(), [](const std::string& t) { return isStrength(t); });
}

bool CatalogQuery::exactHit(const CatalogName& name) const {
  // An entry without SKU or barcode must not be hit by a blank query, hence the checks for empty.
  return name.normal == normal_ || (!name.sku.empty() && name.sku == lowered_) ||
         (!name.barcode.empty() && name.barcode == lowered_);
}

// The table's size stays a power of two (1024, 2048, ...), which is what lets `hash & mask` stand
// for the remainder. Stored tokens are distinct, so moving them needs no text comparison, only the
// next free slot.
void CatalogQuery::grow() {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 1024 : slots_.size() * 2));
  const std::size_t mask = slots_.size() - 1;
  for (auto& slot : old) {
    if (!slot.token) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].token) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

// Looks a catalogue token up in an open-addressing table and works its facts out on the first
// meeting, so a word shared by many entries is compared with the query once. The slot keeps the
// token's address, not its text: the names passed to similarity() must stay alive and in place as
// long as this query is used. The returned reference holds only until the next call, which may
// grow the table.
const CatalogQuery::TokenFacts& CatalogQuery::factsOf(const std::string& token, std::uint64_t hash) {
  // At most half the slots are filled, so the probe below always reaches a free one; growing comes
  // first because it changes the mask and the positions.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at].token) {
    if (slots_[at].hash == hash && *slots_[at].token == token) return slots_[at].facts;
    at = (at + 1) & mask;
  }
  ++used_;
  slots_[at] = Slot{hash, &token, factsFor(token)};
  return slots_[at].facts;
}

CatalogQuery::TokenFacts CatalogQuery::factsFor(std::string_view token) const {
  TokenFacts facts;
  // tokenMatches is asked in both directions because its edit bound follows the first argument:
  // one answer feeds the share of the query that is covered, the other the share of the entry. A
  // number has to be equal, since "500mg" and "400mg" are one edit apart and match as words.
  for (size_t i = 0; i < tokens_.size(); ++i) {
    const std::string& q = tokens_[i];
    if (tokenMatches(q, token)) facts.queryTokensMatched |= std::uint64_t{1} << i;
    if (!facts.matchesSomeQueryToken && tokenMatches(token, q)) facts.matchesSomeQueryToken = true;
    if (isStrength(q) && q == token) facts.equalsQueryNumber = true;
  }
  return facts;
}

double CatalogQuery::similarity(const CatalogName& name) {
  // scoreOf divides by both token counts, so neither may be zero.
  if (tokens_.empty() || name.tokens.empty()) return 0;
  std::uint64_t matched = 0;
  size_t entryMatched = 0;
  bool numberAgrees = false;
  for (size_t i = 0; i < name.tokens.size(); ++i) {
    const TokenFacts& facts = factsOf(name.tokens[i], name.tokenHashes[i]);
    matched |= facts.queryTokensMatched;
    if (facts.matchesSomeQueryToken) ++entryMatched;
    numberAgrees = numberAgrees || facts.equalsQueryNumber;
  }
  return scoreOf(matched, entryMatched, name.tokens.size(), numberAgrees, name.hasNumber);
}

double CatalogQuery::scoreOf(std::uint64_t matched, std::size_t entryMatched, std::size_t tokenCount, bool numberAgrees,
                             bool entryHasNumber) const {
  const double a = static_cast<double>(std::popcount(matched)) / static_cast<double>(tokens_.size());
  const double b = static_cast<double>(entryMatched) / static_cast<double>(tokenCount);
  // Covering the query weighs more than covering the entry. "paracetamol 500mg" against
  // "paracetamol 500mg strip" gives a = 1 and b = 2/3, about 0.88.
  double score = 0.65 * a + 0.35 * b;
  // When both sides carry numbers and none is equal, the score is halved: "paracetamol 500mg"
  // against "paracetamol 400mg" matches in every token, yet drops from 1 to 0.5.
  if (hasNumber_ && entryHasNumber && !numberAgrees) score /= 2;
  return score;
}

namespace {

// The forms of a token of four letters or more with up to one letter left out (two from seven letters
// on), the token itself among them. Two tokens that tokenMatches() relates by their edit distance share
// one of these forms: a pair within distance 2 where one side is shorter than seven letters differs by at
// most one substitution or left-out letter on that side.
std::vector<std::string> deletionForms(const std::string& token) {
  std::vector<std::string> forms{token};
  const std::size_t depth = token.size() < 7 ? 1 : 2;
  std::size_t from = 0;
  for (std::size_t level = 0; level < depth; ++level) {
    const std::size_t to = forms.size();
    for (std::size_t f = from; f < to; ++f) {
      for (std::size_t at = 0; at < forms[f].size(); ++at) {
        std::string shorter = forms[f];
        shorter.erase(at, 1);
        // Forms of other levels differ in length, so a duplicate can only be among those added in
        // this level.
        if (std::find(forms.begin() + static_cast<std::ptrdiff_t>(to), forms.end(), shorter) == forms.end()) {
          forms.push_back(std::move(shorter));
        }
      }
    }
    from = to;
  }
  return forms;
}

}  // namespace

// Token ids are positions in the sorted token list; the prefix search in forEachRelatedToken
// depends on that order. The pointers in `names` must not be null, and results refer to entries by
// their position in this span.
CatalogNameIndex::CatalogNameIndex(std::span<const CatalogName* const> names) {
  TextMap<bool> distinct;
  for (const CatalogName* name : names) {
    for (const auto& token : name->tokens) distinct.try_emplace(token, true);
  }
  tokens_.reserve(distinct.size());
  for (const auto& [token, _] : distinct) tokens_.push_back(token);
  std::sort(tokens_.begin(), tokens_.end());
  tokenIds_.reserve(tokens_.size());
  for (TokenId id = 0; id < tokens_.size(); ++id) tokenIds_.emplace(tokens_[id], id);
  postings_.resize(tokens_.size());
  entryTokenCounts_.resize(names.size());
  entryHasNumber_.resize(names.size());
  for (std::size_t at = 0; at < names.size(); ++at) {
    const CatalogName& name = *names[at];
    // try_emplace keeps the first entry for a repeated key, so each map leads to the lowest
    // position.
    normals_.try_emplace(name.normal, at);
    if (!name.sku.empty()) skus_.try_emplace(name.sku, at);
    if (!name.barcode.empty()) barcodes_.try_emplace(name.barcode, at);
    entryHasNumber_[at] = name.hasNumber;
    entryTokenCounts_[at] = static_cast<std::uint32_t>(name.tokens.size());
    // An entry's tokens are distinct, so it appears at most once in each posting list and
    // similar() can count matches by simple addition.
    for (const auto& token : name.tokens) postings_[tokenIds_.find(token)->second].push_back(static_cast<std::uint32_t>(at));
  }
  for (TokenId id = 0; id < tokens_.size(); ++id) {
    if (tokens_[id].size() < 4) continue;
    for (auto& form : deletionForms(tokens_[id])) deletions_[std::move(form)].push_back(id);
  }
}

// The lowest position among the three lookups wins, the same entry a scan in order with
// CatalogQuery::exactHit would stop at.
std::optional<std::size_t> CatalogNameIndex::exactHit(const CatalogQuery& query) const {
  std::optional<std::size_t> first;
  auto consider = [&first](const TextMap<std::size_t>& map, const std::string& key) {
    const auto found = map.find(key);
    if (found != map.end() && (!first || found->second < *first)) first = found->second;
  };
  consider(normals_, query.normal());
  consider(skus_, query.lowered());
  consider(barcodes_, query.lowered());
  return first;
}

// Every catalogue token tokenMatches() may relate to `token` either way (and some it does not): the same
// token, tokens it begins or that begin with it, and tokens sharing a form with a letter or two left out.
template <typename F>
void CatalogNameIndex::forEachRelatedToken(const std::string& token, F&& visit) const {
  // The same id may be visited several times, here and by the searches below, so the visitor has
  // to cope with repeats.
  if (const auto same = tokenIds_.find(token); same != tokenIds_.end()) visit(same->second);
  // Shorter tokens match only when equal, which is also why the prefixes below start at four
  // letters.
  if (token.size() < 4) return;
  const std::string_view text = token;
  for (std::size_t length = 4; length < text.size(); ++length) {
    if (const auto shorter = tokenIds_.find(text.substr(0, length)); shorter != tokenIds_.end()) visit(shorter->second);
  }
  // In sorted order the tokens that begin with `token` stand together from its lower bound on.
  for (auto at = std::lower_bound(tokens_.begin(), tokens_.end(), token); at != tokens_.end() && at->starts_with(token); ++at) {
    visit(static_cast<TokenId>(at - tokens_.begin()));
  }
  // "amoxicilin" finds "amoxicillin" this way: leaving one "l" out of the catalogue token gives
  // the query token itself.
  for (const auto& form : deletionForms(token)) {
    if (const auto near = deletions_.find(form); near != deletions_.end()) {
      for (const TokenId id : near->second) visit(id);
    }
  }
}

// Gives the entries scoring at least 0.45, in catalogue order rather than by score. The scores
// equal those of CatalogQuery::similarity, as tokens unrelated to the query would add nothing.
std::vector<std::pair<std::size_t, double>> CatalogNameIndex::similar(const CatalogQuery& query) const {
  std::vector<std::pair<std::size_t, double>> scores;
  if (query.tokens().empty()) return scores;
  std::unordered_map<TokenId, CatalogQuery::TokenFacts> facts;
  for (const auto& token : query.tokens()) {
    forEachRelatedToken(token, [&](TokenId id) {
      // A candidate is tested against the whole query, not just the token that led to it, so its
      // facts are complete after the first visit.
      if (!facts.contains(id)) facts.emplace(id, query.factsFor(tokens_[id]));
    });
  }
  // Each related token's facts added to the entries that have it; an entry no related token reaches
  // scores 0.
  struct Tally {
    std::uint64_t matched = 0;
    std::uint32_t entryMatched = 0;
    bool numberAgrees = false;
    bool reached = false;
  };
  std::vector<Tally> tallies(entryTokenCounts_.size());
  for (const auto& [id, tokenFacts] : facts) {
    if (!tokenFacts.any()) continue;
    for (const std::uint32_t at : postings_[id]) {
      Tally& tally = tallies[at];
      tally.reached = true;
      tally.matched |= tokenFacts.queryTokensMatched;
      tally.entryMatched += tokenFacts.matchesSomeQueryToken ? 1 : 0;
      tally.numberAgrees = tally.numberAgrees || tokenFacts.equalsQueryNumber;
    }
  }
  for (std::size_t at = 0; at < tallies.size(); ++at) {
    const Tally& tally = tallies[at];
    // This also keeps out entries without tokens, whose count of 0 would be a divisor in scoreOf.
    if (!tally.reached) continue;
    const double score =
        query.scoreOf(tally.matched, tally.entryMatched, entryTokenCounts_[at], tally.numberAgrees, entryHasNumber_[at]);
    if (score >= 0.45) scores.emplace_back(at, score);
  }
  return scores;
}

// Keeps the five highest scores; the stable sort leaves equal scores in the order they came in.
std::vector<std::pair<std::size_t, double>> bestCatalogScores(std::vector<std::pair<std::size_t, double>> scores) {
  std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (scores.size() > 5) scores.resize(5);
  return scores;
}

// Expects the scores in descending order, as bestCatalogScores leaves them. A practically full
// match is enough by itself, even beside an equal one. From 0.8 on the best must lead the second
// by 0.1: 0.85 before 0.7 is confident, 0.85 before 0.8 is not.
bool confidentScore(const std::vector<double>& scores) {
  if (scores.empty()) return false;
  const double best = scores.front();
  if (best >= 0.999) return true;
  if (best < 0.8) return false;
  return scores.size() == 1 || scores[1] <= best - 0.1;
}
