/*
 * Turns calls about recipes, combos, mains, ingredients and batches into HTTP requests, and the
 * JSON answers into records. Single reads go through `read`; writes other than the delete go
 * through `write` or `create`, which both end in `decidedWrite`. The recipe list walks pages
 * instead, with the same parser, `bodyOf`. The shape of an answer is checked inside the callback
 * given to the API call, and the body then comes back still in its envelope, so the methods run
 * `_object` or `_list` on it again. Those two return references into that body, which is why it is
 * held in a local until the records are decoded.
 */
#include "data/repositories/modules/production_repository.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <unordered_set>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/read_accepted.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/local_time.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Takes one envelope off and no more: {"data": {"id": 7}} gives {"id": 7}, while {"data": null}
// and a body without "data" come back as they are. The result refers into `body`, so it must not
// outlive it.
const json& productionUnwrapped(const json& body) {
  if (body.is_object()) {
    const auto data = body.find("data");
    if (data != body.end() && !data->is_null()) return *data;
  }
  return body;
}

// Items that are no objects are left out.
template <typename Record, typename Read>
std::vector<Record> productionObjectsOnly(const json& list, Read read) {
  std::vector<Record> records;
  // The full length is an upper bound, as skipped items leave room unused.
  records.reserve(list.size());
  for (const auto& item : list) {
    if (item.is_object()) records.push_back(read(item));
  }
  return records;
}

// `base` must end in a slash and `tail`, when given, must bring its own: the recipes path with 7
// and "combo/" gives "/api/production/recipes/7/combo/", and without a tail
// "/api/production/recipes/7/".
std::string productionPath(std::string_view base, std::int64_t id, std::string_view tail = {}) {
  return fmt::format("{}{}/{}", base, id, tail);
}

constexpr const char* kMainsPath = "/api/production/mains/";
constexpr const char* kIngredientsPath = "/api/production/ingredients/";
constexpr const char* kAvailabilityPath = "/api/production/availability/";

}  // namespace

json ProductionRepository::bodyOf(const ApiResponse& answer) {
  // Data that is not text is already decoded and is only converted.
  if (!answer.data.is_string()) return json(answer.data);
  const auto& text = answer.data.get_ref<const std::string&>();
  // A blank body becomes null rather than a parse error, which lets `create` tell "nothing sent
  // back" from broken text; `_object` and `_list` both refuse null.
  if (trimView(text).empty()) return nullptr;
  // With exceptions switched off, the parser returns a discarded value for bad text, so callers
  // meet `JsonReadError` and not the parser's own exception type.
  json body = json::parse(text, nullptr, false);
  if (body.is_discarded()) throw JsonReadError("The answer is not JSON");
  return body;
}

// Because a null "data" is not unwrapped, {"data": null} passes here as an object in its own
// right.
const json& ProductionRepository::_object(const json& body) {
  const json& inHand = productionUnwrapped(body);
  if (!inHand.is_object()) throw JsonReadError(std::string("The answer is not an object but ") + inHand.type_name());
  return inHand;
}

const json& ProductionRepository::_list(const json& body) {
  // A pointer, since the place looked at can move twice: {"data": {"results": [1, 2]}} goes from
  // the body to "data" and then to "results". A bare list skips the lookup and is returned
  // directly.
  const json* inHand = &productionUnwrapped(body);
  // An answer that holds no list ({"detail": ...}, {"results": null}, none) is no list of none.
  if (inHand->is_object()) {
    const auto results = inHand->find("results");
    // A null "results" does not end the search: {"results": null, "items": [1]} still gives [1].
    if (results != inHand->end() && !results->is_null()) {
      inHand = &*results;
    } else {
      // Only a missing "items" fails here. One that is present but null or of another type is
      // caught by the array check below, whose message names the type found.
      const auto items = inHand->find("items");
      if (items == inHand->end()) throw JsonReadError("The answer holds no list");
      inHand = &*items;
    }
  }
  if (!inHand->is_array()) throw JsonReadError(std::string("The answer is not a list but ") + inHand->type_name());
  return *inHand;
}

async::Task<json> ProductionRepository::read(std::string path, Shape shape, json query,
                                             std::function<void(const json&)> check) {
  ApiCall call{.queryParameters = std::move(query)};
  call.options.rawBody = true;
  // `check` can be captured by reference because it lives in this coroutine's frame, which lasts
  // until the awaited call is done. The shape is tested first, so `check` may rely on it.
  auto readBody = [shape, &check](const ApiResponse& answer) {
    json body = bodyOf(answer);
    (void)(shape == Shape::list ? _list(body) : _object(body));
    // Most reads pass no check, and calling an empty `std::function` would throw.
    if (check) check(body);
    return body;
  };
  co_return co_await readAccepted(apiService, std::move(path), std::move(call), readBody);
}

