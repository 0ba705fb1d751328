/*
 * Cuts text into user-perceived characters, picks initials from them and draws those as an avatar
 * tile. clustersOf does the groundwork: it repairs the UTF-8, asks pango for the boundaries, lets
 * joinConjuncts remove some, and copies out each cluster with a white-space flag. graphemeClusters
 * returns the texts alone, while initialsOf groups them into words by that flag, applies the rule
 * and upper-cases the result. Avatar::build puts the initials in a tile and clips it, or the
 * picture in its place, to the corners.
 */
#include "ui/avatar.hpp"

#include <glib.h>
#include <pango/pango.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace ui {

namespace {

// The consonants and viramas of the scripts whose conjuncts are written as one character: a consonant,
// a virama and the next consonant stay together (the conjunct rule of Unicode 15.1, which the pango of
// this system does not apply yet).
struct Range {
  gunichar first, last;
};
// Both ends of a range are included.
constexpr Range kIndicConsonants[] = {
    {0x0915, 0x0939}, {0x0958, 0x095F}, {0x0978, 0x097F},                                      // Devanagari
    {0x0995, 0x09A8}, {0x09AA, 0x09B0}, {0x09B2, 0x09B2}, {0x09B6, 0x09B9}, {0x09DC, 0x09DD},  // Bengali
    {0x09DF, 0x09DF}, {0x09F0, 0x09F1},                                                        //
    {0x0A95, 0x0AA8}, {0x0AAA, 0x0AB0}, {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9}, {0x0AF9, 0x0AF9},  // Gujarati
    {0x0B15, 0x0B28}, {0x0B2A, 0x0B30}, {0x0B32, 0x0B33}, {0x0B35, 0x0B39}, {0x0B5C, 0x0B5D},  // Oriya
    {0x0B5F, 0x0B5F}, {0x0B71, 0x0B71},                                                        //
    {0x0C15, 0x0C28}, {0x0C2A, 0x0C39}, {0x0C58, 0x0C5A},                                      // Telugu
    {0x0D15, 0x0D3A},                                                                          // Malayalam
};
constexpr gunichar kIndicViramas[] = {0x094D, 0x09CD, 0x0ACD, 0x0B4D, 0x0C4D, 0x0D4D};

bool isIndicConsonant(gunichar c) {
  return std::any_of(std::begin(kIndicConsonants), std::end(kIndicConsonants),
                     [c](const Range& r) { return c >= r.first && c <= r.last; });
}

bool isIndicVirama(gunichar c) { return std::find(std::begin(kIndicViramas), std::end(kIndicViramas), c) != std::end(kIndicViramas); }

// Clears the cluster boundary before a consonant that follows a consonant and a virama (with marks or
// joiners between them, which pango already keeps in the cluster).
void joinConjuncts(const char* text, const char* end, std::vector<PangoLogAttr>& attrs) {
  enum class After { other, consonant, virama } state = After::other;
  std::size_t i = 0;
  for (const char* p = text; p < end; p = g_utf8_next_char(p), ++i) {
    const gunichar c = g_utf8_get_char(p);
    const bool boundary = attrs[i].is_cursor_position;
    if (isIndicConsonant(c)) {
      if (state == After::virama) attrs[i].is_cursor_position = false;
      state = After::consonant;
    } else if (isIndicVirama(c) && state != After::other && !boundary) {
      state = After::virama;
    } else if (boundary) {
      state = After::other;
    }
  }
}

struct Cluster {
  std::string text;
  bool white = false;
};

std::vector<Cluster> clustersOf(std::string_view input) {
  // Owns the repaired copy that `text` may point into, so it has to live until the clusters are
  // copied out.
  std::unique_ptr<gchar, decltype(&g_free)> repaired(nullptr, g_free);
  std::string_view text = input;
  if (!g_utf8_validate(input.data(), static_cast<gssize>(input.size()), nullptr)) {
    repaired.reset(g_utf8_make_valid(input.data(), static_cast<gssize>(input.size())));
    text = repaired.get();
  }
  std::vector<Cluster> clusters;
  if (text.empty()) return clusters;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto characters = static_cast<std::size_t>(g_utf8_strlen(begin, static_cast<gssize>(text.size())));
  // One entry more than there are characters, as pango also describes the position after the last
  // one.
  std::vector<PangoLogAttr> attrs(characters + 1);
  pango_get_log_attrs(begin, static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
                      static_cast<int>(attrs.size()));
  joinConjuncts(begin, end, attrs);
  const char* start = begin;
  std::size_t first = 0;  // the index of the cluster's first character
  std::size_t i = 0;
  for (const char* p = begin; p < end;) {
    p = g_utf8_next_char(p);
    ++i;
    // The step comes first, so attrs[i] is the boundary after the character just passed. For e,
    // U+0301, a: index 1 is no boundary, index 2 closes the accented e, and the end of the text
    // closes the a.
    if (p >= end || attrs[i].is_cursor_position) {
      clusters.push_back({std::string(start, p), bool(attrs[first].is_white)});
      start = p;
      first = i;
    }
  }
  return clusters;
}

std::string upperCased(const std::string& text) {
  // Upper-casing can lengthen text (ß becomes SS), so it is done after the initials are picked and
  // does not affect their count.
  std::unique_ptr<gchar, decltype(&g_free)> upper(g_utf8_strup(text.data(), static_cast<gssize>(text.size())), g_free);
  return upper.get();
}

}  // namespace

