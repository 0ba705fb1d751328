#pragma once
// The front of house's door to the restaurant service below /api/verticals/restaurant/: checks, kitchen
// tickets, dining areas, modifier groups, the service settings and the bar summary.
//
// Reads go through the API client, whose saved-reads cache answers from the last saved copy while the
// server cannot be reached. Checks and kitchen tickets also lay this device's waiting changes over what the
// server (or its copy) answers: the local documents of entity types "restaurant_check" and "kitchen_ticket"
// (`OfflineDocs`), which live while a write of their record waits in the outbox.
//
// Every operation but `applyTicketChanges` fails with an `ApiException` carrying one message for the user
// (`BaseRepository::handleError`), the request failure kept behind it.
//
//   RestaurantServiceRepository service;
//   for (const ServiceCheck& check : co_await service.openChecks("tab")) ...

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/restaurant/named_place.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "data/repositories/base_repository.hpp"

class RestaurantServiceRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kChecksPath = "/api/verticals/restaurant/checks/";
  static constexpr const char* kKitchenTicketsPath = "/api/verticals/restaurant/kitchen-orders/";
  static constexpr const char* kDiningAreasPath = "/api/verticals/restaurant/dining-areas/";
  static constexpr const char* kModifierGroupsPath = "/api/verticals/restaurant/modifier-groups/";
  static constexpr const char* kSettingsPath = "/api/verticals/restaurant/settings/";
  static constexpr const char* kBarSummaryPath = "/api/verticals/restaurant/bar/summary/";
  static constexpr const char* kCheckEntityType = "restaurant_check";
  static constexpr const char* kTicketEntityType = "kitchen_ticket";
  static constexpr const char* kUnsavedCheck = "This check could not be saved to the server. See the sync issues.";

  // A temporary (negative) id is first resolved to the server's id when the sync has learnt it; a check
  // with a waiting local document is read from it.
  async::Task<ServiceCheck> check(std::int64_t id);
  // The open and billed checks, of one type when given ("tab" for the bar): the server's rows in their
  // order with a local document in place of its row, then the local documents the server did not list
  // (of the type asked for). With the server out of reach and some local documents, those alone.
  async::Task<std::vector<ServiceCheck>> openChecks(std::optional<std::string> type = std::nullopt);
  // The tickets not yet served of an area ("kitchen" or "bar"), with this device's waiting changes laid
  // over them; each is kept in the ticket cache.
  async::Task<std::vector<nlohmann::json>> kitchenTickets(std::string area, std::optional<std::int64_t> stationId = std::nullopt);
  // The ticket with the document's "status" and the line statuses of its "items" (line id → status).
  static nlohmann::json applyTicketChanges(const nlohmann::json& ticket, const nlohmann::json& document);
  async::Task<std::vector<NamedPlace>> diningAreas();
  async::Task<std::vector<ModifierGroupInfo>> modifierGroups();
  // The groups offered for one product. With the server out of reach, worked out from `modifierGroups`:
  // the active groups naming the product, or the category when one is given.
  async::Task<std::vector<ModifierGroupInfo>> productModifiers(std::int64_t productId, std::optional<std::int64_t> categoryId);
  async::Task<ServiceSettings> settings();
  async::Task<BarSummary> barSummary();

  // The tickets last fetched, by the text form of their id; never emptied.
  const std::map<std::string, nlohmann::json>& ticketCache() const { return tickets_; }

  // An object answer as it is; anything else as an empty object.
  static nlohmann::json _map(const nlohmann::json& answer);
  // A list answer, or an object's "results" list, else its "data" list; only the entries that are objects.
  static std::vector<nlohmann::json> _rows(const nlohmann::json& answer);

 private:
  // Runs the operation; any failure comes out as an `ApiException` with the message of `handleError`.
  template <typename Work>
  auto _call(Work work) -> decltype(work());
  async::Task<nlohmann::json> _ticketWithWaiting(nlohmann::json row);
  async::Task<std::vector<nlohmann::json>> getRows(std::string path, nlohmann::json query = nullptr);

  std::map<std::string, nlohmann::json> tickets_;
};
