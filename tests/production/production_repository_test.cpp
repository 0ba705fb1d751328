// The production repository against the loopback server: each call's method, path, query and body as the
// server receives them; the bodies of the writes in their key order; the recipe paging (its ends, a recipe on
// two pages, the guard against pages that add nothing, 2,000 recipes over 20 pages); answers of the wrong
// shape and a refusal passed on.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "core/utils/json_fields.hpp"
#include "data/repositories/modules/production_repository.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

// The repository's calls are tasks that run when the loop awaits them, while the loopback server
// records the requests and answers them. GoogleTest builds a new fixture for each test, so a test
// starts with a repository of its own.
class ProductionRepositoryTest : public contract::ContractTest {
 protected:
  // Recipes `first` .. `first + count - 1` as one page, with "next" set while `more`.
  static contract::Answer recipePage(int first, int count, bool more) {
    // Starting from an explicit array matters for a page of 0 recipes: a default json would be
    // sent as null, which is no list, and not as an empty one.
    json results = json::array();
    for (int id = first; id < first + count; ++id) results.push_back({{"id", id}, {"name", "Dish " + std::to_string(id)}});
    // The count stays 0 even on full pages, and "next-page" is no usable address. Paging that
    // trusted the count or followed the link would fail these tests; it has to see whether "next"
    // is set and ask for the following page number.
    return contract::Answer{200, {{"count", 0}, {"next", more ? json("next-page") : json(nullptr)}, {"results", results}}};
  }
  // The pages the server gives, by the "page" asked for.
  void pages(std::function<contract::Answer(int page)> page) {
    // Returning nullopt for another path leaves that request to the answers set with answer(), so
    // a test can combine scripted recipe pages with fixed answers for, say, the batches.
    script([page = std::move(page)](const httplib::Request& request) -> std::optional<contract::Answer> {
      if (request.path != "/api/production/recipes/") return std::nullopt;
      // A request without a page number makes stoi throw on the empty text, so the paging must
      // send one from the first page on.
      return page(std::stoi(request.get_param_value("page")));
    });
  }
  // Keeps the order of the recipes, so comparing the result checks their places as well as which
  // ones arrived.
  std::vector<std::int64_t> ids(const std::vector<Recipe>& recipes) {
    std::vector<std::int64_t> found;
    for (const auto& recipe : recipes) found.push_back(recipe.id);
    return found;
  }
  // Gives the message of the failure, which EXPECT_THROW cannot compare. A task that succeeds
  // yields "no failure", so the comparison in the test then fails with a readable text.
  std::string failureOf(async::Task<std::vector<Recipe>> task) {
    try {
      loop.await(std::move(task));
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no failure";
  }

  ProductionRepository repository;
};

// A fixed day at a local hour and minute: the bodies below must spell the same clock time back.
// The fraction is added afterwards, since the hour and minute cannot carry it.
Timestamp localMoment(int hour, int minute, std::chrono::microseconds fraction) {
  return localDateTime(Date{std::chrono::year(2026), std::chrono::month(3), std::chrono::day(5)}, {hour, minute}) + fraction;
}

}  // namespace