std::vector<std::string> graphemeClusters(std::string_view text) {
  std::vector<std::string> out;
  for (auto& cluster : clustersOf(text)) out.push_back(std::move(cluster.text));
  return out;
}

std::string initialsOf(std::string_view name, const InitialsRule& rule) {
  // Each word as its clusters.
  std::vector<std::vector<std::string>> words;
  bool inWord = false;
  for (auto& cluster : clustersOf(name)) {
    if (cluster.white) {
      inWord = false;
      continue;
    }
    // A word is opened only when a cluster arrives for it, so runs of white space add no empty
    // words and front() below has something to return.
    if (!inWord) words.emplace_back();
    inWord = true;
    words.back().push_back(std::move(cluster.text));
  }
  // The fallback is returned as written, not upper-cased.
  if (words.empty()) return rule.fallback;
  std::string letters;
  if (words.size() == 1) {
    const auto& word = words.front();
    for (std::size_t i = 0; i < word.size() && int(i) < rule.oneWordLetters; ++i) letters += word[i];
  } else {
    // A negative limit is raised to 0 before the cast, which would otherwise turn it into a huge
    // count.
    const std::size_t count = std::min(words.size(), std::size_t(std::max(rule.maxLetters, 0)));
    for (std::size_t i = 0; i < count; ++i) {
      // For "alpha beta gamma" with two letters, i = 0 takes alpha and i = 1 takes gamma, giving
      // AG. With a limit of one, the single letter comes from the last word.
      const bool last = rule.fromLastWord && i + 1 == count;
      letters += (last ? words.back() : words[i]).front();
    }
  }
  return upperCased(letters);
}

Node Avatar::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // Half the size makes a circle: 20 for a size of 40.
  const BorderRadius corners = BorderRadius::all(radius.value_or(size / 2));
  Node tile = Box{.width = size,
                  .height = size,
                  .alignment = alignment::center,
                  .color = gradient.colors.empty() ? background.value_or(theme.colors.primary.withOpacity(0.12)) : Color{},
                  .gradient = gradient,
                  .child = Text{.text = initialsOf(name, rule),
                                .style = {.size = fontSize.value_or(size * 0.4),
                                          .weight = fontWeight,
                                          .color = foreground.value_or(theme.colors.primary)},
                                .maxLines = 1,
                                .softWrap = false}};
  // The tile has square corners; the outer box does the clipping, so a picture gets the same
  // shape.
  Node face = picture ? picture(tile) : tile;
  return Box{.key = key, .width = size, .height = size, .radius = corners, .clip = true, .child = std::move(face)};
}

}  // namespace ui
