#pragma once
// The business's requests for quotation as the device keeps them, and the creation of a new one: the
// list comes from the purchase cache (filled from the server when it is empty, refreshed in the background
// when it is not); a create goes to the server with its key, and when the server is out of reach the
// request is kept under a temporary id and its creation queued with the same key. Also the active
// suppliers a request can invite, read without any list's filters.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "data/models/purchases/procurement.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/repositories/base_repository.hpp"

struct RfqRequestList {
  // Newest first, at most kListLimit.
  std::vector<RequestForQuotation> requests;
  // The device holds more than the list shows.
  bool more = false;
};

class RfqRequestStore : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kEntityType = "request_for_quotation";
  static constexpr const char* kPath = "/api/purchases/rfqs/";
  static constexpr int kListLimit = 50;

  async::Task<RfqRequestList> getRequestForQuotations();
  // The created request (the server's, or the local one under a temporary id when queued). A refusal
  // fails with the server's sentence and queues nothing.
  async::Task<RequestForQuotation> createRequestForQuotation(nlohmann::json body, std::string idempotencyKey);
  // Suppliers whose status is "active", by name: the server's when it answers, else the device's copy.
  async::Task<std::vector<SupplierListItem>> getActiveSuppliers();

  // A key for one creation, kept for its retries and its queued replay.
  static std::string newIdempotencyKey();
};
