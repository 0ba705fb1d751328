#include "data/models/json_field_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

enum class Tone { plain, loud };

struct Sample {
  std::optional<std::int64_t> id;
  std::string name = "unnamed";
  double price = 0;
  bool active = true;
  std::optional<Timestamp> seenAt;
  std::optional<Date> day;
  std::string note;
  std::vector<std::string> tags;
  std::string secret = "kept";
  Tone tone = Tone::plain;
  std::optional<std::string> alias;
};

constexpr auto toneOf = onValue([](const json& value) -> std::optional<Tone> {
  if (value == "loud") return Tone::loud;
  if (value == "plain") return Tone::plain;
  return std::nullopt;
});
constexpr auto toneText = [](Tone tone) { return std::string(tone == Tone::loud ? "loud" : "plain"); };
constexpr auto strictName = [](const json& object, const char* key) { return JsonFields(object).strictText(key); };
constexpr auto tagsOf = onValue([](const json& value) {
  std::vector<std::string> tags;
  if (value.is_array()) {
    for (const auto& tag : value) tags.push_back(tag.get<std::string>());
  }
  return tags;
});
constexpr auto noteAt = [](const json& object, const char* key, const std::string& suffix) {
  return JsonFields(object).text(key) + suffix;
};

const auto kSampleFields = std::tuple{
    jsonField("id", &Sample::id, field_read::optInteger, Put::ifSet),
    jsonField("name", &Sample::name, strictName),
    jsonField("price", &Sample::price, field_read::number),
    jsonField("active", &Sample::active, field_read::flag(true)),
    jsonField("seen_at", &Sample::seenAt, field_read::timestamp, Put::ifSet),
    jsonField("day", &Sample::day, field_read::date, Put::always),
    jsonField("note", &Sample::note, noteAt),
    jsonField("tags", &Sample::tags, tagsOf, Put::ifNotEmpty),
    jsonField("secret", &Sample::secret, field_read::text, Put::never),
    jsonField("tone", &Sample::tone, toneOf, Put::always, toneText),
    jsonField("alias", &Sample::alias, orKey("nickname", field_read::optText), Put::ifNotEmpty),
};

TEST(JsonFieldTable, ReadsAndWritesOneListInItsOrder) {
  const json in = json::parse(R"({"id": "7", "name": "Tea", "price": "2.5", "active": "no",
      "seen_at": "2024-03-05T10:20:30Z", "day": "2024-03-05", "note": "hot", "tags": ["a", "b"],
      "secret": "s", "tone": "loud", "nickname": "T"})");
  const Sample sample = readFields<Sample>(in, kSampleFields, std::string("!"));
  EXPECT_EQ(sample.id, 7);
  EXPECT_EQ(sample.name, "Tea");
  EXPECT_EQ(sample.price, 2.5);
  EXPECT_FALSE(sample.active);
  EXPECT_EQ(sample.note, "hot!");
  EXPECT_EQ(sample.secret, "s");
  EXPECT_EQ(sample.tone, Tone::loud);
  EXPECT_EQ(sample.alias, "T");

  // Keys in the table's order, times and dates as ISO 8601, the read-only key left out.
  EXPECT_EQ(writeFields(sample, kSampleFields).dump(),
            R"({"id":7,"name":"Tea","price":2.5,"active":false,"seen_at":"2024-03-05T10:20:30.000Z",)"
            R"("day":"2024-03-05","note":"hot!","tags":["a","b"],"tone":"loud","alias":"T"})");
  // The written form reads back to the same values.
  const Sample again = readFields<Sample>(json::parse(writeFields(sample, kSampleFields).dump()), kSampleFields,
                                          std::string());
  EXPECT_EQ(again.seenAt, sample.seenAt);
  EXPECT_EQ(again.day, sample.day);
  EXPECT_EQ(again.tags, sample.tags);
  EXPECT_EQ(again.alias, "T");
}

TEST(JsonFieldTable, MissingKeysKeepDefaultsAndUnsetValuesFollowTheirRule) {
  for (const char* text : {"{}", "[1, 2]", "null", R"({"tone": "shrill", "id": null, "alias": ""})"}) {
    SCOPED_TRACE(text);
    const Sample sample = readFields<Sample>(json::parse(text), kSampleFields, std::string());
    EXPECT_EQ(sample.id, std::nullopt);
    EXPECT_EQ(sample.name, "");  // the reader's own fallback
    EXPECT_TRUE(sample.active);
    EXPECT_EQ(sample.secret, "");
    EXPECT_EQ(sample.tone, Tone::plain);  // none from the reader keeps the default
    // Unset optionals: left out under ifSet and ifNotEmpty, null under always; empty lists left out.
    EXPECT_EQ(writeFields(sample, kSampleFields).dump(),
              R"({"name":"","price":0.0,"active":true,"day":null,"note":"","tone":"plain"})");
  }
}

TEST(JsonFieldTable, AWrongTypeFailsTheReadAtTheFirstBadKey) {
  const json in = json::parse(R"({"name": 12, "price": "x", "tone": 3})");
  try {
    readFields<Sample>(in, kSampleFields, std::string());
    FAIL() << "read a record with a number for its name";
  } catch (const JsonReadError& error) {
    EXPECT_NE(std::string(error.what()).find("\"name\""), std::string::npos) << error.what();
  }
  // A tolerant reader reads an unreadable value as its fallback.
  EXPECT_EQ(readFields<Sample>(json::parse(R"({"price": "x"})"), kSampleFields, std::string()).price, 0);
}

TEST(JsonFieldTable, WritesIntoEitherJsonForm) {
  Sample sample;
  sample.id = 3;
  sample.tags = {"x"};
  json sorted = json::object();
  writeFieldsInto(sorted, sample, kSampleFields);
  EXPECT_EQ(sorted.dump(),
            R"({"active":true,"day":null,"id":3,"name":"unnamed","note":"","price":0.0,"tags":["x"],"tone":"plain"})");
  ordered_json kept = ordered_json::object();
  kept["first"] = 1;
  writeFieldsInto(kept, sample, kSampleFields);
  EXPECT_EQ(kept.begin().key(), "first");
  EXPECT_EQ(kept.size(), 9u);
}

// A write-only table over a row that is never read back: the same rules, one member under two keys, and a
// wire function.
TEST(JsonFieldTable, WrittenOnlyEntriesFollowTheWriteRules) {
  const auto rowKeys = std::tuple{
      writtenField("id", &Sample::id),
      writtenField("alias", &Sample::alias, Put::ifSet),
      writtenField("name", &Sample::name, Put::always, [](const std::string& name) { return name + "!"; }),
      writtenField("label", &Sample::name),
      writtenField("tags", &Sample::tags, Put::ifNotEmpty),
      writtenField("seen_at", &Sample::seenAt),
  };
  Sample sample;
  EXPECT_EQ(writeFields(sample, rowKeys).dump(), R"({"id":null,"name":"unnamed!","label":"unnamed","seen_at":null})");
  sample.id = 4;
  sample.alias = "";
  sample.seenAt = parseIsoTimestamp("2024-01-15T08:30:00Z");
  const ordered_json written = writeFields(sample, rowKeys);
  EXPECT_EQ(written["id"], 4);
  EXPECT_EQ(written["alias"], "");
  EXPECT_EQ(written["seen_at"], formatIsoTimestamp(*sample.seenAt));
}

}  // namespace
