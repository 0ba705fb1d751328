// The units and category screens and the pack sizes editor on the headless tester over fixed lookups:
// the search keeps the matching units and leaves the counts alone, the rights decide what is offered,
// and the pack editor refuses an incomplete row and saves the list with the inactive packs kept.

#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/category_list_screen.hpp"
#include "screens/products/pack_sizes_editor.hpp"
#include "screens/products/units_screen.hpp"
#include "screens/shared/can.hpp"
#include "services/screen_services_test.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

// Only these four fields are set. The rest keep the defaults of UnitOfMeasurement, and the active
// count expected in the unit search test rests on them.
UnitOfMeasurement unit(std::int64_t id, std::string name, std::string code, UnitCategory category) {
  UnitOfMeasurement u;
  u.id = id;
  u.name = std::move(name);
  u.code = std::move(code);
  u.category = category;
  return u;
}

class LookupScreensTest : public ScreenServicesTest {
 protected:
  std::vector<state::Override> lookups(bool rights) {
    const std::vector<UnitOfMeasurement> units{unit(1, "Piece", "PC", UnitCategory::quantity),
                                               unit(2, "Kilogram", "KG", UnitCategory::weight),
                                               unit(3, "Crate", "CRT", UnitCategory::packaging)};
    // The groups are built from the elements of the flat list, so both providers describe the same
    // three units. A unit added to one must be added to the other.
    const std::vector<std::pair<std::string, std::vector<UnitOfMeasurement>>> grouped{
        {"quantity", {units[0]}}, {"weight", {units[1]}}, {"packaging", {units[2]}}};
    Category drinks;
    drinks.id = 10;
    drinks.name = "Beverages";
    // This number comes back in the deletion question of the category test.
    drinks.productCount = 3;
    Category other;
    other.id = 11;
    other.name = "Snacks";
    // The override of canProvider ignores the action it is asked about, so one flag grants or
    // refuses all rights at once. The lookups are fixed values, so no request is needed to fill
    // the screens.
    return {unitsProvider.overrideWithValue(units), unitsByCategoryProvider.overrideWithValue(grouped),
            allCategoriesProvider.overrideWithValue(std::vector<Category>{drinks, other}),
            allCategoryTreeProvider.overrideWithValue(std::vector<Category>{drinks, other}),
            canProvider.overrideWith([rights](state::Ref&, AppAction) { return rights; })};
  }
  // Tests call this twice in a row, with and without rights. The empty box in between takes the
  // previous tree away, so the second screen does not carry on with the search text or rights of
  // the first.
  void show(ui::Node screen, bool rights) {
    tester.pumpView(ui::Box{});  // a new scope with these overrides
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = std::move(screen)}, lookups(rights)));
    settle();
  }
};

TEST_F(LookupScreensTest, TheUnitSearchFiltersGroupsAndTheRightsDecideTheActions) {
  show(ui::view<UnitsScreen>(), true);
  EXPECT_TRUE(tester.exists(find::text("Kilogram")));
  EXPECT_TRUE(tester.exists(find::text("New Unit")));
  // "Kilogram" does not contain "kg", so this hit can only come through the unit code. The
  // Packaging heading goes because Crate, its one unit, is filtered out.
  tester.enterText(find::key("units-search"), "KG");
  settle();
  EXPECT_TRUE(tester.exists(find::text("Kilogram")));
  EXPECT_FALSE(tester.exists(find::text("Piece")));
  EXPECT_FALSE(tester.exists(find::text("Packaging")));
  // One unit is in view here, so counts taken from the filtered list would read 1.
  EXPECT_EQ(tester.count(find::text("3")), 3u);  // total, active and categories still count every unit
  tester.enterText(find::key("units-search"), "litre");
  settle();
  EXPECT_TRUE(tester.exists(find::text("No units found")));
  EXPECT_TRUE(tester.exists(find::text("Add unit")));

  show(ui::view<UnitsScreen>(), false);
  EXPECT_FALSE(tester.exists(find::text("New Unit")));
  EXPECT_FALSE(tester.exists(find::text("New")));
  EXPECT_FALSE(tester.exists(find::tooltip("More")));
}