TEST_F(ProductionRepositoryTest, EachCallOnTheWire) {
  // The data wrapper has to be opened to reach the inputs. The 5 among them is no object and is
  // dropped, which leaves the single input counted at the end of this test.
  answer("GET", "/api/production/recipes/7/standard/", 200, {{"data", {{"inputs", json::array({{{"product", 3}}, 5})}}}});
  answer("GET", "/api/production/mains/", 200, json::array({{{"id", 1}, {"sides", json::array()}}}));
  // The three creates need a record with an id in their answer, otherwise they fail with
  // AnsweredWithoutRecord. The combo's record lies under "data" and the other two are bare, so
  // both forms are covered.
  answer("POST", "/api/production/recipes/", 201, {{"id", 7}, {"name", "Stew"}});
  answer("POST", "/api/production/recipes/combos/", 201, {{"data", {{"id", 9}, {"name", "Meal"}}}});
  answer("POST", "/api/production/batches/", 201, {{"id", 3}, {"recipe", 7}, {"status", "planned"}});
  auto& r = repository;
  Recipe recipe;
  recipe.product = 5;
  recipe.name = "Stew";
  // What a recipe with just a product and a name writes, defaults included. This json type sorts
  // its keys, so the order of the keys is not checked here but in the tests that compare dumped
  // text.
  const json recipeBody{{"product", 5}, {"name", "Stew"}, {"yield_quantity", "1.0"}, {"yield_unit", "portions"},
                        {"production_method", "made_to_order"}, {"prep_time_minutes", 0}, {"process_time_minutes", 0},
                        {"instructions", ""}, {"is_active", true}, {"ingredients", json::array()}, {"stages", json::array()}};
  // A row gives the call, then the method, path, query and body expected of it, and for some the
  // headers. A nullptr stands for no body, whereas start and cancel must send an empty object. The
  // menu read differs from the full one by summary=menu alone. A search is trimmed first: " rice "
  // is sent as "rice", and one of blanks adds no parameter at all.
  expectCalls({
      {"menu recipes", [&r]() -> async::Task<void> { co_await r.getMenuRecipes(); }, "GET", "/api/production/recipes/",
       {"page=1", "page_size=100", "summary=menu"}, nullptr},
      {"every recipe", [&r]() -> async::Task<void> { co_await r._getRecipes(); }, "GET", "/api/production/recipes/",
       {"page=1", "page_size=100"}, nullptr},
      {"one recipe", [&r]() -> async::Task<void> { co_await r.getRecipe(7); }, "GET", "/api/production/recipes/7/", {}, nullptr},
      {"create", [&r, recipe]() -> async::Task<void> { co_await r.createRecipe(recipe); }, "POST", "/api/production/recipes/",
       {}, recipeBody},
      {"create under the editor's key", [&r, recipe]() -> async::Task<void> { co_await r.createRecipe(recipe, "recipe-1"); }, "POST",
       "/api/production/recipes/", {}, recipeBody, {{"X-Idempotency-Key", "recipe-1"}}},
      {"update", [&r, recipe]() -> async::Task<void> { co_await r.updateRecipe(7, recipe); }, "PUT",
       "/api/production/recipes/7/", {}, recipeBody},
      {"delete", [&r]() -> async::Task<void> { co_await r.deleteRecipe(7); }, "DELETE", "/api/production/recipes/7/", {}, nullptr},
      {"new combo", [&r]() -> async::Task<void> {
         // Without a recipe id the combo is new and is posted; the price goes out as text with two
         // decimals, and a missing category as null.
         std::vector<ComboItem> items{{3, 1}};
         co_await r.saveCombo(std::nullopt, std::nullopt, std::move(items), "Meal", 12.5);
       },
       "POST", "/api/production/recipes/combos/", {},
       {{"name", "Meal"}, {"price", "12.50"}, {"category", nullptr}, {"description", ""}, {"is_active", true},
        {"items", json::array({{{"product", 3}, {"quantity", "1.0"}}})}}},
      {"new combo under the editor's key", [&r]() -> async::Task<void> {
         // The key given by the caller travels in the header alone; the body is the same as
         // without it.
         std::vector<ComboItem> items{{3, 1}};
         co_await r.saveCombo(std::nullopt, std::nullopt, std::move(items), "Meal", 12.5, "combo-1");
       },
       "POST", "/api/production/recipes/combos/", {},
       {{"name", "Meal"}, {"price", "12.50"}, {"category", nullptr}, {"description", ""}, {"is_active", true},
        {"items", json::array({{{"product", 3}, {"quantity", "1.0"}}})}},
       {{"X-Idempotency-Key", "combo-1"}}},
      {"combo changed", [&r]() -> async::Task<void> {
         // Category and recipe id are neighbouring integers that are easy to swap: the 4 goes into
         // the body as the category, the 9 into the path as the recipe to change. With a recipe id
         // the call becomes a PUT.
         std::vector<ComboItem> items{{3, 0.5}, {6, 2}};
         co_await r.saveCombo(4, 9, std::move(items), "Meal", 10);
       },
       "PUT", "/api/production/recipes/9/combo/", {},
       {{"name", "Meal"}, {"price", "10.00"}, {"category", 4}, {"description", ""}, {"is_active", true},
        {"items", json::array({{{"product", 3}, {"quantity", "0.5"}}, {{"product", 6}, {"quantity", "2.0"}}})}}},
      {"mains", [&r]() -> async::Task<void> { co_await r.mains(); }, "GET", "/api/production/mains/", {}, nullptr},
      {"sides of a main", [&r]() -> async::Task<void> {
         // The ids are deliberately out of numeric order: the body must keep 8 before 3, the order
         // the caller gave.
         std::vector<std::int64_t> sides{8, 3};
         co_await r.saveMainSides(1, std::move(sides));
       }, "PUT", "/api/production/mains/1/",
       {}, {{"sides", {8, 3}}}},
      {"raw materials, a blank search", [&r]() -> async::Task<void> { co_await r.ingredientOptions(false, "   "); }, "GET",
       "/api/production/ingredients/", {}, nullptr},
      {"every product for mains", [&r]() -> async::Task<void> { co_await r.ingredientOptions(true, " rice ", true); }, "GET",
       "/api/production/ingredients/", {"all=1", "for_mains=1", "search=rice"}, nullptr},
      {"standard inputs", [&r]() -> async::Task<void> { co_await r.standardInputs(7, 4); }, "GET",
       "/api/production/recipes/7/standard/", {"portions=4.0"}, nullptr},
      {"availability", [&r]() -> async::Task<void> { co_await r.dishAvailability(); }, "GET", "/api/production/availability/", {},
       nullptr},
      {"batches", [&r]() -> async::Task<void> { co_await r.getBatches(7); }, "GET", "/api/production/batches/",
       {"recipe_id=7"}, nullptr},
      {"new batch", [&r]() -> async::Task<void> { const Timestamp at = localMoment(9, 30, std::chrono::microseconds(0));
         // The warehouse comes before the quantity in the call: 2 is the warehouse and 12 the
         // planned portions. The planned quantity is sent as a number, unlike the quantities on
         // completion, which are text.
         co_await r.createBatch(7, at, 2, 12); }, "POST",
       "/api/production/batches/", {},
       {{"recipe", 7}, {"planned_quantity", 12}, {"scheduled_for", "2026-03-05T09:30:00.000"}, {"warehouse", 2}}},
      {"start", [&r]() -> async::Task<void> { co_await r.startBatch(3); }, "POST", "/api/production/batches/3/start/", {},
       json::object()},
      {"cancel", [&r]() -> async::Task<void> { co_await r.cancelBatch(3); }, "POST", "/api/production/batches/3/cancel/", {},
       json::object()},
      {"complete", [&r]() -> async::Task<void> { std::map<std::int64_t, double> used{{9, 1.5}};
         co_await r.completeBatch(3, std::move(used), "Burnt one", 10); }, "POST",
       "/api/production/batches/3/complete/", {},
       {{"actual_quantity", "10.0"}, {"inputs", json::array({{{"product", 9}, {"quantity", "1.5"}}})}, {"notes", "Burnt one"}}},
  });
  // The standard inputs come from the answer's "inputs", objects only.
  EXPECT_EQ(loop.await(repository.standardInputs(7, 4)).size(), 1u);
}

