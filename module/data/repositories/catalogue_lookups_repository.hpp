#pragma once
// The catalogue's lookups: units of measurement and product categories, mirrored in the local store.
//
//  - Reads: `getUnits` downloads when online and falls back to the local copy; `getCachedUnits` reads the
//    local copy only.
//  - Download: `refreshCategoryCache` and `getUnits` upsert what the server lists and, when its answer is
//    complete, delete what it no longer has (units still waiting in the outbox to be created stay).
//  - Write: `createUnit` is `ProductRepository::createUnit` (catalogue_writes.cpp): sent with the caller's
//    idempotency key; when the server is out of reach the unit is kept under a temporary negative id and
//    the write queued with the same key. The sync service replays it and the local row takes the server's
//    id (catalogue_lookups_sync.cpp).
//  - Revalidation: `revalidateLookups` downloads both lists again at most every 45 seconds (one pass at a
//    time, shared by every caller) and announces on `lookupsChanged` only when what the screens show of
//    them changed.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "async/coordination.hpp"
#include "async/loop.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/repositories/base_repository.hpp"

class CatalogueLookupsRepository : public BaseRepository {
 public:
  static constexpr const char* kUnitsPath = "/api/products/units/";
  static constexpr const char* kCategoriesPath = "/api/products/categories/";
  static constexpr const char* kUnitEntityType = "unit_of_measurement";

  using BaseRepository::BaseRepository;

  // Writes to the local store only while this answers true (a download stops when its pass ends).
  using MayWrite = std::function<bool()>;

  // The active units in the server's order; offline, or when the download fails, the cached active
  // units. Fails with the failure's message only when nothing is cached.
  async::Task<std::vector<UnitOfMeasurement>> getUnits(MayWrite mayWrite = {});
  // The local units (only those whose active flag equals `isActive` when given), by lower-cased name.
  async::Task<std::vector<UnitOfMeasurement>> getCachedUnits(std::optional<bool> isActive = std::nullopt);
  // Downloads the categories into the local store. Fails with the HTTP client's message when the server
  // cannot be read; an answer other than 200 changes nothing.
  // With `notify`, announces a change on `lookupsChanged` afterwards.
  async::Task<void> refreshCategoryCache(MayWrite mayWrite = {}, bool notify = true);

  // Creates the unit on the server, or queues it when the server is out of reach (see above). A refusal
  // fails with the server's message and queues nothing.
  async::Task<UnitOfMeasurement> createUnit(UnitOfMeasurement unit, std::string key);

  // Ids of units created offline whose write still waits in the outbox.
  async::Task<std::set<std::int64_t>> pendingOfflineUnitIds();

  // The local categories as a flat list of copies without children, sorted by display order then
  // lower-cased name, with the product counts of the local active products when there are any.
  async::Task<std::vector<Category>> getCachedCategories(std::optional<bool> isActive = std::nullopt);
  // The same as a tree of top-level categories, each count the sum over its subtree.
  async::Task<std::vector<Category>> getCachedCategoryTree(bool activeOnly = true);

  static constexpr std::chrono::seconds kRevalidationPause{45};
  // Runs a revalidation pass, or joins the running one; unless forced, does nothing within 45 seconds of
  // the last start. Never fails.
  async::Task<void> revalidateLookups(bool force = false);
  // Notices of changed lookups, after the new lookups are stored: the catalogue's one channel for the
  // whole run, which `ProductRepository::lookupsChanged` and its unit and category writes share.
  static async::Broadcast<std::monostate>& lookupsChanged();
  static void _lookupsDidChange();
  // A text that changes whenever a shown field of an active category or of a unit changes.
  async::Task<std::string> _lookupsSignature();
  // The order categories are shown in: display order, then lower-cased name.
  static bool categoryBefore(const Category& a, const Category& b);
  // The stored categories walked depth first into copies without children, once per id.
  static std::vector<Category> _flattenCategoryCache(const std::vector<Category>& categories);

 private:
  async::Task<void> revalidationPass();

  std::optional<async::TimePoint> lastLookupsRevalidation_;
  async::SingleFlight<void> lookupsRevalidation_;
  async::Lifetime lifetime_;
};