// `api` is held by reference and must outlive the task. `check` is called without a test for
// emptiness, so a real function has to be passed.
async::Task<json> ProductionRepository::decidedWrite(ApiService& api, net::Method method, std::string path, json body,
                                                    std::function<void(const json&)> check,
                                                    std::optional<std::string> idempotencyKey) {
  // The body is read and checked in the write's own check, before its decision settles.
  ApiCall call;
  call.options.rawBody = true;
  // Filled by the callback while the write is under way and returned afterwards, so the answer is
  // parsed only once. It must stay in this frame until the await below has ended.
  json read;
  std::function<void(const ApiResponse&)> readBody = [&read, &check](const ApiResponse& answer) {
    // Stored before the check runs; if the check throws, the exception leaves the coroutine and
    // the stored body is never returned.
    read = bodyOf(answer);
    check(read);
  };
  RequestBody sent(std::move(body));
  co_await sendDecided(api, method, std::move(path), std::move(sent), std::move(idempotencyKey), std::move(call), std::move(readBody));
  co_return read;
}

async::Task<json> ProductionRepository::write(net::Method method, std::string path, ordered_json body,
                                             std::optional<std::string> idempotencyKey) {
  // A recipe's save or a batch's step is a decision: a press again after a lost answer, or after a success
  // that sent no record back, is a retry of it. A form that holds a key of its own sends under it.
  std::function<void(const json&)> isRecord = [](const json& answer) { (void)_object(answer); };
  co_return co_await decidedWrite(apiService, method, std::move(path), json(std::move(body)), std::move(isRecord),
                                  std::move(idempotencyKey));
}

// A null answer is handed on as it is, since `_object` would refuse it before `createdRecordBody`
// could judge it. Other answers lose their envelope first: {"data": {"id": 7}} is judged as {"id":
// 7}, and a list fails in `_object`.
async::Task<json> ProductionRepository::create(std::string path, ordered_json body, std::optional<std::string> idempotencyKey) {
  // A success without the record made ({"detail": "Created."}, none) tells nothing of what the server holds: the
  // key is kept for the press again and the page reads its list again.
  std::function<void(const json&)> isCreated = [](const json& answer) {
    (void)createdRecordBody(answer.is_null() ? answer : json(_object(answer)));
  };
  co_return co_await decidedWrite(apiService, net::Method::post, std::move(path), json(std::move(body)), std::move(isCreated),
                                  std::move(idempotencyKey));
}

async::Task<std::vector<Recipe>> ProductionRepository::getMenuRecipes() { return _getRecipes(true); }

async::Task<std::vector<Recipe>> ProductionRepository::_getRecipes(bool menu) {
  std::vector<Recipe> recipes;
  // Ids kept so far, across all pages. With pages of ids 1, 2 and then 2, 3 the result is 1, 2, 3:
  // the second 2 is dropped, but the page still counts as progress because of the 3.
  std::unordered_set<std::int64_t> seen;
  json filters = json::object();
  if (menu) filters["summary"] = "menu";
  PageWalk walk{.path = kRecipesPath, .query = std::move(filters), .pageSize = kRecipePageSize, .rawBody = true};
  walk.readBody = [](const ApiResponse& answer) { return bodyOf(answer); };
  // Every item is kept, so that one that is no object fails the list; the paging is read by the walk.
  walk.readRows = [](const json& body) {
    // The rows are copied out, as the reference from `_list` is only good while `body` lives.
    const json& items = _list(body);
    return std::vector<json>(items.begin(), items.end());
  };
  // `recipes` and `seen` are captured by reference and belong to the outer coroutine, which waits
  // for the whole walk before it returns them.
  walk.onPage = [&recipes, &seen](WalkedPage page) -> async::Task<void> {
    // Comparing sizes afterwards shows whether the page added anything; a last page may add
    // nothing, for example when the list is empty.
    const std::size_t before = recipes.size();
    for (auto& recipe : objectRecords<Recipe>(json(std::move(page.rows)))) {
      if (seen.insert(recipe.id).second) recipes.push_back(std::move(recipe));
    }
    // A server that keeps announcing pages of recipes already read would never end the walk.
    if (!page.last && recipes.size() == before) {
      throw std::runtime_error(fmt::format("Recipe page {} returned no new recipes.", page.number));
    }
    co_return;
  };
  const WalkedPages pages = co_await walkPages(std::move(walk));
  // The walk stops at a page that repeats the one before: that page added no recipe either.
  if (pages.repeated) throw std::runtime_error(fmt::format("Recipe page {} returned no new recipes.", pages.pages + 1));
  co_return recipes;
}

async::Task<Recipe> ProductionRepository::getRecipe(std::int64_t id) {
  const json body = co_await read(productionPath(kRecipesPath, id), Shape::object);
  co_return Recipe::fromJson(_object(body));
}