// A create answered with a success that sends no record back (none, a word, a record without its id) may have
// been recorded: it fails as such, and the press again goes under the same key.
TEST_F(ProductionRepositoryTest, ACreateAnsweredWithoutItsRecordKeepsItsKeyForThePressAgain) {
  Recipe recipe;
  recipe.product = 5;
  recipe.name = "Stew";
  // The functions stay in this vector while their tasks run. A coroutine lambda reads its captures
  // from the lambda object, not from its own frame, so destroying the lambda before its task ends
  // would leave the captures dangling.
  const std::vector<std::pair<std::string, std::function<async::Task<void>()>>> creates{
      {"/api/production/recipes/", [this, recipe]() -> async::Task<void> { co_await repository.createRecipe(recipe); }},
      {"/api/production/recipes/combos/", [this]() -> async::Task<void> {
         std::vector<ComboItem> items{{3, 1}};
         co_await repository.saveCombo(std::nullopt, std::nullopt, std::move(items), "Meal", 12.5);
       }},
      {"/api/production/batches/", [this]() -> async::Task<void> {
         co_await repository.createBatch(7, localMoment(9, 30, std::chrono::microseconds(0)), 2, 12);
       }},
  };
  for (const auto& [path, create] : creates) {
    // An id of 0 counts as no id. The last answer is an empty body, which has to be sent as raw
    // bytes because no json value is written as nothing.
    for (const char* without : {R"({"detail": "Created."})", R"({"data": {"id": 0}})", ""}) {
      SCOPED_TRACE(path + " answered '" + without + "'");
      answerBytes("POST", path, without, "application/json");
      EXPECT_THROW(loop.await(create()), AnsweredWithoutRecord);
      // No key was passed to these calls, so this one was made by the repository itself.
      const std::string key = lastRequest().header("X-Idempotency-Key");
      // Without this check two missing headers would compare as equal below, and the test would
      // pass with no key sent at all.
      ASSERT_FALSE(key.empty());
      // The same path now answers with a record that has an id, so the second press must succeed;
      // an exception from it would fail the test.
      answer("POST", path, 201, {{"id", 12}, {"name", "Made"}});
      loop.await(create());
      EXPECT_EQ(lastRequest().header("X-Idempotency-Key"), key) << "the press again went under another key";
    }
  }
}

