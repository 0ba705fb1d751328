#pragma once
// The shop's set-up checklist on the server: reading it, and skipping a step, undoing a skip or dismissing
// the guide. The server ticks steps off itself; each action answers the checklist as it now stands.

#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/models/setup/shop_setup_progress.hpp"
#include "data/repositories/base_repository.hpp"

class ShopSetupRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kPath = "/api/tenant-config/retail-setup/";

  async::Task<ShopSetupProgress> load();
  // "skip" and "undo_skip" take the step's key; "dismiss" takes none.
  async::Task<ShopSetupProgress> act(std::string action, std::optional<std::string> step = std::nullopt);
};