// `recipe` is taken by reference, so it must stay alive until the task has run far enough to build
// the body from it.
async::Task<Recipe> ProductionRepository::createRecipe(const Recipe& recipe, std::optional<std::string> idempotencyKey) {
  const json body = co_await create(kRecipesPath, recipe.toCreateJson(), std::move(idempotencyKey));
  co_return Recipe::fromJson(_object(body));
}

// Sends the same full body as a create, but by PUT to the recipe's own path and through `write`,
// which asks for an object in the answer and does not run the created-record check.
async::Task<Recipe> ProductionRepository::updateRecipe(std::int64_t id, const Recipe& recipe) {
  const json body = co_await write(net::Method::put, productionPath(kRecipesPath, id), recipe.toCreateJson());
  co_return Recipe::fromJson(_object(body));
}

async::Task<void> ProductionRepository::deleteRecipe(std::int64_t id) {
  // The answer is not read: a body that is no JSON must not fail a delete the server made.
  ApiCall call;
  call.options.rawBody = true;
  // Under the shared key of the decision: pressed again after a lost answer, it is a retry of the first; its
  // answer lost, it went through when the recipe is gone from the server.
  co_await sendDeleteReadBack(apiService, productionPath(kRecipesPath, id), RequestBody(), std::nullopt, std::move(call));
}

ordered_json ProductionRepository::comboBody(std::optional<std::int64_t> categoryId, const std::vector<ComboItem>& items,
                                             const std::string& name, double price) {
  ordered_json body = ordered_json::object();
  body["name"] = name;
  body["price"] = twoDecimalText(price);
  // No category is sent as an explicit null, unlike the missing warehouse of a batch, whose key is
  // left out.
  body["category"] = categoryId ? ordered_json(*categoryId) : ordered_json(nullptr);
  // The description and the active flag are fixed for a new combo and a replacement alike, as the
  // parameters carry no value for them.
  body["description"] = "";
  body["is_active"] = true;
  ordered_json lines = ordered_json::array();
  for (const auto& item : items) {
    ordered_json line = ordered_json::object();
    line["product"] = item.productId;
    line["quantity"] = numberText(item.quantity);
    lines.push_back(std::move(line));
  }
  body["items"] = std::move(lines);
  return body;
}

// With recipe id 12 this is a PUT to "/api/production/recipes/12/combo/"; without one it is a POST
// to "/api/production/recipes/combos/". The caller's key is used only for the POST.
async::Task<Recipe> ProductionRepository::saveCombo(std::optional<std::int64_t> categoryId,
                                                    std::optional<std::int64_t> recipeId, std::vector<ComboItem> items,
                                                    std::string name, double price,
                                                    std::optional<std::string> idempotencyKey) {
  ordered_json sent = comboBody(categoryId, items, name, price);
  json body;
  if (recipeId) {
    body = co_await write(net::Method::put, productionPath(kRecipesPath, *recipeId, "combo/"), std::move(sent));
  } else {
    body = co_await create(std::string(kRecipesPath) + "combos/", std::move(sent), std::move(idempotencyKey));
  }
  co_return Recipe::fromJson(_object(body));
}

async::Task<std::vector<MainMeal>> ProductionRepository::mains() {
  const json body = co_await read(kMainsPath, Shape::list);
  co_return objectRecords<MainMeal>(_list(body));
}

async::Task<MainMeal> ProductionRepository::saveMainSides(std::int64_t mainId, std::vector<std::int64_t> sideIds) {
  ordered_json sent = ordered_json::object();
  // The whole list goes in one request, and an empty vector is sent as an empty list, not left
  // out.
  sent["sides"] = sideIds;
  const json body = co_await write(net::Method::put, productionPath(kMainsPath, mainId), std::move(sent));
  co_return MainMeal::fromJson(_object(body));
}

// Each flag is sent only when true, so a plain call has an empty query. The search is trimmed
// first: " rice " goes out as "rice".
async::Task<std::vector<IngredientOption>> ProductionRepository::ingredientOptions(bool everyProduct, std::string search,
                                                                                   bool forMains) {
  json query = json::object();
  const std::string trimmed = trimText(search);
  if (!trimmed.empty()) query["search"] = trimmed;
  if (everyProduct) query["all"] = "1";
  if (forMains) query["for_mains"] = "1";
  const json body = co_await read(kIngredientsPath, Shape::list, std::move(query));
  co_return productionObjectsOnly<IngredientOption>(_list(body), IngredientOption::fromJson);
}

