#pragma once
// The requests customers send from the business's website (quotes, custom orders, questions), each
// tagged with the module it concerns, and their status changes. Online only, like the online shop.
//
//   auto requests = co_await repository.all("bakery");   // GET /api/tenant-config/website-enquiries/?module=bakery
//   co_await repository.update(4, {{"status", "contacted"}, {"staff_notes", "Called back"}});

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/base_repository.hpp"

class WebsiteRequestsRepository : public BaseRepository {
 public:
  using Request = nlohmann::ordered_json;

  using BaseRepository::BaseRepository;

  // Every request, or those of one module, in the server's order (objects only).
  async::Task<std::vector<Request>> all(std::optional<std::string> module = std::nullopt);
  // A change of a request's status and notes, as a decision under the shared key of its body; a failure
  // whose outcome is unknown leaves the device online.
  async::Task<void> update(std::int64_t id, nlohmann::json body);

  // The requests of a list answer: an object's `results`, or the list itself; elements that are not
  // objects are skipped. An answer that holds no such list throws `JsonReadError` (`requireHeldList`).
  static std::vector<Request> requestsOf(const nlohmann::ordered_json& answer);
};
