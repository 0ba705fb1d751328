/*
 * Checks that a family gives one separately cached value per distinct argument, and that a whole
 * family or a single member can be invalidated or overridden. Recipes record their arguments in
 * vectors or counters captured by reference, so a test can tell a cached read from a rebuild.
 * Reads build on the spot, while rebuilds of listened members and disposals wait until the test
 * runs its ManualLoop. Existence is therefore checked after runUntilIdle().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "async/manual_loop.hpp"
#include "state/provider.hpp"

namespace {

enum class AppAction { productCreate, productEdit, invoiceVoid };

struct ReportRequest {
  std::string code;
  int year = 0;
  bool operator==(const ReportRequest&) const = default;
};
// Equal requests must hash alike, so this draws on the same two fields that the defaulted equality
// compares. A field added to the struct joins the equality by itself but has to be added here by
// hand.
std::size_t hashValue(const ReportRequest& r) { return state::hashOf(r.code, r.year); }

TEST(Family, MembersAreIsolatedByArgument) {
  async::ManualLoop loop;
  std::vector<int> built;
  state::ProviderFamily<std::string, int> product{[&](state::Ref&, const int& id) {
    built.push_back(id);
    return "product " + std::to_string(id);
  }};
  state::Container container;
  EXPECT_EQ(container.read(product(1)), "product 1");
  EXPECT_EQ(container.read(product(2)), "product 2");
  // The third read finds member 1 cached, so built stays at {1, 2}.
  EXPECT_EQ(container.read(product(1)), "product 1");
  EXPECT_EQ(built, (std::vector<int>{1, 2}));

  std::vector<std::string> heard;
  // The two listeners keep both members in use, so an invalidated member is rebuilt by the loop
  // without a further read.
  auto s1 = container.listen(product(1), [&](const std::string& v) { heard.push_back(v); });
  auto s2 = container.listen(product(2), [&](const std::string& v) { heard.push_back(v); });
  container.invalidate(product(2));
  loop.runUntilIdle();
  EXPECT_EQ(built, (std::vector<int>{1, 2, 2})) << "one member";
  // Invalidating the family rebuilds both members: three builds so far and two more make 5.
  container.invalidate(product);
  loop.runUntilIdle();
  EXPECT_EQ(built.size(), 5u) << "the whole family";
}

TEST(Family, KeysOfEveryShape) {
  async::ManualLoop loop;
  state::ProviderFamily<int, AppAction> can{[](state::Ref&, const AppAction& a) { return static_cast<int>(a); }};
  state::ProviderFamily<std::size_t, std::vector<std::string>> anyOf{
      [](state::Ref&, const std::vector<std::string>& codenames) { return codenames.size(); }};
  state::ProviderFamily<std::string, ReportRequest> report{
      [](state::Ref&, const ReportRequest& r) { return r.code + std::to_string(r.year); }};
  state::ProviderFamily<int, std::optional<int>> maybe{[](state::Ref&, const std::optional<int>& v) { return v.value_or(-1); }};
  state::Container container;
  EXPECT_EQ(container.read(can(AppAction::invoiceVoid)), 2);
  EXPECT_EQ(container.read(anyOf({"add_product", "change_product"})), 2u);
  EXPECT_EQ(container.read(report({"sales", 2026})), "sales2026");
  EXPECT_EQ(container.read(report({"sales", 2025})), "sales2025");
  EXPECT_EQ(container.read(maybe(std::nullopt)), -1);
  // One member each of can, anyOf and maybe, and two of report, whose requests differ only in the
  // year.
  EXPECT_EQ(container.size(), 5u);
  // These arguments are new objects equal to the earlier ones, so they must find the members
  // already there by value.
  container.read(report({"sales", 2026}));
  container.read(anyOf({"add_product", "change_product"}));
  EXPECT_EQ(container.size(), 5u) << "equal arguments name the same member";
}

TEST(Family, AsyncMembersAndAutoDispose) {
  async::ManualLoop loop;
  int disposed = 0;
  state::FutureProviderFamily<std::string, std::string> quotation{
      [&](state::Ref ref, std::string id) -> async::Task<std::string> {
        ref.onDispose([&] { ++disposed; });
        co_await async::sleep(std::chrono::milliseconds(5));
        co_return "quote " + id;
      },
      {.autoDispose = true}};
  state::Container container;
  {
    // The subscription keeps the member alive over the 5 ms load. It ends with this block, and the
    // next run of the loop then disposes the member.
    auto sub = container.listen(quotation("Q-1"), [](const state::AsyncValue<std::string>&) {});
    loop.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(container.read(quotation("Q-1")).value(), "quote Q-1");
  }
  loop.runUntilIdle();
  EXPECT_FALSE(container.exists(quotation("Q-1")));
  EXPECT_EQ(disposed, 1);
}

// A limited family keeps its newest members and every member in use; the oldest unused ones go at the end
// of the step and are built again when asked for.
TEST(Family, ALimitedFamilyDisposesItsOldestUnusedMembers) {
  async::ManualLoop loop;
  std::vector<int> built;
  state::ProviderFamily<int, int> page{[&](state::Ref&, const int& n) {
                                         built.push_back(n);
                                         return n;
                                       },
                                       {.familyLimit = 3}};
  state::Container container;
  auto watched = container.listen(page(1), [](const int&) {});
  // Six members stand against a limit of 3, so three must go. Member 1 is the oldest but is
  // listened to, so 2, 3 and 4 go and 1, 5 and 6 stay.
  for (int n = 2; n <= 6; ++n) container.read(page(n));
  loop.runUntilIdle();
  EXPECT_TRUE(container.exists(page(1))) << "a member in use was disposed";
  EXPECT_FALSE(container.exists(page(2)));
  EXPECT_FALSE(container.exists(page(3)));
  EXPECT_FALSE(container.exists(page(4)));
  EXPECT_TRUE(container.exists(page(5)));
  EXPECT_TRUE(container.exists(page(6)));
  // Member 2 was disposed, so this read runs the recipe again, which is the last 2 in built.
  EXPECT_EQ(container.read(page(2)), 2);
  EXPECT_EQ(built, (std::vector<int>{1, 2, 3, 4, 5, 6, 2}));
  // Without a limit every member stays.
  state::ProviderFamily<int, int> plain{[](state::Ref&, const int& n) { return n; }};
  for (int n = 1; n <= 10; ++n) container.read(plain(n));
  loop.runUntilIdle();
  EXPECT_TRUE(container.exists(plain(1)));
}

TEST(Family, OverridesForTheFamilyAndForOneMember) {
  async::ManualLoop loop;
  state::ProviderFamily<std::string, int> customer{[](state::Ref&, const int& id) { return "real " + std::to_string(id); }};
  state::FutureProviderFamily<int, int> balance{[](state::Ref, int) -> async::Task<int> { co_return 0; }};
  // Customer 7 is covered by both the family's override and its own, and its own wins. Balance has
  // an override for member 1 alone, so member 2 still runs the real recipe.
  state::Container container({
      customer.overrideWith([](state::Ref&, const int& id) { return "fake " + std::to_string(id); }),
      customer(7).overrideWith([](state::Ref&) { return std::string("seven"); }),
      balance(1).overrideWithValue(100),
  });
  EXPECT_EQ(container.read(customer(3)), "fake 3");
  EXPECT_EQ(container.read(customer(7)), "seven");
  EXPECT_EQ(container.read(balance(1)).value(), 100);
  // The loop has not run by this point: the recipe reaches co_return without suspending, so its
  // value is there right after the read.
  EXPECT_EQ(container.read(balance(2)).value(), 0);
}

}  // namespace
