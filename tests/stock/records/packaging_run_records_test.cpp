// The packaging run records: the tolerant readers, the lines list, and the stored form reading back as
// the same run.

#include <gtest/gtest.h>

#include "core/utils/json_fields.hpp"
#include "data/models/warehouse/packaging_run.hpp"

namespace {

using json = nlohmann::json;

// Each case reads an object holding at most one field, so its check also relies on the reader
// accepting a run with all the other fields missing. An exception from any case would end the test
// and leave the later cases unrun.
TEST(PackagingRunRecords, ReadersTakeOddValuesWithoutFailing) {
  struct Case {
    const char* name;
    json run;
    std::function<void(const PackagingRun&)> check;
  };
  // A value that is not wholly a number reads as 0, not as its leading digits: "1,000" gives 0
  // rather than 1, "5 kg" gives 0 rather than 5, while "2.5" gives 2.5. An id of 12.5 likewise
  // gives 0, not 12.
  const std::vector<Case> cases{
      {"text true is not pending", {{"pending_sync", "true"}}, [](const PackagingRun& r) { EXPECT_FALSE(r.pendingSync); }},
      {"boolean true is pending", {{"pending_sync", true}}, [](const PackagingRun& r) { EXPECT_TRUE(r.pendingSync); }},
      {"id as text", {{"id", "15"}}, [](const PackagingRun& r) { EXPECT_EQ(r.id, 15); }},
      {"id as a real", {{"id", 12.5}}, [](const PackagingRun& r) { EXPECT_EQ(r.id, 0); }},
      {"id as an object", {{"id", {{"x", 1}}}}, [](const PackagingRun& r) { EXPECT_EQ(r.id, 0); }},
      {"grouped number", {{"source_used", "1,000"}}, [](const PackagingRun& r) { EXPECT_EQ(r.sourceUsed, 0); }},
      {"number with a unit", {{"source_used", "5 kg"}}, [](const PackagingRun& r) { EXPECT_EQ(r.sourceUsed, 0); }},
      {"number as text", {{"source_used", "2.5"}}, [](const PackagingRun& r) { EXPECT_EQ(r.sourceUsed, 2.5); }},
      {"number as a number", {{"loss_quantity", 2}}, [](const PackagingRun& r) { EXPECT_EQ(r.lossQuantity, 2); }},
      {"text of a number", {{"run_number", 12}}, [](const PackagingRun& r) { EXPECT_EQ(r.runNumber, "12"); }},
      {"lines absent", json::object(), [](const PackagingRun& r) { EXPECT_TRUE(r.lines.empty()); }},
      {"non-object lines skipped", {{"lines", json::array({1, {{"product", 4}}, "x"})}},
       [](const PackagingRun& r) {
         // Guards the index below; a failure here leaves only this lambda, and the loop goes on to
         // the next case.
         ASSERT_EQ(r.lines.size(), 1u);
         EXPECT_EQ(r.lines[0].product, 4);
       }},
      {"unreadable time", {{"created_at", "yesterday"}}, [](const PackagingRun& r) { EXPECT_FALSE(r.createdAt); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(PackagingRun::fromJson(c.run));
  }
  // Absent lines mean an empty list, but lines of the wrong type are an error, so a damaged run is
  // not taken for one without packs.
  EXPECT_THROW(PackagingRun::fromJson({{"lines", "none"}}), JsonReadError);
  // The double braces build an object, {"product": 1}, not a list holding one.
  EXPECT_THROW(PackagingRun::fromJson({{"lines", {{"product", 1}}}}), JsonReadError);
}

TEST(PackagingRunRecords, StoredFormReadsBackAsTheSameRun) {
  // The quantities are exact in binary (10.25, 0.25, 0.5), so the comparisons below need no
  // tolerance.
  PackagingRun run{.id = -1767150000123456,
                   .runNumber = "OFFLINE-1767150000123456-42",
                   .sourceWarehouse = 1,
                   .sourceWarehouseName = "Main",
                   .targetWarehouse = 2,
                   .targetWarehouseName = "Shop",
                   .sourceProduct = 7,
                   .sourceProductName = "Rice",
                   .sourceUsed = 10.25,
                   .packedQuantity = 10,
                   .lossQuantity = 0.25,
                   .sourceUsedDisplay = "10.25 kg",
                   .packedDisplay = "10 kg",
                   .lossDisplay = "0.25 kg",
                   .notes = "Morning",
                   .createdAt = Timestamp(std::chrono::microseconds(1767150000123457)),
                   .lines = {{.product = 9, .productName = "Rice 500 g", .quantity = 20, .contentPerUnit = 0.5}},
                   .pendingSync = true};
  // The ordered type keeps the order of insertion, which the key check depends on; plain json
  // would sort the names.
  const nlohmann::ordered_json stored = run.toJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : stored.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "run_number", "source_warehouse", "source_warehouse_name",
                                            "target_warehouse", "target_warehouse_name", "source_product",
                                            "source_product_name", "source_used", "packed_quantity", "loss_quantity",
                                            "source_used_display", "packed_display", "loss_display", "total_cost",
                                            "notes", "performed_by_name", "created_at", "lines", "pending_sync"}));
  // Comparing text also pins the number form: whole quantities stay reals, 20.0, and the unset
  // cost is written as 0.0.
  EXPECT_EQ(stored["lines"][0].dump(),
            R"({"product":9,"product_name":"Rice 500 g","quantity":20.0,"content_per_unit":0.5,"unit_cost":0.0})");
  EXPECT_EQ(PackagingRun::fromJson(json::parse(stored.dump())), run);
  // Without a time the key stays, holding null, and reads back as no time.
  run.createdAt.reset();
  EXPECT_TRUE(run.toJson()["created_at"].is_null());
  EXPECT_EQ(PackagingRun::fromJson(json::parse(run.toJson().dump())), run);
}

TEST(PackagingRunRecords, ClientKeyIsMicrosecondsAndARandomNumberBelowTwoToTheThirty) {
  const std::string key = newPackagingClientKey();
  const auto dash = key.find('-');
  // Without a dash, npos + 1 would wrap to 0 and the check of the random part would parse the time
  // instead.
  ASSERT_NE(dash, std::string::npos);
  // Present-day microseconds since 1970 have 16 digits; milliseconds would have 13.
  EXPECT_GE(key.substr(0, dash).size(), 16u);
  EXPECT_LT(std::stoll(key.substr(dash + 1)), 1LL << 30);
  EXPECT_EQ(offlinePackagingRunNumber(key), "OFFLINE-" + key);
}

}  // namespace
