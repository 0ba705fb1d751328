// Held carts in the sync service: once the queued creation of a cart parked offline is accepted, the
// cart's temporary id becomes the server's wherever a waiting write names it (a resume, an abandon, a
// queued sale's "held_order_id"), and the local placeholder is replaced by the server's record.

#include "core/utils/json.hpp"
#include "data/services/answer_records.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "data/services/sync_followups.hpp"
#include "data/services/sync_registry.hpp"

namespace {

async::Task<void> heldOrderAccepted(AcceptedWrite write) {
  if (write.method != "POST" || write.path != POSSessionRepository::kHeldOrdersPath) co_return;
  const auto temporaryId = replay::entityIdOf(write);
  if (!temporaryId || *temporaryId >= 0) co_return;
  const nlohmann::json body = POSSessionRepository::_unwrapHeldOrderPayload(replay::answerBody(write));
  // An answer naming no cart of the server's (an object without its id, or no object) leaves the creation
  // queued under its key.
  requireAnsweredRecordId(body);
  HeldOrder saved = HeldOrder::fromJson(body);
  if (!saved.id || *saved.id <= 0) co_return;
  if (!replay::mayWrite(write)) co_return;
  co_await replay::rewriteTemporaryId(*temporaryId, *saved.id);
  if (!replay::mayWrite(write)) co_return;
  co_await LocalDbService::instance().area<LocalSessions>().replaceHeldOrder(*temporaryId, saved.toStoredJson());
}

const ReplayHandlerRegistration kHeldOrderReplay{POSSessionRepository::kHeldOrderEntityType, heldOrderAccepted};

}  // namespace