TEST_F(LookupScreensTest, TheCategoryListSearchesAndAsksBeforeADeletion) {
  show(ui::view<CategoryListScreen>(), true);
  // The lower-case text finds "Beverages", so case does not matter. The filter also leaves a
  // single row, which makes the "More" tapped below the one of category 10.
  tester.enterText(find::key("categories-search"), "bev");
  settle();
  EXPECT_TRUE(tester.exists(find::text("Beverages")));
  EXPECT_FALSE(tester.exists(find::text("Snacks")));
  tester.tap(find::tooltip("More"));
  settle();
  tester.tap(find::text("Delete"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("\"Beverages\" has 3 product(s). They will be uncategorized.")));
  tester.tap(find::key("confirm-cancel"));
  settle();
  // The path holds the id of Beverages. An empty list shows that cancelling sent nothing for that
  // category.
  EXPECT_TRUE(http->requestsTo("/api/products/categories/10/").empty());

  show(ui::view<CategoryListScreen>(), false);
  EXPECT_FALSE(tester.exists(find::text("New Category")));
  EXPECT_FALSE(tester.exists(find::tooltip("More")));
}

// Opens the pack editor for a product and keeps what it answered.
class PackOpener final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    // The handler cannot wait for a coroutine, so it starts open() as a task and returns while the
    // editor is still up.
    return ui::Button{.label = "Open packs", .onPressed = [this] { ui::spawnFor(*this, open(), "packs"); }};
  }
  // One entry for each call of save, so its size also tells whether a refused row got through.
  std::vector<std::vector<ProductPackSize>> sent;
  // Stays empty until the editor has closed and handed back its result.
  std::optional<Product> saved;

 private:
  async::Task<void> open() {
    Product product;
    product.id = 5;
    product.name = "Juice";
    // The retired pack uses unit 9, which is not among the units offered below. The editor has to
    // carry it through without being able to look it up.
    ProductPackSize retired;
    retired.unitId = 9;
    retired.quantity = 6;
    retired.isActive = false;
    product.packSizes = {retired};
    std::vector<UnitOfMeasurement> units{unit(3, "Crate", "CRT", UnitCategory::packaging)};
    // Taken before the first co_await. The view may be gone when the coroutine or the save
    // resumes, so both check it before touching members.
    const auto alive = lifetime();
    SavePackSizes save = [this, alive](std::int64_t, std::vector<ProductPackSize> packs, std::string) -> async::Task<Product> {
      if (alive) sent.push_back(packs);
      Product answer;
      answer.id = 5;
      answer.packSizes = packs;
      co_return answer;
    };
    auto result = co_await showPackSizesEditor(context(), alive, product, units, save);
    if (alive) saved = result;
  }
};

TEST_F(LookupScreensTest, ThePackEditorRefusesAnIncompleteRowAndKeepsInactivePacks) {
  // Runs before the editor reads any amount. The prices below expect the comma to group thousands
  // and the point to mark decimals.
  PriceFormatter::configure();
  show(ui::view<PackOpener>(), true);
  tester.tap(find::text("Open packs"));
  settle();
  ASSERT_TRUE(tester.exists(find::text("Packs of Juice")));
  // Row 0 is a fresh row and not the retired pack. It now has a quantity but no unit, so the save
  // is refused.
  tester.enterText(find::key("pack-0-qty"), "12");
  tester.tap(find::text("Save packs"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Choose a pack and how many units it holds.")));
  tester.tap(find::key("pack-0-unit").first());
  settle();
  tester.tap(find::text("Crate").last());
  settle();
  // A comma must be followed by three digits here, so "1,5" is refused and not taken for 1.5 or
  // 15, while "1,500.00" below gives 1500.
  tester.enterText(find::key("pack-0-price"), "1,5");
  tester.tap(find::text("Save packs"));
  settle();
  EXPECT_TRUE(tester.exists(find::textContaining("is not an amount")));
  tester.enterText(find::key("pack-0-price"), "1,500.00");
  tester.tap(find::text("Save packs"));
  ASSERT_TRUE(waitFor(find::text("Packs saved")));
  auto& opener = tester.view<PackOpener>();
  // Save was pressed three times and only the last press arrived. The fatal checks on both sizes
  // also keep the indexing below within bounds.
  ASSERT_EQ(opener.sent.size(), 1u);
  ASSERT_EQ(opener.sent[0].size(), 2u);
  EXPECT_EQ(opener.sent[0][0].unitId, 3);
  EXPECT_EQ(opener.sent[0][0].sellingPrice, 1500);
  // The edited row comes first and the inactive pack is appended after it.
  EXPECT_FALSE(opener.sent[0][1].isActive);
  EXPECT_TRUE(opener.saved.has_value());
}

}  // namespace
