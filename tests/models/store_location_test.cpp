/*
 * Follows stores and tenant branding from the server's answer through fromJson and back out
 * through toJson. The store test compares the complete object, so a surplus key fails it as a
 * missing one does. The branding test checks chosen keys and then the total count.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/models/tenant/store_location.hpp"
#include "data/models/tenant/tenant_branding.hpp"

namespace {

using nlohmann::json;

// What a store is written back as: unset texts and numbers left out, the warehouse's shown name and code
// never sent, the hours written as their own records.
TEST(StoreLocationWire, WritesWhatWasReadAndLeavesOutWhatWasNot) {
  const json answer = {
      {"id", 3},
      {"display_name", "Main"},
      {"code", "M1"},
      {"city", "Lilongwe"},
      {"latitude", "-13.5"},
      {"longitude", nullptr},
      {"is_headquarters", "TRUE"},
      {"default_warehouse", nullptr},
      {"default_warehouse_id", "9"},
      {"default_warehouse_name", "Back store"},
      {"tax_override", 4.7},
      {"custom_fields", {{"floor", 2}}},
      {"business_hours",
       {{{"store", 3}, {"weekday", 1}, {"open_time", "08:00"}, {"is_open_now", true},
         {"created_at", "2025-01-02T03:04:05Z"}, {"updated_at", "2025-01-02T03:04:05Z"}}}},
      {"created_at", "2025-01-02T03:04:05Z"},
      {"updated_at", "2025-01-03T03:04:05Z"},
  };
  // "name" is taken from "display_name", and the warehouse 9 from "default_warehouse_id", since
  // "default_warehouse" is null. The text "-13.5" turns into a number and 4.7 is cut to 4. The
  // flags "is_active" and "accepts_online_orders" are written although the answer had neither, and
  // time stamps gain milliseconds.
  const json expected = {
      {"id", 3},
      {"name", "Main"},
      {"code", "M1"},
      {"city", "Lilongwe"},
      {"latitude", -13.5},
      {"is_active", true},
      {"is_headquarters", true},
      {"accepts_online_orders", false},
      {"default_warehouse", 9},
      {"tax_override", 4},
      {"custom_fields", {{"floor", 2}}},
      {"business_hours",
       {{{"store", 3}, {"weekday", 1}, {"is_closed", false}, {"open_time", "08:00"}, {"is_open_now", true},
         {"created_at", "2025-01-02T03:04:05.000Z"}, {"updated_at", "2025-01-02T03:04:05.000Z"}}}},
      {"created_at", "2025-01-02T03:04:05.000Z"},
      {"updated_at", "2025-01-03T03:04:05.000Z"},
  };
  const StoreLocation store = StoreLocation::fromJson(answer);
  // The shown name is kept in the object for display, so its absence from the expected JSON is a
  // matter of writing, not of reading.
  EXPECT_EQ(store.defaultWarehouseName, "Back store");
  EXPECT_EQ(store.toJson(), expected);
}

TEST(TenantBrandingWire, DefaultsAreWrittenAndUnsetTextsLeftOut) {
  const TenantBranding branding = TenantBranding::fromJson({{"logo", "logo.png"},
                                                            {"color_primary", nullptr},
                                                            {"receipt_copies", "2"},
                                                            {"font_size_base", 15.5},
                                                            {"receipt_show_logo", "true"},
                                                            {"created_at", "2025-01-02T03:04:05Z"},
                                                            {"updated_at", "2025-01-02T03:04:05Z"}});
  // operator[] on a const json must not be given a missing key, which is why absent keys are
  // tested with contains.
  const json written = branding.toJson();
  EXPECT_EQ(written["logo"], "logo.png");
  EXPECT_FALSE(written.contains("logo_url"));
  EXPECT_FALSE(written.contains("color_palette"));
  EXPECT_FALSE(written.contains("id"));
  EXPECT_EQ(written["color_primary"], "#2563EB");
  EXPECT_EQ(written["business_name"], "");
  EXPECT_EQ(written["receipt_copies"], 2);
  // 15.5 is neither cut nor rounded to a whole size: 14 is written instead, unlike the store's
  // "tax_override".
  EXPECT_EQ(written["font_size_base"], 14);
  EXPECT_EQ(written["receipt_show_logo"], true);
  EXPECT_EQ(written["receipt_show_barcode"], false);
  EXPECT_EQ(written["created_at"], "2025-01-02T03:04:05.000Z");
  // Guards the keys not named above: adding or dropping one in toJson changes the count, and this
  // number has to change with it.
  EXPECT_EQ(written.size(), 32u);
}

}  // namespace
