// The registers over a scripted server and a real local database: every page, the kept fiscal link,
// the fall-backs to the stored registers, and the state holder's list, selection and errors.
#include <gtest/gtest.h>

#include "cash/cash_fixture.hpp"
#include "providers/registers_provider.hpp"
#include "data/local/sessions/local_sessions.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Runs the repository and the state holder for registers against scripted answers and a local
// store that the tests fill, read back and fall back on. Answers queued for one endpoint are used
// up in the order they were added, so the order of the calls in a test decides which answer each
// of them gets. What one call stores is what a later call merges with or returns when the server
// fails. Moving or inserting a call therefore changes the outcome of those after it.
const std::string kRegisters = "/api/pos-sessions/registers/";

// Fields in the second argument replace the defaults, so a caller names only what matters to its
// case.
json till(std::int64_t id, json extra = json::object()) {
  json value{{"id", id}, {"name", "Till " + std::to_string(id)}, {"code", "T" + std::to_string(id)}, {"is_active", true}};
  value.update(extra);
  return value;
}

// A register with a complete fiscal link, used as the known state that later answers must keep,
// clear or merge with.
json linked(std::int64_t id) {
  return till(id, {{"mra_eis_enabled", true},
                   {"mra_eis_has_credentials", true},
                   {"mra_eis_terminal_id", "T-9"},
                   {"mra_eis_site_id", "S-1"},
                   {"mra_eis_latest_config", {{"tax", 16.5}}},
                   {"mra_eis_last_transaction_count", 12}});
}

class RegistersTest : public CashTest {
 protected:
  // Writes straight to the local store without a request, which sets up what the repository
  // already knows before the server answers.
  void storeRegisters(std::vector<json> values) {
    std::vector<Register> registers;
    for (const auto& value : values) registers.push_back(Register::fromJson(value));
    loop.await(local().area<LocalSessions>().insertRegisterModels(std::move(registers)));
  }
  std::vector<std::int64_t> ids(const std::vector<Register>& registers) {
    std::vector<std::int64_t> out;
    // A register without an id shows up as 0, so it makes a comparison fail instead of throwing.
    for (const auto& r : registers) out.push_back(r.id.value_or(0));
    return out;
  }
};

TEST_F(RegistersTest, TheListReadsEveryPageAndStoresIt) {
  json first = json::array();
  // Twenty registers fill the first page exactly, and the next link announces another.
  for (int id = 1; id <= 20; ++id) first.push_back(till(id));
  http->on(Method::get, kRegisters, {{"page", "1"}, {"page_size", "20"}})
      .reply(200, {{"results", first}, {"next", "https://api/x?page=2"}});
  // The second page is matched by its page number, and its null link ends the reading.
  http->on(Method::get, kRegisters, {{"page", "2"}, {"page_size", "20"}})
      .reply(200, {{"results", {till(21), till(22, {{"is_active", false}})}}, {"next", nullptr}});
  const auto registers = loop.await(repository.getRegisters());
  ASSERT_EQ(registers.size(), 22u);
  EXPECT_EQ(registers.back().id, 22);
  EXPECT_EQ(loop.await(local().area<LocalSessions>().getRegisters()).size(), 21u);  // the store keeps the active ones
  // The inactive register is missing from the stored list but can still be looked up by its id.
  EXPECT_EQ(loop.await(repository.getCachedRegister(22))->isActive, false);

  // Offline: the stored (active) registers, filtered.
  offline();
  EXPECT_EQ(loop.await(repository.getRegisters()).size(), 21u);
  // Only active registers are in the stored list, so asking for the inactive ones while offline
  // finds nothing.
  EXPECT_TRUE(loop.await(repository.getRegisters(false)).empty());
}

