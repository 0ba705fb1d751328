/*
 * Brings units and categories from the server into the local database and reads them back as
 * sorted lists, a category tree and a signature. Server reads store active and inactive entries
 * alike, and callers get them filtered afterwards. `revalidateLookups` compares the signature
 * before and after refreshing both lists and announces a change only when they differ. The work is
 * asynchronous, so permission to write and the repository's own lifetime are checked again after
 * waiting.
 */
#include "data/repositories/catalogue_lookups_repository.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/database/daos/catalogue_lookups_dao.hpp"
#include "data/models/catalogue/catalogue_lookup_rows.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/whole_list.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/services/offline_store_service.hpp"

namespace {

using json = nlohmann::json;

// Asks for inactive entries too, because the local copy holds both states. Only this one page is
// requested, so callers check with `wholeList` before they treat the answer as complete.
ApiCall listCall() {
  ApiCall call;
  call.queryParameters = json{{"page_size", 1000}, {"include_inactive", true}};
  return call;
}


// An empty function means yes. Callers ask right before the write, since the answer may have
// changed while the request was under way.
bool allowed(const CatalogueLookupsRepository::MayWrite& mayWrite) { return !mayWrite || mayWrite(); }

std::string nullable(const std::optional<std::string>& text) { return text ? *text : "null"; }
std::string nullable(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "null"; }

// The copy carries no children. Copies used as parents therefore never point back down, and the
// shared pointers form no cycle.
Category cloneCategory(const Category& category, std::shared_ptr<const Category> parent, std::int64_t level) {
  Category copy = category;
  copy.parent = std::move(parent);
  copy.children.reset();
  copy.level = level;
  return copy;
}

// Walks each node before its children. Top-level nodes keep the parent they came with, nested ones
// get the node they were found under. When an id turns up again, the later copy replaces the
// earlier one at its old place: 3 with child 7, then a top-level 7, leaves 3 and 7 in that order
// with the data of the last 7.
void flattenInto(const std::vector<Category>& nodes, std::shared_ptr<const Category> walkedParent, bool topLevel,
                 std::int64_t depth, std::vector<Category>& withId, std::map<std::int64_t, std::size_t>& placeOf,
                 std::vector<Category>& withoutId) {
  for (const auto& node : nodes) {
    auto parent = topLevel ? node.parent : walkedParent;
    Category copy = cloneCategory(node, std::move(parent), node.level.value_or(depth));
    std::shared_ptr<const Category> self;
    if (copy.id) {
      const auto found = placeOf.find(*copy.id);
      if (found != placeOf.end()) {
        withId[found->second] = copy;
      } else {
        placeOf[*copy.id] = withId.size();
        withId.push_back(copy);
      }
    } else {
      withoutId.push_back(copy);
    }
    // Made only after the copy was stored above, because the move empties it. The children share
    // this object as their parent.
    self = std::make_shared<const Category>(std::move(copy));
    if (node.children) flattenInto(*node.children, self, false, depth + 1, withId, placeOf, withoutId);
  }
}

// Builds the subtree from the bottom up. The recursion ends because each category sits under one
// parent and the walk starts at a root.
Category treeNode(const Category& category, const std::map<std::int64_t, std::vector<const Category*>>& byParent,
                  std::int64_t depth) {
  Category node = category;
  node.level = depth;
  std::vector<Category> children;
  if (category.id) {
    if (const auto found = byParent.find(*category.id); found != byParent.end()) {
      for (const Category* child : found->second) children.push_back(treeNode(*child, byParent, depth + 1));
    }
  }
  std::stable_sort(children.begin(), children.end(), CatalogueLookupsRepository::categoryBefore);
  // A child's count already includes its own subtree, so adding the direct children is enough: 2
  // of its own with children at 3 and 4 gives 9.
  for (const auto& child : children) node.productCount += child.productCount;
  node.children = std::move(children);
  return node;
}

CatalogueLookupsDao& lookupsDao() { return LocalDbService::instance().database().dao<CatalogueLookupsDao>(); }

}  // namespace

