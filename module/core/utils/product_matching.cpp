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

bool isStopWord(std::string_view word) {
  return std::find(kStopWords.begin(), kStopWords.end() - 1, word) != kStopWords.end() - 1;
}

// At `at`: a number, white space and a unit ending at a word boundary. The end of the unit and the
// number's end, or none.
bool quantityAt(std::string_view text, size_t at, size_t& numberEnd, size_t& unitStart, size_t& unitEnd) {
  size_t i = at;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i == at) return false;
  if (i + 1 < text.size() && (text[i] == '.' || text[i] == ',') && isDigit(text[i + 1])) {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
  }
  numberEnd = i;
  while (i < text.size() && isSpace(text[i])) ++i;
  if (i == numberEnd) return false;
  static constexpr std::array<std::string_view, 8> kUnits = {"mg", "mcg", "g", "kg", "ml", "l", "iu", "%"};
  for (auto unit : kUnits) {
    if (text.substr(i, unit.size()) != unit) continue;
    const size_t end = i + unit.size();
    const bool before = isWordChar(text[end - 1]);
    const bool after = end < text.size() && isWordChar(text[end]);
    if (before != after) {
      unitStart = i;
      unitEnd = end;
      return true;
    }
  }
  return false;
}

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
  return kept.empty() ? all : kept;
}

bool isStrength(std::string_view token) { return !token.empty() && isDigit(token[0]); }

// Levenshtein distance of a and b at most k; gives up once a whole row exceeds k.
bool editDistanceAtMost(std::string_view a, std::string_view b, size_t k) {
  const size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > k) return false;
  std::array<size_t, 64> previousStore{}, currentStore{};
  std::vector<size_t> previousHeap, currentHeap;
  size_t* previous = previousStore.data();
  size_t* current = currentStore.data();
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
    if (rowMin > k) return false;
    std::swap(previous, current);
  }
  return previous[m] <= k;
}

// Token x against token y; the edit bound follows x, so the test is not symmetric.
bool tokenMatches(std::string_view x, std::string_view y) {
  if (x == y) return true;
  if (x.size() < 4 || y.size() < 4) return false;
  if (x.starts_with(y) || y.starts_with(x)) return true;
  return editDistanceAtMost(x, y, x.size() < 7 ? 1 : 2);
}

}  // namespace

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
  if (tokens_.size() > 64) tokens_.resize(64);  // a name, not a paragraph
  hasNumber_ = std::any_of(tokens_.begin(), tokens_.end(), [](const std::string& t) { return isStrength(t); });
}

bool CatalogQuery::exactHit(const CatalogName& name) const {
  return name.normal == normal_ || (!name.sku.empty() && name.sku == lowered_) ||
         (!name.barcode.empty() && name.barcode == lowered_);
}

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

const CatalogQuery::TokenFacts& CatalogQuery::factsOf(const std::string& token, std::uint64_t hash) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at].token) {
    if (slots_[at].hash == hash && *slots_[at].token == token) return slots_[at].facts;
    at = (at + 1) & mask;
  }
  TokenFacts facts;
  for (size_t i = 0; i < tokens_.size(); ++i) {
    const std::string& q = tokens_[i];
    if (tokenMatches(q, token)) facts.queryTokensMatched |= std::uint64_t{1} << i;
    if (!facts.matchesSomeQueryToken && tokenMatches(token, q)) facts.matchesSomeQueryToken = true;
    if (isStrength(q) && q == token) facts.equalsQueryNumber = true;
  }
  ++used_;
  slots_[at] = Slot{hash, &token, facts};
  return slots_[at].facts;
}

double CatalogQuery::similarity(const CatalogName& name) {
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
  const double a = static_cast<double>(std::popcount(matched)) / static_cast<double>(tokens_.size());
  const double b = static_cast<double>(entryMatched) / static_cast<double>(name.tokens.size());
  double score = 0.65 * a + 0.35 * b;
  if (hasNumber_ && name.hasNumber && !numberAgrees) score /= 2;
  return score;
}

std::vector<std::pair<std::size_t, double>> bestCatalogScores(std::vector<std::pair<std::size_t, double>> scores) {
  std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (scores.size() > 5) scores.resize(5);
  return scores;
}

bool confidentScore(const std::vector<double>& scores) {
  if (scores.empty()) return false;
  const double best = scores.front();
  if (best >= 0.999) return true;
  if (best < 0.8) return false;
  return scores.size() == 1 || scores[1] <= best - 0.1;
}