TEST_F(RegistersTest, AnAnswerWithoutTheFiscalLinkKeepsTheKnownOne) {
  storeRegisters({linked(7)});
  // Three answers are queued for three reads. The first doesn't mention the link, the second
  // switches it off, and the third switches it off but names a terminal of its own.
  http->on(Method::get, kRegisters, {{"page", "1"}, {"page_size", "20"}, {"is_active", "true"}})
      .reply(200, json::array({till(7, {{"mra_eis_last_transaction_count", 0}})}))
      .reply(200, json::array({till(7, {{"mra_eis_enabled", false}})}))
      .reply(200, json::array({till(7, {{"mra_eis_enabled", false}, {"mra_eis_terminal_id", "T-10"},
                                        {"mra_eis_last_transaction_count", 5}})}));
  auto kept = loop.await(repository.getRegisters(true)).front();
  EXPECT_EQ(kept.mraEisTerminalId, "T-9");
  EXPECT_EQ(kept.mraEisSiteId, "S-1");
  EXPECT_EQ(kept.mraEisLatestConfig, (json{{"tax", 16.5}}));
  // A count of 0 in an answer without the link does not overwrite the known 12.
  EXPECT_EQ(kept.mraEisLastTransactionCount, 12);
  EXPECT_TRUE(kept.mraEisEnabled);
  EXPECT_TRUE(kept.mraEisHasCredentials);

  // Switched off without an identity: the answer stands.
  auto off = loop.await(repository.getRegisters(true)).front();
  EXPECT_FALSE(off.mraEisEnabled);
  EXPECT_EQ(off.mraEisTerminalId, "");
  EXPECT_FALSE(off.mraEisHasCredentials);

  // Switched off with an identity of its own: merged, the answer's values first.
  storeRegisters({linked(7)});
  // The link is stored again above because the previous answer had cleared it, and a merge needs
  // known values to fill the gaps. The terminal and the count come from the answer, the site from
  // the store.
  auto merged = loop.await(repository.getRegisters(true)).front();
  EXPECT_FALSE(merged.mraEisEnabled);
  EXPECT_EQ(merged.mraEisTerminalId, "T-10");
  EXPECT_EQ(merged.mraEisSiteId, "S-1");
  EXPECT_EQ(merged.mraEisLastTransactionCount, 5);
}

TEST_F(RegistersTest, FailuresFallBackToTheStoredRegisters) {
  http->on(Method::get, kRegisters, {{"page", "1"}, {"page_size", "20"}})
      .reply(200, json::array({till(1), "not a register"}))
      .reply(500, {{"detail", "Server down"}});
  // One entry that is not a register invalidates the whole list. The store is still empty at this
  // point, so there is nothing to fall back on and the error surfaces.
  EXPECT_EQ(failureOf(repository.getRegisters()), "The server returned an invalid response. Please try again.");
  storeRegisters({till(1), till(2)});
  // The second queued answer is a server error, and now that two registers are stored they are
  // returned in its place.
  EXPECT_EQ(ids(loop.await(repository.getRegisters())), (std::vector<std::int64_t>{1, 2}));

  // One register: a refusal is reported even with a local copy; no answer gives the copy.
  http->on(Method::get, kRegisters + "1/")
      .reply(404, {{"detail", "Not found."}})
      .reply(204, nullptr)
      .fail(net::FailureKind::connectionError);
  // These three reads take the 404, the 204 and the connection failure in turn. Only the last
  // means that no answer came, so only then is the stored copy used.
  EXPECT_EQ(failureOf(repository.getRegister(1)), "Not found.");
  EXPECT_EQ(failureOf(repository.getRegister(1)), "Register not found");
  EXPECT_EQ(loop.await(repository.getRegister(1)).code, "T1");
  // Register 9 was never stored, so the fall-back has nothing to return and says so.
  EXPECT_EQ(failureOf(repository.getRegister(9)), "Register is not available offline.");
}