// The bodies are built by static functions and compared as text, without a request, because
// comparing parsed JSON would not notice a changed key order.
TEST_F(ProductionRepositoryTest, WriteBodiesKeepTheServersKeyOrder) {
  EXPECT_EQ(ProductionRepository::comboBody(std::nullopt, {{3, 2}, {4, 0.25}}, "Lunch", 12.5).dump(),
            R"({"name":"Lunch","price":"12.50","category":null,"description":"","is_active":true,)"
            R"("items":[{"product":3,"quantity":"2.0"},{"product":4,"quantity":"0.25"}]})");
  // With 125 microseconds beyond the millisecond the time is written with six decimals, while the
  // whole minute in the test of the calls gets three. A batch without a warehouse leaves the key
  // out, though a combo without a category sends null.
  EXPECT_EQ(ProductionRepository::createBatchBody(7, localMoment(14, 5, std::chrono::microseconds(250125)), std::nullopt, 2.5).dump(),
            R"({"recipe":7,"planned_quantity":2.5,"scheduled_for":"2026-03-05T14:05:00.250125"})");
  // The inputs come out by ascending product, 4 before 9, although 9 is given first. Empty notes
  // are left out.
  EXPECT_EQ(ProductionRepository::completeBatchBody({{9, 1}, {4, 0.0000001}}, "", 10).dump(),
            R"({"actual_quantity":"10.0","inputs":[{"product":4,"quantity":"1e-7"},{"product":9,"quantity":"1.0"}]})");
}