// Position decides first, then the name without regard to case. Two categories equal in both are
// not before each other, so the stable sorts keep their order.
bool CatalogueLookupsRepository::categoryBefore(const Category& a, const Category& b) {
  if (a.displayOrder != b.displayOrder) return a.displayOrder < b.displayOrder;
  return lowerText(a.name) < lowerText(b.name);
}

// The function's static object is created on first use and shared by all repositories in the
// process, so a listener hears changes made through any of them.
async::Broadcast<std::monostate>& CatalogueLookupsRepository::lookupsChanged() {
  static async::Broadcast<std::monostate> notices;
  return notices;
}

void CatalogueLookupsRepository::_lookupsDidChange() { lookupsChanged().announce(std::monostate{}); }

async::Task<std::vector<UnitOfMeasurement>> CatalogueLookupsRepository::getUnits(MayWrite mayWrite) {
  if (!co_await isOnline()) co_return co_await getCachedUnits(true);
  // Kept outside the `try` because a handler may not contain `co_await`, and the fallback has to
  // read the database.
  std::exception_ptr failure;
  try {
    ApiCall call = listCall();
    // Every status but 401 comes back as an answer, so a 500 ends in the fixed text of the check
    // below.
    call.options.acceptStatus = [](int status) { return status != 401; };
    const ApiResponse answer = co_await apiService.get(kUnitsPath, std::move(call));
    if (answer.status != 200) throw std::runtime_error("Failed to load units");
    std::vector<UnitOfMeasurement> units;
    std::vector<UnitsTableCompanion> rows;
    for (const auto& entry : listEntries(answer.data)) {
      units.push_back(UnitOfMeasurement::fromJson(entry));
      rows.push_back(unitRow(units.back()));
    }
    // Stays empty for a partial list, since ids absent from one page say nothing about the rest.
    // For a whole list it also holds the units created offline, which the server does not know
    // yet.
    std::optional<std::set<std::int64_t>> keep;
    if (wholeList(answer.data, listEntries(answer.data))) {
      keep = co_await pendingOfflineUnitIds();
      for (const auto& unit : units) keep->insert(unit.id.value_or(0));
    }
    if (allowed(mayWrite)) co_await lookupsDao().call(&CatalogueLookupsDao::storeUnits, std::move(rows), std::move(keep));
    // Must follow the building of the rows: the database gets the inactive units as well, the
    // caller only the active ones.
    std::erase_if(units, [](const UnitOfMeasurement& unit) { return !unit.isActive; });
    co_return units;
  } catch (...) {
    failure = std::current_exception();
  }
  // A failure while reading or storing the answer also ends here. It reaches the caller only when
  // no active unit is cached, and only then does `handleError` look at it and possibly mark the
  // device offline.
  auto cached = co_await getCachedUnits(true);
  if (!cached.empty()) co_return cached;
  throw std::runtime_error(handleError(failure));
}