TEST_F(RegistersTest, TheStateHolderLoadsSelectsAndChanges) {
  auto notifier = std::make_shared<RegistersNotifier>(std::make_shared<POSSessionRepository>());
  http->on(Method::get, kRegisters, {{"page", "1"}, {"page_size", "20"}})
      .reply(500, {{"detail", "Server down"}})
      .reply(200, json::array({till(1), till(2)}));
  // The load is started without waiting for it, so the loading flag can be seen while the request
  // is still under way.
  auto first = notifier->loadRegisters();
  EXPECT_TRUE(notifier->state().isLoading);
  auto skipped = notifier->loadRegisters();  // a second non-quiet load does nothing
  loop.await(skipped);
  loop.await(first);
  EXPECT_EQ(notifier->state().error, "Server down");
  // One request for two calls shows that the second was dropped and not merely answered the same
  // way.
  EXPECT_EQ(reads(kRegisters), 1u);
  auto loading = notifier->loadRegisters();
  loop.await(notifier->loadRegisters(std::nullopt, true));  // `refresh` runs beside a running load
  loop.await(loading);
  // The refresh did send a request of its own: one from before plus two now.
  EXPECT_EQ(reads(kRegisters), 3u);
  EXPECT_EQ(notifier->state().error, std::nullopt);
  EXPECT_FALSE(notifier->state().isLoading);
  EXPECT_EQ(ids(notifier->state().registers), (std::vector<std::int64_t>{1, 2}));

  // Only a 204 counts as a deletion. The 202 returns false, sets the error and leaves the list as
  // it was.
  http->on(Method::delete_, kRegisters + "2/").reply(202, nullptr).reply(204, nullptr);
  EXPECT_FALSE(loop.await(notifier->deleteRegister(2)));
  EXPECT_EQ(notifier->state().error, RegistersNotifier::kRemoveFailed);
  EXPECT_EQ(notifier->state().registers.size(), 2u);
  EXPECT_TRUE(loop.await(notifier->deleteRegister(2)));
  EXPECT_EQ(ids(notifier->state().registers), (std::vector<std::int64_t>{1}));

  http->on(Method::get, kRegisters + "5/").reply(200, {{"register", till(5)}});
  // The answer wraps the register in an object. A register that isn't in the list yet is put in
  // front, and it also becomes the selected one.
  EXPECT_EQ(loop.await(notifier->loadRegisterDetails(5))->id, 5);
  EXPECT_EQ(ids(notifier->state().registers), (std::vector<std::int64_t>{5, 1}));
  EXPECT_EQ(notifier->state().selectedRegister->id, 5);

  http->on(Method::post, kRegisters).reply(201, till(6)).reply(400, {{"name", json::array({"Required"})}});
  // An update replaces the register where it stands, so 1 stays last, while the newly created 6
  // goes to the front.
  http->on(Method::patch, kRegisters + "1/").reply(200, till(1, {{"name", "Renamed"}}));
  EXPECT_EQ(loop.await(notifier->createRegister(json{{"name", "Till 6"}}, "register-1"))->id, 6);
  EXPECT_EQ(loop.await(notifier->updateRegister(1, json{{"name", "Renamed"}}, "register-2"))->name, "Renamed");
  // Answered 204, the register is read again rather than failed or stored as blanks.
  http->on(Method::patch, kRegisters + "1/").reply(204, nullptr);
  http->on(Method::get, kRegisters + "1/").reply(200, {{"register", till(1, {{"name", "Front till"}})}});
  EXPECT_EQ(loop.await(notifier->updateRegister(1, json{{"name", "Front till"}}, "register-4"))->name, "Front till");
  EXPECT_EQ(ids(notifier->state().registers), (std::vector<std::int64_t>{6, 5, 1}));
  // A refused creation returns no register and leaves its reason in the state instead of throwing.
  EXPECT_FALSE(loop.await(notifier->createRegister(json::object(), "register-3")));
  EXPECT_EQ(notifier->state().error, "Name: Required");  // the HTTP client's message
}

}  // namespace