TEST_F(ProductionRepositoryTest, RecipePagingEndsWhereTheServerSays) {
  struct Case {
    const char* name;
    std::function<contract::Answer(int)> page;
    std::vector<std::int64_t> ids;
    std::size_t requests;
  };
  // Rows differ in where the list lies (bare, "results", "items", under "data") and where the next
  // page is announced (beside the list or inside "links"). In the row with a repeated recipe, page
  // 1 brings 1, 2, 3 and page 2 brings 2, 4; the second 2 is ignored, giving 1, 2, 3, 4. An empty
  // last page is fine because it promises no further one.
  const std::vector<Case> cases{
      {"a bare list: one request",
       [](int) { return contract::Answer{200, json::array({{{"id", 1}}, {{"id", 2}}})}; }, {1, 2}, 1},
      {"results with a next page, then none",
       [](int page) { return recipePage(page * 10, 2, page < 3); }, {10, 11, 20, 21, 30, 31}, 3},
      {"links with a null next",
       [](int) {
         return contract::Answer{200, {{"data", {{"links", {{"next", nullptr}}}, {"results", json::array({{{"id", 5}}})}}}}};
       },
       {5}, 1},
      {"a next inside links, read under data",
       [](int page) {
         json links{{"next", page == 1 ? json("/p2") : json(nullptr)}};
         return contract::Answer{200, {{"data", {{"links", links}, {"items", json::array({{{"id", page}}})}}}}};
       },
       {1, 2}, 2},
      {"a recipe on two pages stays at its first place",
       [](int page) {
         return page == 1 ? recipePage(1, 3, true)
                          : contract::Answer{200, {{"next", nullptr}, {"results", json::array({{{"id", 2}}, {{"id", 4}}})}}};
       },
       {1, 2, 3, 4}, 2},
      {"an empty last page", [](int page) { return page == 1 ? recipePage(1, 2, true) : recipePage(0, 0, false); }, {1, 2}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pages(c.page);
    // The server keeps the requests of the earlier rows, so the number for this row is the
    // difference from here.
    const auto before = server.requests().size();
    EXPECT_EQ(ids(loop.await(repository._getRecipes())), c.ids);
    EXPECT_EQ(server.requests().size() - before, c.requests);
  }

  // 2,000 recipes over 20 pages arrive whole, one request after another.
  pages([](int page) { return recipePage((page - 1) * 100 + 1, 100, page < 20); });
  // Page 20 starts at 19 * 100 + 1 = 1901 and ends at 2000, and is the first without a next page.
  // The 100 per page matches the page_size the repository asks for.
  const auto before = server.requests().size();
  const auto all = loop.await(repository.getMenuRecipes());
  ASSERT_EQ(all.size(), 2000u);
  EXPECT_EQ(all.front().id, 1);
  EXPECT_EQ(all.back().id, 2000);
  EXPECT_EQ(server.requests().size() - before, 20u);
  EXPECT_EQ(server.requests().back().param("page"), "20");
}

TEST_F(ProductionRepositoryTest, APageThatAddsNothingFailsThePaging) {
  pages([](int) { return recipePage(0, 0, true); });
  // The very first page is empty yet promises another, so the guard already stops at page 1.
  EXPECT_EQ(failureOf(repository._getRecipes()), "Recipe page 1 returned no new recipes.");
  pages([](int) { return recipePage(1, 3, true); });
  // Page 1 adds recipes 1 to 3 and page 2 repeats them. Every page here announces another, so
  // without the guard the paging would never end.
  EXPECT_EQ(failureOf(repository._getRecipes()), "Recipe page 2 returned no new recipes.");
  // A page item that is no object fails the list.
  pages([](int) { return contract::Answer{200, json::array({{{"id", 1}}, 2})}; });
  // Dropping the 2 would silently shorten the list of recipes; the read has to fail even though
  // the first item is good.
  EXPECT_THROW(loop.await(repository._getRecipes()), JsonReadError);
}

// The kitchen's recipes (read page by page) and a recipe's batches, read once, are shown from the device's
// copy when the server then cannot be reached.
TEST_F(ProductionRepositoryTest, RecipesAndBatchesReadBeforeTheServerWasLostAreServedFromTheDevice) {
  pages([](int page) { return recipePage(page * 10, 2, page < 2); });
  answer("GET", "/api/production/batches/", 200,
         {{"results", json::array({{{"id", 3}, {"recipe", 10}, {"status", "planned"}, {"planned_quantity", 12}}})}});
  EXPECT_EQ(ids(loop.await(repository.getMenuRecipes())), (std::vector<std::int64_t>{10, 11, 20, 21}));
  ASSERT_EQ(loop.await(repository.getBatches(10)).size(), 1u);
  // The copies may still be on their way to storage when the reads return. Without this wait the
  // reads below could find nothing to fall back on.
  loop.await(ApiReadCache::instance().whenSaved());

  // This script replaces the recipe pages and answers whatever path is asked with a 503, which the
  // reads treat as a server that cannot be reached.
  script([](const httplib::Request&) -> std::optional<contract::Answer> { return contract::Answer{503, {{"detail", "Down"}}}; });
  EXPECT_EQ(ids(loop.await(repository.getMenuRecipes())), (std::vector<std::int64_t>{10, 11, 20, 21}));
  // Asks for the same recipe as before, since the copy belongs to that read.
  const auto batches = loop.await(repository.getBatches(10));
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].id, 3);
  // Shows that the cache really stepped in; the equal ids alone would not tell a copy from a live
  // answer.
  EXPECT_TRUE(ApiReadCache::instance().servedAt());
}

