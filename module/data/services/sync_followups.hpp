#pragma once
// Helpers of the follow-ups that bring the local copy in line once a queued write was accepted: the
// temporary id a write was queued under, the server's id in its answer, and the rewrite of a temporary id
// wherever a write still waiting (or failed, waiting for the user) refers to it.

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/services/sync_registry.hpp"

namespace replay {

// The write's entity id read as an integer (T); negative for a record made on the device.
std::optional<std::int64_t> entityIdOf(const AcceptedWrite& write);
// The `id` of the answer body, else of its `data`, `result`, `prescription`, `order` or `record`.
std::optional<std::int64_t> serverEntityId(const nlohmann::json& body);
// The answer body as a plain JSON value.
nlohmann::json answerBody(const AcceptedWrite& write);
// The write's method in upper case ("POST" when none).
std::string upperMethod(const std::string& method);
// Whether the write may still write locally.
bool mayWrite(const AcceptedWrite& write);

// Remembers that `temporaryId` stands for `serverId` and puts the server's id in its place in the outbox
// (waiting and failed mutations), the sync queue (waiting and failed rows) and the recorded checkouts not
// yet synced, so a later write of either queue goes out with the server's id.
async::Task<void> rewriteTemporaryId(std::int64_t temporaryId, std::int64_t serverId);

}  // namespace replay
