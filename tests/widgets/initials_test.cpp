#include <gtest/gtest.h>

#include "ui/avatar.hpp"

namespace {

using ui::InitialsRule;

struct Case {
  const char* name;
  InitialsRule rule;
  const char* initials;
};

TEST(Initials, TakeWholeUserPerceivedCharacters) {
  const Case cases[]{
      {"Åsa Öberg", {}, "ÅÖ"},
      // A ring written as a combining mark stays on its letter.
      {"a\u030Asa \u00F6berg", {}, "A\u030A\u00D6"},
      // An emoji with a skin tone, and a family joined with zero-width joiners, are one character each.
      {"\U0001F44D\U0001F3FD thumbs", {}, "\U0001F44D\U0001F3FDT"},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", {}, "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      {"\U0001F1F3\U0001F1F4 norge", {}, "\U0001F1F3\U0001F1F4N"},
      // Devanagari conjuncts (consonant, virama, consonant) stay whole: क्ष of क्षमा, र्म inside शर्मा.
      {"क्षमा शर्मा", {}, "क्षश"},
      {"स्नेहा", {.oneWordLetters = 1}, "स्ने"},
      {"स्नेहा", {.oneWordLetters = 2}, "स्नेहा"},
      {"शर्मा", {.oneWordLetters = 2}, "शर्मा"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::initialsOf(c.name, c.rule), c.initials) << c.name;
}

TEST(Initials, PickWordsByTheRule) {
  const Case cases[]{
      {"anna", {}, "A"},
      {"  mary \t ann\n  smith  ", {}, "MA"},
      {"  mary \t ann\n  smith  ", {.fromLastWord = true}, "MS"},
      {"alpha beta gamma", {.fromLastWord = true}, "AG"},
      {"alpha beta", {.maxLetters = 1}, "A"},
      {"admin", {.oneWordLetters = 2}, "AD"},
      {"a", {.oneWordLetters = 2}, "A"},
      {"", {}, "?"},
      {" \t\n ", {}, "?"},
      {"   ", {.fallback = "U"}, "U"},
      // Bytes that are not UTF-8 are replacement characters, never half a letter.
      {"ann \xC3", {}, "A\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::initialsOf(c.name, c.rule), c.initials) << c.name;
}

}  // namespace
