#pragma once
// The production area below /api/production/: recipes (dish recipes, combos and bills of materials), mains
// with their sides, the products offered as recipe inputs, a recipe's standard inputs, what can be made of
// each dish now, and production batches with their life cycle.
//
// No copy of its own and nothing queued: the saved-reads cache of the API client serves the last answer of
// the same read while the server cannot be reached; writes need the server. Failures of the API client pass
// on as they came; an answer of the wrong shape (or a record with a list key of the wrong type) fails with
// `JsonReadError`. Answers are decoded here, as plain JSON (nothing below reads keys in the server's order).
//
//   ProductionRepository production;
//   for (const Recipe& recipe : co_await production.getMenuRecipes()) ...

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/production/production_records.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_response.hpp"
#include "data/services/api_service.hpp"
#include "net/request.hpp"

// One item of a combo.
struct ComboItem {
  std::int64_t productId = 0;
  double quantity = 1;
};

class ProductionRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kRecipesPath = "/api/production/recipes/";
  // The batches, which a new batch's form reads again after an unknown outcome.
  static constexpr const char* kBatchesPath = "/api/production/batches/";
  static constexpr int kRecipePageSize = 100;

  // Every recipe of the menu list (asked for with summary=menu), each once, in the server's order.
  async::Task<std::vector<Recipe>> getMenuRecipes();
  // Every recipe, page by page (100 a page) until a page without "next"; a recipe on two pages is kept at
  // its first place. A page that adds no recipe while another page is announced fails with
  // "Recipe page <n> returned no new recipes." and gives nothing of the pages read.
  async::Task<std::vector<Recipe>> _getRecipes(bool menu = false);
  async::Task<Recipe> getRecipe(std::int64_t id);
  // A create goes under the editor's `idempotencyKey` when given (else the shared key of the decision to send
  // this body); a success whose body holds no recipe with its id may have been recorded (`AnsweredWithoutRecord`).
  async::Task<Recipe> createRecipe(const Recipe& recipe, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<Recipe> updateRecipe(std::int64_t id, const Recipe& recipe);
  async::Task<void> deleteRecipe(std::int64_t id);
  // Creates the combo without a recipe id (under `idempotencyKey` as `createRecipe`), else replaces that
  // combo's items.
  async::Task<Recipe> saveCombo(std::optional<std::int64_t> categoryId, std::optional<std::int64_t> recipeId,
                                std::vector<ComboItem> items, std::string name, double price,
                                std::optional<std::string> idempotencyKey = std::nullopt);

  async::Task<std::vector<MainMeal>> mains();
  async::Task<MainMeal> saveMainSides(std::int64_t mainId, std::vector<std::int64_t> sideIds);

  // Without `everyProduct` the server offers raw materials only; a blank search is not sent.
  async::Task<std::vector<IngredientOption>> ingredientOptions(bool everyProduct, std::string search,
                                                               bool forMains = false);
  async::Task<std::vector<StandardInput>> standardInputs(std::int64_t recipeId, double portions);
  async::Task<std::vector<DishAvailability>> dishAvailability();

  async::Task<std::vector<ProductionBatch>> getBatches(std::int64_t recipeId);
  // Under the form's `idempotencyKey` when given (else the shared key of the decision to send this body).
  async::Task<ProductionBatch> createBatch(std::int64_t recipeId, Timestamp scheduledFor,
                                           std::optional<std::int64_t> warehouseId, double plannedQuantity,
                                           std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<ProductionBatch> startBatch(std::int64_t batchId);
  async::Task<ProductionBatch> cancelBatch(std::int64_t batchId);
  // `inputs`: what went in, by product id.
  async::Task<ProductionBatch> completeBatch(std::int64_t batchId, std::map<std::int64_t, double> inputs,
                                             std::string notes, double madeQuantity);

  // The bodies of the writes, in the server's key order.
  static nlohmann::ordered_json comboBody(std::optional<std::int64_t> categoryId, const std::vector<ComboItem>& items,
                                          const std::string& name, double price);
  static nlohmann::ordered_json createBatchBody(std::int64_t recipeId, Timestamp scheduledFor,
                                                std::optional<std::int64_t> warehouseId, double plannedQuantity);
  static nlohmann::ordered_json completeBatchBody(const std::map<std::int64_t, double>& inputs, const std::string& notes,
                                                  double madeQuantity);

  // An answer's body as plain JSON: the text of a raw answer parsed (an empty one is null), a decoded one
  // converted. Text that is no JSON fails with `JsonReadError`.
  static nlohmann::json bodyOf(const ApiResponse& answer);

  // The body of the answer to `body` sent to `path` under the shared key of the decision to send it there,
  // the answer taken as its bytes (`bodyOf`). `check` reads the record in it and throws when there is none:
  // it runs before the decision is settled, so a success whose body holds no record tells nothing of what
  // the server did and the decision keeps its key, as after a lost answer.
  // A caller's `idempotencyKey` goes instead of the decision's.
  static async::Task<nlohmann::json> decidedWrite(ApiService& api, net::Method method, std::string path, nlohmann::json body,
                                                  std::function<void(const nlohmann::json&)> check,
                                                  std::optional<std::string> idempotencyKey = std::nullopt);

  // A non-null "data" of an object first; the result must be an object.
  static const nlohmann::json& _object(const nlohmann::json& body);
  // A non-null "data" of an object first; then an object's "results", else its "items"; the result must be a
  // list (`JsonReadError`: an answer that holds none is no list of none).
  static const nlohmann::json& _list(const nlohmann::json& body);

 private:
  enum class Shape { list, object };
  // The body of a read of `path`, which must hold a list (`_list`) or an object (`_object`) by `shape`, and
  // pass `check` when one is given: one that does not fails the read before the saved reads keep it.
  async::Task<nlohmann::json> read(std::string path, Shape shape, nlohmann::json query = nullptr,
                                   std::function<void(const nlohmann::json&)> check = {});
  async::Task<nlohmann::json> write(net::Method method, std::string path, nlohmann::ordered_json body,
                                    std::optional<std::string> idempotencyKey = std::nullopt);
  // A POST that makes a record: `write`, whose success must send back the record made with its id.
  async::Task<nlohmann::json> create(std::string path, nlohmann::ordered_json body, std::optional<std::string> idempotencyKey);
};
