#pragma once
// The writes a session leaves waiting on the device when it ends without the user's say (an expired
// session). They are its user's: held for that user, none of them is sent, counted or listed under
// another user's session, and the user's next sign-in sends them under their first keys.
//
// A held write keeps its row; its status reads "held:" + the user's id + ":" + the status it had
// ("pending" or "failed"), so every reader that picks rows by their status passes it by, and a file
// written before holds existed reads as it did.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"

class LocalDbService;
namespace sql {
class Connection;
}

namespace held_writes {

// The status prefix of the writes held for `userId`.
std::string statusPrefix(std::int64_t userId);

// Holds for `userId` every write not yet accepted: the outbox rows and the sync-queue rows of every business
// on the device.
async::Task<void> holdFor(std::int64_t userId);

// With a business's file open under `userId`'s session: the writes held for that user wait no longer, and
// when writes held for another user still wait in this business, or the file records another user's
// session as the one that last filled it, the device's copies of it (every table of its file but the sync
// queue) go, as at a sign-out. The file then records `userId` as its owner. True when the copies went.
async::Task<bool> claimFor(std::int64_t userId, std::string schema);

// At a sign-out the user chose: every row of the open file goes but the sync-queue rows held for another
// user, and so do the outbox rows of the business in use not held for someone. Those are the writes the
// sign-out asked about; the ones still waiting in the user's other businesses on the device are held for
// `userId` (when known), so that no other user's session sends them.
async::Task<void> clearSessionData(LocalDbService& local, std::optional<std::int64_t> userId);

// At the deletion of the account: every row of every business file on the device goes but the sync-queue
// rows held for another user.
async::Task<void> clearAccountData(LocalDbService& local);

// The outbox's part, run on the preferences database in order with the outbox's other writes: holding
// every business's rows; dropping the rows of the business in use not held (answering their ids);
// releasing those of `prefix` and telling whether `schema` still holds rows held for someone.
async::Task<void> holdOutbox(std::string prefix);
async::Task<std::vector<std::string>> dropOutbox();
async::Task<bool> releaseOutbox(std::string prefix, std::string schema);

// The statements, on a connection of the table's database.
void holdRows(sql::Connection& connection, const char* table, const std::string& prefix);
void releaseRows(sql::Connection& connection, const char* table, const std::string& prefix);

}  // namespace held_writes
