#pragma once
// What each feature adds to the sync service from its own files: its download datasets (run by every
// download of the server's data) and its replay handlers (run when a queued write of its entity type is
// accepted), and, when a discarded write leaves local records to take back, its discard handlers (run when
// the user discards a queued write of its entity type, or clears the failed ones). A feature registers them
// with objects at namespace scope in its own source file:
//
//   const PullDatasetRegistration kUnitsDataset{{.label = "Units", .order = 20, .run = pullUnits}};
//   const ReplayHandlerRegistration kUnitReplay{"unit_of_measurement", onUnitAccepted};
//   const DiscardHandlerRegistration kBillingDiscard{"service_record_billing", onBillingDiscarded};
//
// The registry is filled while the module loads; tests add their own registrations for a scope.

#include <cstdint>
#include <functional>
#include <span>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/services/api_response.hpp"

class SyncPermissionProfile;

// The download a dataset runs in: it stops writing once the pass is no longer current (sign-out, a
// business switch, another business's file opened). `permissions` is the signed-in user's profile, read
// once per download (sync_pull.hpp).
struct PullPass {
  std::function<bool()> isCurrent;
  std::shared_ptr<const SyncPermissionProfile> permissions;

  // Whether the profile holds any of the codenames; false without a profile.
  bool allows(std::span<const std::string_view> codenames) const;
};

struct PullDataset {
  // The label of the dataset's download problems ("Units: "...): a literal, or text that outlives the
  // registration.
  std::string_view label;
  // Datasets run by order, then label.
  int order = 100;
  // Downloads the dataset into the local store; a failure becomes a download problem and the next
  // dataset runs.
  std::function<async::Task<void>(PullPass)> run;
  // A failure of this dataset also ends the download: the datasets after it do not run in that pass.
  bool failureEndsPass = false;
};

// A queued write the server accepted: the outbox mutation or sync-queue row, and the server's answer.
struct AcceptedWrite {
  std::string entityType;
  std::string method;
  // The id the write was queued under (a temporary negative id for a record made offline).
  std::optional<std::string> entityId;
  nlohmann::json data;
  ApiResponse answer;
  // The row's own id (the sync queue's row id, or the outbox mutation's id) and path.
  std::string rowId;
  std::string path;
  // Whether the pass that replayed the write may still write locally: its business is still the one in
  // use. A handler checks it after each wait, before it writes.
  std::function<bool()> isCurrent;
};

// Brings the local copy in line with the server's answer. A failure keeps the write queued; it is sent
// again with the same idempotency key.
using ReplayHandler = std::function<async::Task<void>(AcceptedWrite)>;

// A queued write removed before the server took it (discarded by the user, or cleared among the failed
// ones): the row or mutation as it was queued.
struct DiscardedWrite {
  std::string entityType;
  std::optional<std::string> entityId;
  nlohmann::json data;
  std::string rowId;
  std::string path;
};

// Takes back what the discarded write stood for in the local copy. A failure is logged; the write stays
// removed.
using DiscardHandler = std::function<async::Task<void>(DiscardedWrite)>;

class SyncRegistry {
 public:
  static SyncRegistry& instance();

  // The datasets in the order they run.
  std::vector<PullDataset> pullDatasets() const;
  // The handler of an entity type, or none.
  std::optional<ReplayHandler> replayHandler(std::string_view entityType) const;
  // The discard handler of an entity type, or none.
  std::optional<DiscardHandler> discardHandler(std::string_view entityType) const;

 private:
  friend class PullDatasetRegistration;
  friend class ReplayHandlerRegistration;
  friend class DiscardHandlerRegistration;

  struct Dataset {
    std::uint64_t id;
    PullDataset dataset;
  };
  // The entity types are the registrations' own text (a literal or a constant): the program's are made
  // at load, when copying them would read the read-only data of every file that registers one.
  struct Handler {
    std::uint64_t id;
    std::string_view entityType;
    ReplayHandler handler;
  };

  std::uint64_t nextId_ = 1;
  std::vector<Dataset> datasets_;
  // The last registration of an entity type wins (a test's over the program's).
  std::vector<Handler> handlers_;
  struct Discard {
    std::uint64_t id;
    std::string_view entityType;
    DiscardHandler handler;
  };
  std::vector<Discard> discards_;
};

// Adds a dataset for the object's life.
class PullDatasetRegistration {
 public:
  explicit PullDatasetRegistration(PullDataset dataset);
  ~PullDatasetRegistration();
  PullDatasetRegistration(const PullDatasetRegistration&) = delete;
  PullDatasetRegistration& operator=(const PullDatasetRegistration&) = delete;

 private:
  std::uint64_t id_;
};

// Adds a replay handler of one entity type for the object's life; the entity type's text outlives it.
class ReplayHandlerRegistration {
 public:
  ReplayHandlerRegistration(std::string_view entityType, ReplayHandler handler);
  ~ReplayHandlerRegistration();
  ReplayHandlerRegistration(const ReplayHandlerRegistration&) = delete;
  ReplayHandlerRegistration& operator=(const ReplayHandlerRegistration&) = delete;

 private:
  std::uint64_t id_;
};

// Adds a discard handler of one entity type for the object's life; the last registration of a type wins.
// The entity type's text outlives it.
class DiscardHandlerRegistration {
 public:
  DiscardHandlerRegistration(std::string_view entityType, DiscardHandler handler);
  ~DiscardHandlerRegistration();
  DiscardHandlerRegistration(const DiscardHandlerRegistration&) = delete;
  DiscardHandlerRegistration& operator=(const DiscardHandlerRegistration&) = delete;

 private:
  std::uint64_t id_;
};
