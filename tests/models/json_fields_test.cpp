#include "core/utils/json_fields.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/local_zone.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono;

using support::LocalZone;

Timestamp utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0, int micros = 0) {
  return Timestamp{sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
                   microseconds{micros}};
}

TEST(JsonValue, NumbersMayComeAsText) {
  const struct {
    json value;
    std::optional<double> number;
  } cases[] = {
      {12.5, 12.5},       {"12.50", 12.5},       {" -3 ", -3.0},         {"+7", 7.0},         {"1e3", 1000.0},
      {4, 4.0},           {"", std::nullopt},    {"12abc", std::nullopt}, {"nan", std::nullopt},
      {"inf", std::nullopt}, {true, std::nullopt}, {nullptr, std::nullopt}, {json::array(), std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(json_value::number(c.value), c.number) << c.value.dump();
}

TEST(JsonValue, IntegersFromNumbersAndWholeNumberText) {
  const struct {
    json value;
    std::optional<std::int64_t> integer;
  } cases[] = {
      {42, 42},
      {-7, -7},
      {9.99, 9},
      {-9.99, -9},
      {"42", 42},
      {" +8 ", 8},
      {"-12", -12},
      {"12.5", std::nullopt},
      {"x", std::nullopt},
      {1e300, std::nullopt},
      {json(18446744073709551615ULL), std::nullopt},
      {false, std::nullopt},
      {json::object(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(json_value::integer(c.value), c.integer) << c.value.dump();
}

TEST(JsonValue, FlagRules) {
  const struct {
    json value;
    bool general;
    bool trueText;
    bool trueTextOrNumber;
    bool booleanOnly;
  } cases[] = {
      {true, true, true, true, true},
      {false, false, false, false, false},
      {1, true, false, true, false},
      {2, false, false, true, false},
      {1.0, true, false, true, false},
      {0, false, false, false, false},
      {0.5, false, false, true, false},
      {"true", true, true, true, false},
      {"TRUE", true, true, true, false},
      {" True ", true, true, true, false},
      {"1", true, false, false, false},
      {"yes", true, false, false, false},
      {"Y", true, false, false, false},
      {"On", true, false, false, false},
      {"no", false, false, false, false},
      {"false", false, false, false, false},
      {"0", false, false, false, false},
      {"", false, false, false, false},
      {json::array({true}), false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_value::isTrue(c.value, FlagRule::general()), c.general) << c.value.dump();
    EXPECT_EQ(json_value::isTrue(c.value, FlagRule::trueText()), c.trueText) << c.value.dump();
    EXPECT_EQ(json_value::isTrue(c.value, FlagRule::trueTextOrNumber()), c.trueTextOrNumber) << c.value.dump();
    EXPECT_EQ(json_value::isTrue(c.value, FlagRule::booleanOnly()), c.booleanOnly) << c.value.dump();
  }
  const FlagRule oneAndYes{.numbers = FlagRule::Numbers::one, .textOne = true, .textYes = true};
  EXPECT_TRUE(json_value::isTrue(1, oneAndYes));
  EXPECT_FALSE(json_value::isTrue(2, oneAndYes));
  EXPECT_TRUE(json_value::isTrue("YES", oneAndYes));
  EXPECT_FALSE(json_value::isTrue("on", oneAndYes));
}

TEST(JsonValue, ForeignKeysAsIdentifierOrNestedObject) {
  EXPECT_EQ(json_value::foreignKey(7), 7);
  EXPECT_EQ(json_value::foreignKey("7"), 7);
  EXPECT_EQ(json_value::foreignKey(-3), -3);
  EXPECT_EQ(json_value::foreignKey(json{{"id", 9}, {"name", "Drinks"}}), 9);
  EXPECT_EQ(json_value::foreignKey(json{{"id", "11"}}), 11);
  EXPECT_EQ(json_value::foreignKey(json{{"name", "Drinks"}}), std::nullopt);
  EXPECT_EQ(json_value::foreignKey("Drinks"), std::nullopt);
  EXPECT_EQ(json_value::foreignKey(nullptr), std::nullopt);
}

TEST(JsonValue, TextFormOfScalars) {
  EXPECT_EQ(json_value::text("abc"), "abc");
  EXPECT_EQ(json_value::text(12), "12");
  EXPECT_EQ(json_value::text(12.0), "12.0");
  EXPECT_EQ(json_value::text(true), "true");
  EXPECT_EQ(json_value::text(nullptr), std::nullopt);
  EXPECT_EQ(json_value::text(json::object()), std::nullopt);
}

TEST(NumberText, ShortestFormThatReadsBack) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.0, "12.0"},   {0.5, "0.5"},     {-2.25, "-2.25"},      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "1e-7"},   {1.5e-7, "1.5e-7"}, {0.000001, "0.000001"}, {1e21, "1e+21"},
      {123456789012345680000.0, "123456789012345680000.0"},         {0.0, "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text);
}

TEST(IsoTimestamp, ReadsTheFormsTheServerWrites) {
  const struct {
    const char* text;
    std::optional<Timestamp> instant;
  } cases[] = {
      {"2024-01-15T10:30:00Z", utc(2024, 1, 15, 10, 30)},
      {"2024-01-15T10:30:00.123456Z", utc(2024, 1, 15, 10, 30, 0, 123456)},
      {"2024-01-15T10:30:00.1234567Z", utc(2024, 1, 15, 10, 30, 0, 123456)},
      {"2024-01-15T10:30:00.5+02:00", utc(2024, 1, 15, 8, 30, 0, 500000)},
      {"2024-01-15T10:30:00-0530", utc(2024, 1, 15, 16, 0)},
      {"2024-01-15 10:30+02", utc(2024, 1, 15, 8, 30)},
      {"2024-01-15t10:30:00z", utc(2024, 1, 15, 10, 30)},
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-01-15T24:00:00Z", std::nullopt},
      {"2024-01-15T10:30:00+25:00", std::nullopt},
      {"2024-01-15T10:30:00Zjunk", std::nullopt},
      {"2024-1-5", std::nullopt},
      {"15/01/2024", std::nullopt},
      {"not a date", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseIsoTimestamp(c.text), c.instant) << c.text;
}

TEST(IsoTimestamp, WithoutZoneReadsLocalTime) {
  const LocalZone zone("CAT-2");  // two hours east of UTC
  EXPECT_EQ(parseIsoTimestamp("2024-01-15T10:30:00"), utc(2024, 1, 15, 8, 30));
  EXPECT_EQ(parseIsoTimestamp("2024-01-15T10:30:00.250"), utc(2024, 1, 15, 8, 30, 0, 250000));
  EXPECT_EQ(parseIsoTimestamp("2024-01-15"), utc(2024, 1, 14, 22, 0));
}

TEST(IsoTimestamp, WritesUtcAndReadsBack) {
  EXPECT_EQ(formatIsoTimestamp(utc(2024, 1, 15, 8, 30)), "2024-01-15T08:30:00.000Z");
  EXPECT_EQ(formatIsoTimestamp(utc(2024, 1, 15, 8, 30, 5, 120000)), "2024-01-15T08:30:05.120Z");
  EXPECT_EQ(formatIsoTimestamp(utc(2024, 1, 15, 8, 30, 5, 123456)), "2024-01-15T08:30:05.123456Z");
  EXPECT_EQ(formatIsoTimestamp(utc(1969, 12, 31, 23, 59, 59)), "1969-12-31T23:59:59.000Z");
  const Timestamp instant = utc(2031, 7, 4, 23, 1, 2, 3);
  EXPECT_EQ(parseIsoTimestamp(formatIsoTimestamp(instant)), instant);
}

TEST(IsoDate, YearMonthDay) {
  EXPECT_EQ(parseIsoDate("2024-03-09"), Date{year{2024} / 3 / 9});
  EXPECT_EQ(parseIsoDate("2024-03-09T23:30:00-05:00"), Date{year{2024} / 3 / 9});  // the date as written
  EXPECT_EQ(parseIsoDate("2024-02-30"), std::nullopt);
  EXPECT_EQ(parseIsoDate("2024-03-09T99:00"), std::nullopt);
  EXPECT_EQ(parseIsoDate("09-03-2024"), std::nullopt);
  EXPECT_EQ(formatIsoDate(Date{year{2024} / 3 / 9}), "2024-03-09");
}

TEST(JsonFields, TolerantReadersTakeTheFallback) {
  const json record = {
      {"price", "12.50"}, {"stock", 3},      {"count", "4"},       {"name", 17},
      {"active", "no"},   {"empty", nullptr}, {"category", {{"id", 5}}}, {"day", "2024-05-01"},
      {"at", "2024-05-01T12:00:00Z"}, {"junk", json::array({1})},
  };
  const JsonFields fields(record);
  EXPECT_DOUBLE_EQ(fields.number("price"), 12.5);
  EXPECT_DOUBLE_EQ(fields.number("missing", 1.5), 1.5);
  EXPECT_DOUBLE_EQ(fields.number("junk", 2), 2);
  EXPECT_EQ(fields.integer("count"), 4);
  EXPECT_EQ(fields.integer("empty", -1), -1);
  EXPECT_EQ(fields.text("name"), "17");
  EXPECT_EQ(fields.text("missing", "none"), "none");
  EXPECT_EQ(fields.optText("junk"), std::nullopt);
  EXPECT_FALSE(fields.flag("active", true));
  EXPECT_TRUE(fields.flag("empty", true));
  EXPECT_TRUE(fields.flag("missing", true));
  EXPECT_EQ(fields.foreignKey("category"), 5);
  EXPECT_EQ(fields.date("day"), Date{year{2024} / 5 / 1});
  EXPECT_EQ(fields.timestamp("at"), utc(2024, 5, 1, 12));
  EXPECT_EQ(fields.timestamp("day"), parseIsoTimestamp("2024-05-01"));
  EXPECT_TRUE(fields.has("empty"));
  EXPECT_EQ(fields.find("empty"), nullptr);
  EXPECT_EQ(fields.findFirst({"missing", "empty", "stock"}), &record.at("stock"));

  const JsonFields notAnObject(json::array({1, 2}));
  EXPECT_FALSE(notAnObject.isObject());
  EXPECT_EQ(notAnObject.integer("id", 3), 3);
  EXPECT_TRUE(notAnObject.value("id").is_null());
}

TEST(JsonFields, StrictReadersRejectOtherTypes) {
  const json record = {{"id", 4},      {"ratio", 4.0},        {"name", "Ann"}, {"count", "4"},
                       {"flag", "true"}, {"when", "yesterday"}, {"null", nullptr}};
  const JsonFields fields(record);
  EXPECT_EQ(fields.requireInteger("id"), 4);
  EXPECT_EQ(fields.requireText("name"), "Ann");
  EXPECT_EQ(fields.strictOptText("null"), std::nullopt);
  EXPECT_EQ(fields.strictText("missing", "x"), "x");
  EXPECT_TRUE(fields.strictFlag("null", true));

  EXPECT_THROW(fields.requireInteger("ratio"), JsonReadError);
  EXPECT_THROW(fields.requireInteger("count"), JsonReadError);
  EXPECT_THROW(fields.requireInteger("missing"), JsonReadError);
  EXPECT_THROW(fields.requireText("id"), JsonReadError);
  EXPECT_THROW(fields.requireText("null"), JsonReadError);
  EXPECT_THROW(fields.strictFlag("flag", false), JsonReadError);
  EXPECT_THROW(fields.strictOptTimestamp("when"), JsonReadError);
  EXPECT_THROW(fields.strictOptTimestamp("id"), JsonReadError);
  EXPECT_THROW(fields.strictOptObject("name"), JsonReadError);
  EXPECT_THROW(fields.strictOptArray("name"), JsonReadError);
  EXPECT_THROW(requireObject(json::array(), "user"), JsonReadError);
}

struct Item {
  std::int64_t id;
  static Item fromJson(const json& value) { return {JsonFields(value).requireInteger("id")}; }
  bool operator==(const Item&) const = default;
};

TEST(JsonLists, SkippingOnlyWhereAsked) {
  const json list = json::array({{{"id", 1}}, {{"id", "two"}}, 3, {{"id", 4}}});
  EXPECT_EQ(readListSkipping(list, Item::fromJson), (std::vector<Item>{{1}, {4}}));
  EXPECT_THROW(readList(list, Item::fromJson), JsonReadError);
  EXPECT_EQ(readList(json::array({{{"id", 1}}}), Item::fromJson), std::vector<Item>{{1}});
  EXPECT_TRUE(readList(json{{"id", 1}}, Item::fromJson).empty());
  EXPECT_TRUE(readListSkipping(nullptr, Item::fromJson).empty());
}

}  // namespace