// The type of "inputs" is checked inside the read, so a wrong one fails the read itself. A missing
// or null "inputs" passes and gives an empty vector.
async::Task<std::vector<StandardInput>> ProductionRepository::standardInputs(std::int64_t recipeId, double portions) {
  json query{{"portions", numberText(portions)}};
  // The standard inputs of a recipe: none, or a list.
  std::function<void(const json&)> inputsListed = [](const json& body) {
    const json& inputs = JsonFields(_object(body)).value("inputs");
    if (!inputs.is_null() && !inputs.is_array()) throw JsonReadError(std::string("\"inputs\" must be a list, not ") + inputs.type_name());
  };
  const json body = co_await read(productionPath(kRecipesPath, recipeId, "standard/"), Shape::object, std::move(query),
                                  std::move(inputsListed));
  const json& inputs = JsonFields(_object(body)).value("inputs");
  if (inputs.is_null()) co_return std::vector<StandardInput>{};
  co_return productionObjectsOnly<StandardInput>(inputs, StandardInput::fromJson);
}

async::Task<std::vector<DishAvailability>> ProductionRepository::dishAvailability() {
  const json body = co_await read(kAvailabilityPath, Shape::list);
  co_return productionObjectsOnly<DishAvailability>(_list(body), DishAvailability::fromJson);
}

async::Task<std::vector<ProductionBatch>> ProductionRepository::getBatches(std::int64_t recipeId) {
  // The inner braces form a key and value pair, which makes this an object and not a list.
  json query{{"recipe_id", recipeId}};
  const json body = co_await read(kBatchesPath, Shape::list, std::move(query));
  co_return objectRecords<ProductionBatch>(_list(body));
}

ordered_json ProductionRepository::createBatchBody(std::int64_t recipeId, Timestamp scheduledFor,
                                                   std::optional<std::int64_t> warehouseId, double plannedQuantity) {
  ordered_json body = ordered_json::object();
  body["recipe"] = recipeId;
  // Goes as a JSON number, whereas the quantities of a completed batch and of combo items go as
  // text.
  body["planned_quantity"] = plannedQuantity;
  body["scheduled_for"] = formatLocalDateTime(scheduledFor);
  // Without a warehouse the key is absent, not null.
  if (warehouseId) body["warehouse"] = *warehouseId;
  return body;
}

async::Task<ProductionBatch> ProductionRepository::createBatch(std::int64_t recipeId, Timestamp scheduledFor,
                                                               std::optional<std::int64_t> warehouseId,
                                                               double plannedQuantity,
                                                               std::optional<std::string> idempotencyKey) {
  const json body = co_await create(kBatchesPath, createBatchBody(recipeId, scheduledFor, warehouseId, plannedQuantity),
                                    std::move(idempotencyKey));
  co_return ProductionBatch::fromJson(_object(body));
}

// The step is named by the path alone, such as "/api/production/batches/5/start/", and the body is
// an empty object. The batch returned is decoded from the answer, so it shows the state the server
// reports.
async::Task<ProductionBatch> ProductionRepository::startBatch(std::int64_t batchId) {
  const json body = co_await write(net::Method::post, productionPath(kBatchesPath, batchId, "start/"), ordered_json::object());
  co_return ProductionBatch::fromJson(_object(body));
}

async::Task<ProductionBatch> ProductionRepository::cancelBatch(std::int64_t batchId) {
  const json body = co_await write(net::Method::post, productionPath(kBatchesPath, batchId, "cancel/"), ordered_json::object());
  co_return ProductionBatch::fromJson(_object(body));
}

ordered_json ProductionRepository::completeBatchBody(const std::map<std::int64_t, double>& inputs, const std::string& notes,
                                                     double madeQuantity) {
  ordered_json body = ordered_json::object();
  body["actual_quantity"] = numberText(madeQuantity);
  ordered_json used = ordered_json::array();
  // The map yields products in ascending id, each once, so entries added as 9 and then 4 are sent
  // as 4, 9. The same inputs therefore build the same body on a second press, whatever order they
  // were typed in.
  for (const auto& [product, quantity] : inputs) {
    ordered_json line = ordered_json::object();
    line["product"] = product;
    line["quantity"] = numberText(quantity);
    used.push_back(std::move(line));
  }
  body["inputs"] = std::move(used);
  // Only a truly empty text is left out; notes made of blanks are sent as they are.
  if (!notes.empty()) body["notes"] = notes;
  return body;
}

// The map and the notes are taken by value, so the task owns them and does not depend on the
// caller's copies while it runs.
async::Task<ProductionBatch> ProductionRepository::completeBatch(std::int64_t batchId, std::map<std::int64_t, double> inputs,
                                                                 std::string notes, double madeQuantity) {
  const json body = co_await write(net::Method::post, productionPath(kBatchesPath, batchId, "complete/"),
                                   completeBatchBody(inputs, notes, madeQuantity));
  co_return ProductionBatch::fromJson(_object(body));
}