// Without a filter both states are returned. Each name is lowered once and kept as the sort key
// instead of being lowered in every comparison.
async::Task<std::vector<UnitOfMeasurement>> CatalogueLookupsRepository::getCachedUnits(std::optional<bool> isActive) {
  const auto rows = co_await lookupsDao().call(&CatalogueLookupsDao::units);
  std::vector<std::pair<std::string, UnitOfMeasurement>> keyed;
  for (const auto& row : rows) {
    if (isActive && row.isActive != *isActive) continue;
    keyed.emplace_back(lowerText(row.name), unitOf(row));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<UnitOfMeasurement> units;
  for (auto& [name, unit] : keyed) units.push_back(std::move(unit));
  co_return units;
}

// Unlike `getUnits`, this has no fallback: a failed request is thrown to the caller. An answer
// with a status other than 200 leaves the stored categories as they are.
async::Task<void> CatalogueLookupsRepository::refreshCategoryCache(MayWrite mayWrite, bool notify) {
  const ApiResponse answer = co_await apiService.get(kCategoriesPath, listCall());
  if (answer.status != 200) co_return;
  std::vector<CategoriesTableCompanion> rows;
  std::set<std::int64_t> ids;
  for (const auto& entry : listEntries(answer.data)) {
    if (!entry.is_object()) continue;
    auto row = categoryRow(entry);
    if (!row) continue;
    ids.insert(row->id.value());
    rows.push_back(std::move(*row));
  }
  std::optional<std::set<std::int64_t>> keep;
  if (wholeList(answer.data, listEntries(answer.data))) keep = std::move(ids);
  if (allowed(mayWrite)) co_await lookupsDao().call(&CatalogueLookupsDao::storeCategories, std::move(rows), std::move(keep));
  // No old and new rows are compared here. The revalidation passes false and decides by signature
  // instead.
  if (notify) _lookupsDidChange();
}

async::Task<UnitOfMeasurement> CatalogueLookupsRepository::createUnit(UnitOfMeasurement unit, std::string key) {
  ProductRepository writes(apiService, localDb, connectivity, offlineStore);
  // Awaited here rather than handed on as a task, because `writes` is a local object and has to
  // live until the creation has finished.
  co_return co_await writes.createUnit(unit.toJson(), std::move(key));
}

// Looks for units whose creation still waits in the outbox; entries for other types, other methods
// or without an id are passed over.
async::Task<std::set<std::int64_t>> CatalogueLookupsRepository::pendingOfflineUnitIds() {
  std::set<std::int64_t> ids;
  for (const auto& mutation : co_await offlineStore.getPendingOutbox()) {
    if (mutation.entityType != kUnitEntityType || mutation.method != "POST" || !mutation.entityId) continue;
    const std::string& text = *mutation.entityId;
    // Only an id written without surrounding blanks counts, so " 12" is skipped.
    if (trimView(text) != text) continue;
    if (const auto id = json_value::integer(json(text))) ids.insert(*id);
  }
  co_return ids;
}

// ---- cached categories ----

std::vector<Category> CatalogueLookupsRepository::_flattenCategoryCache(const std::vector<Category>& categories) {
  std::vector<Category> withId;
  std::vector<Category> withoutId;
  std::map<std::int64_t, std::size_t> placeOf;
  flattenInto(categories, nullptr, true, 0, withId, placeOf, withoutId);
  // Without an id duplicates cannot be recognised, so these are all kept and placed after the
  // others.
  for (auto& category : withoutId) withId.push_back(std::move(category));
  return withId;
}

async::Task<std::vector<Category>> CatalogueLookupsRepository::getCachedCategories(std::optional<bool> isActive) {
  std::vector<Category> stored;
  for (const auto& row : co_await localDb.area<LocalCatalogue>().getCategoryModels()) {
    try {
      stored.push_back(Category::fromJson(row));
    } catch (const JsonReadError&) {
      async::logWarning("A stored category could not be read; it is left out");
    }
  }
  std::vector<Category> categories = _flattenCategoryCache(stored);
  const auto counts = co_await lookupsDao().call(&CatalogueLookupsDao::activeProductCounts);
  // Local counts replace the stored ones only when the device holds at least one active product;
  // otherwise every category would drop to 0. Once they apply, a category missing from the map
  // does get 0.
  if (counts.activeProducts > 0) {
    for (auto& category : categories) {
      if (!category.id) continue;
      const auto found = counts.byCategory.find(*category.id);
      category.productCount = found == counts.byCategory.end() ? 0 : found->second;
    }
  }
  if (isActive) std::erase_if(categories, [&](const Category& category) { return category.isActive != *isActive; });
  std::stable_sort(categories.begin(), categories.end(), CatalogueLookupsRepository::categoryBefore);
  co_return categories;
}

async::Task<std::vector<Category>> CatalogueLookupsRepository::getCachedCategoryTree(bool activeOnly) {
  const std::optional<bool> filter = activeOnly ? std::optional<bool>(true) : std::nullopt;
  const std::vector<Category> categories = co_await getCachedCategories(filter);
  std::set<std::int64_t> ids;
  for (const auto& category : categories) {
    if (category.id) ids.insert(*category.id);
  }
  std::map<std::int64_t, std::vector<const Category*>> byParent;
  std::vector<const Category*> roots;
  for (const auto& category : categories) {
    // A parent counts only if it passed the filter. With `activeOnly`, an active child of an
    // inactive parent becomes a root instead of vanishing with it.
    const auto parentId = category.parent ? category.parent->id : std::nullopt;
    if (parentId && ids.contains(*parentId)) {
      // These pointers refer into `categories`, which must stay unchanged until the tree is built.
      byParent[*parentId].push_back(&category);
    } else {
      roots.push_back(&category);
    }
  }
  std::vector<Category> tree;
  for (const Category* root : roots) {
    tree.push_back(treeNode(*root, byParent, 0));
    // A promoted child would otherwise still name a parent that is not in the tree.
    tree.back().parent.reset();
  }
  std::stable_sort(tree.begin(), tree.end(), CatalogueLookupsRepository::categoryBefore);
  co_return tree;
}

// ---- revalidation ----

async::Task<std::string> CatalogueLookupsRepository::_lookupsSignature() {
  std::vector<std::string> parts;
  for (const auto& row : co_await localDb.area<LocalCatalogue>().getCategoryModels()) {
    Category category;
    try {
      category = Category::fromJson(row);
    } catch (const JsonReadError&) {
      continue;
    }
    const auto parentId = category.parent ? category.parent->id : std::nullopt;
    // Active category 4 "Drinks" without parent or colour at position 2 gives
    // "c4|Drinks|true|null|2|null". The leading letter keeps it apart from a unit with the same
    // id. Product counts are left out, so a change in them alone is not announced.
    parts.push_back(fmt::format("c{}|{}|{}|{}|{}|{}", nullable(category.id), category.name, category.isActive,
                                nullable(parentId), category.displayOrder, nullable(category.color)));
  }
  for (const auto& unit : co_await localDb.area<LocalCatalogue>().getUnits()) {
    parts.push_back(fmt::format("u{}|{}|{}|{}|{}", nullable(unit.id), unit.name, unit.symbol, unit.isActive,
                                unitCategoryValue(unit.category)));
  }
  // Sorting makes the signature independent of the order in which the database returns the rows.
  std::sort(parts.begin(), parts.end());
  std::string signature;
  for (const auto& part : parts) {
    if (!signature.empty()) signature += ';';
    signature += part;
  }
  co_return signature;
}

async::Task<void> CatalogueLookupsRepository::revalidateLookups(bool force) {
  // A second call waits for the pass under way, even when forced. The function handed in is empty
  // and must not be invoked, so this branch is entered only while a pass is running.
  if (lookupsRevalidation_.running()) {
    std::function<async::Task<void>()> none;
    co_await lookupsRevalidation_.run(std::move(none));
    co_return;
  }
  const async::TimePoint now = async::Loop::current().now();
  if (!force && lastLookupsRevalidation_ && now - *lastLookupsRevalidation_ < kRevalidationPause) co_return;
  // Set before the pass starts, so an offline or failed pass also uses up the pause. A forced call
  // skips the pause but renews the time.
  lastLookupsRevalidation_ = now;
  std::function<async::Task<void>()> pass = [this] { return revalidationPass(); };
  co_await lookupsRevalidation_.run(std::move(pass));
}

async::Task<void> CatalogueLookupsRepository::revalidationPass() {
  // The repository may go while the pass waits.
  const async::LifetimeToken alive = lifetime_.token();
  try {
    // The token is tested after each wait, before any member is touched again.
    if (!co_await isOnline() || !alive) co_return;
    const std::string before = co_await _lookupsSignature();
    if (!alive) co_return;
    MayWrite always;
    // An empty `MayWrite` permits the write. If this request throws, the pass ends before the
    // units are read.
    co_await refreshCategoryCache(always, false);
    if (!alive) co_return;
    // Called for what it stores; the returned list is not needed.
    co_await getUnits();
    if (!alive) co_return;
    const std::string after = co_await _lookupsSignature();
    if (alive && after != before) _lookupsDidChange();
  } catch (...) {
    async::logDebug("Lookups revalidation ended early: {}", async::describe(std::current_exception()));
  }
}