// A success that holds no list is no list of none: the read fails as an answer of the wrong shape.
TEST_F(ProductionRepositoryTest, AListAnsweredWithoutAListFailsTheRead) {
  // A null under "results" must not pass for an empty list, although a null list inside a record,
  // such as a recipe's ingredients, does read as empty. The last two bodies are valid JSON but
  // neither object nor list.
  for (const json& body : {json{{"detail", "x"}}, json{{"results", nullptr}}, json{{"data", {{"results", nullptr}}}}, json("text"), json(5)}) {
    SCOPED_TRACE(body.dump());
    answer("GET", "/api/production/mains/", 200, body);
    answer("GET", "/api/production/batches/", 200, body);
    EXPECT_THROW(loop.await(repository.mains()), JsonReadError);
    EXPECT_THROW(loop.await(repository.getBatches(1)), JsonReadError);
  }
}

TEST_F(ProductionRepositoryTest, AnswersOfTheWrongShapeAndRefusals) {
  // How strict a list is depends on the call: the mains fail on an entry that is no object, while
  // the ingredient options drop it and keep the rest.
  answer("GET", "/api/production/mains/", 200, {{"results", json::array({{{"id", 1}}, "main"})}});
  answer("GET", "/api/production/ingredients/", 200, {{"data", {{"results", json::array({{{"id", 1}}, "soda"})}}}});
  // A null "results" does not end the search for the list here: the read goes on to "items" and
  // finds the dish there.
  answer("GET", "/api/production/availability/", 200, {{"results", nullptr}, {"items", json::array({{{"product", 4}}})}});
  answer("GET", "/api/production/recipes/7/", 200, json::array({{{"id", 7}}}));
  // The wrong ingredient list fails the record itself, and that failure must reach the caller of
  // getRecipe unchanged.
  answer("GET", "/api/production/recipes/8/", 200, {{"data", {{"id", 8}, {"ingredients", "flour"}}}});
  answer("GET", "/api/production/recipes/9/standard/", 200, {{"inputs", "none"}});
  answer("GET", "/api/production/batches/", 200, {{"results", {{"id", 1}}}});
  // A success whose body is no JSON at all is reported as the same JsonReadError as JSON of the
  // wrong shape, so callers need to handle one kind of failure.
  answerBytes("GET", "/api/production/recipes/10/", "<html>busy</html>", "text/html");
  answer("POST", "/api/production/batches/3/start/", 400, {{"detail", "The batch has already started."}});

  EXPECT_THROW(loop.await(repository.mains()), JsonReadError);
  EXPECT_EQ(loop.await(repository.ingredientOptions(true, "")).size(), 1u);
  EXPECT_EQ(loop.await(repository.dishAvailability()).front().product, 4);
  EXPECT_THROW(loop.await(repository.getRecipe(7)), JsonReadError);
  EXPECT_THROW(loop.await(repository.getRecipe(8)), JsonReadError);
  EXPECT_THROW(loop.await(repository.standardInputs(9, 1)), JsonReadError);
  EXPECT_THROW(loop.await(repository.getBatches(1)), JsonReadError);
  EXPECT_THROW(loop.await(repository.getRecipe(10)), JsonReadError);
  try {
    loop.await(repository.startBatch(3));
    // Reached only if the refused start returns normally; a refusal jumps straight to the catch
    // below.
    ADD_FAILURE() << "the refusal was swallowed";
  } catch (const std::exception& error) {
    // The server's own sentence must be somewhere in the message; searching for it leaves room for
    // other text around it.
    EXPECT_NE(std::string(error.what()).find("The batch has already started."), std::string::npos) << error.what();
  }
}
