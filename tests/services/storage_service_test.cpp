// The device's key-value stores: the keyring through a fake secure-storage service, the preferences in a
// real SQLite file of a temporary folder.
#include <sqlite3.h>

#include <fstream>

#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;

// Adds nothing to ServicesTest but the name. Each test therefore starts with StorageService
// already initialised on an empty temporary folder; one that needs the state before init, or
// plants a file for init to find, calls StorageService::reset first.
class StorageTest : public ServicesTest {};

// A second connection to the preferences file, as another reader of the disk sees it.
class PreferencesFileReader {
 public:
  // Read-only without the create flag, so the file must exist before a reader is made. ADD_FAILURE
  // marks the test as failed without returning, which the ASSERT macros would do and a constructor
  // does not allow.
  explicit PreferencesFileReader(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) ADD_FAILURE() << file;
  }
  // sqlite3_close refuses to close while a statement is still open, so both methods below finalize
  // theirs before they return.
  ~PreferencesFileReader() { sqlite3_close(db_); }
  // The stored JSON text of the key, or "<none>".
  std::string value(const std::string& key) {
    std::string result = "<none>";
    sqlite3_stmt* statement = nullptr;
    // Prepared and finalized on each call, so no read transaction stays open in between: each call
    // sees the latest commit and holds no lock against the service's writer.
    sqlite3_prepare_v2(db_, "SELECT value FROM preferences WHERE key = ?1", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW) result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return result;
  }
  // Changes whenever another connection commits a change to the file.
  std::int64_t dataVersion() {
    sqlite3_stmt* statement = nullptr;
    // The number means something only when compared with an earlier one from the same connection,
    // so a test keeps one reader for both calls.
    sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &statement, nullptr);
    sqlite3_step(statement);
    const auto version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return version;
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST_F(StorageTest, EmptyValuesLeaveWhatIsStored) {
  loop.await(StorageService::saveString("theme_mode", "dark"));
  loop.await(StorageService::saveString("theme_mode", ""));
  EXPECT_EQ(StorageService::getString("theme_mode"), "dark");

  keyring.entries = {{"auth_token", "t"}, {"tenant_schema", "acme"}, {"user_data", R"({"id":1})"},
                     {"current_tenant", R"({"id":2})"}, {"user_tenants", R"([{"id":2}])"}, {"other", "x"}};
  // The whole map is compared afterwards, so an entry that was removed is caught as well as one
  // that was overwritten.
  const auto before = keyring.entries;
  loop.await(StorageService::saveSecure("other", ""));
  loop.await(StorageService::saveToken(""));
  loop.await(StorageService::saveCurrentTenantSchema(""));
  loop.await(StorageService::saveUser(json::object()));
  loop.await(StorageService::saveCurrentTenant(json::object()));
  loop.await(StorageService::saveTenants({}));
  EXPECT_EQ(keyring.entries, before);
}

TEST_F(StorageTest, StoredObjectsAndListsAreReadTolerantlyAndDamageHealsItself) {
  // The two flags are separate because a value can read as no user and still keep its key, as the
  // last case does. Valid JSON of the wrong shape, "[1]", counts as damage just like "{broken".
  struct Case {
    std::string stored;
    bool readable;
    bool keyKept;
  };
  for (const Case& c : {Case{"abc", false, false}, Case{"{broken", false, false}, Case{"[1]", false, false},
                        Case{"  {\"id\": 7}  ", true, true}, Case{"", false, true}}) {
    // Planted past the service, so getUser has to go to the keyring on every pass to see the new
    // text.
    keyring.entries = {{"user_data", c.stored}};
    const auto user = loop.await(StorageService::getUser());
    EXPECT_EQ(user.has_value(), c.readable) << c.stored;
    EXPECT_EQ(keyring.entries.count("user_data") == 1, c.keyKept) << c.stored;
  }

  // One bad item does not cost the list: the 1 is dropped and the object beside it is kept.
  keyring.entries = {{"user_tenants", R"([1, {"schema_name": "acme"}])"}};
  auto tenants = loop.await(StorageService::getTenants());
  ASSERT_TRUE(tenants);
  EXPECT_EQ(*tenants, (std::vector<json>{{{"schema_name", "acme"}}}));

  // An empty list is an answer, not damage: the optional holds an empty vector and the key stays.
  // The object further down, where a list belongs, gives no value and loses its key.
  keyring.entries = {{"user_tenants", "[]"}};
  tenants = loop.await(StorageService::getTenants());
  ASSERT_TRUE(tenants);
  EXPECT_TRUE(tenants->empty());
  EXPECT_EQ(keyring.entries.count("user_tenants"), 1u);

  keyring.entries = {{"user_tenants", "{}"}};
  EXPECT_FALSE(loop.await(StorageService::getTenants()));
  EXPECT_EQ(keyring.entries.count("user_tenants"), 0u);

  // Every keyring call throws from here on. The getters must turn that into "no value", and a save
  // must complete normally, since loop.await would rethrow and fail the test.
  keyring.failing = true;
  EXPECT_FALSE(loop.await(StorageService::getUser()));
  EXPECT_FALSE(loop.await(StorageService::getToken()));
  loop.await(StorageService::saveToken("lost"));  // a failed secure write is lost, never reported
}

TEST_F(StorageTest, PreferencesWaitForInitAndSurviveARestart) {
  // Undoes the init of the fixture's constructor. Until the next one, reads find nothing, and
  // remove and clearPreferences complete without opening the store; only the save further down
  // does so by itself.
  StorageService::reset(folder.path());
  EXPECT_FALSE(StorageService::getString("theme_mode"));
  loop.await(StorageService::remove("theme_mode"));
  loop.await(StorageService::clearPreferences());
  EXPECT_FALSE(StorageService::initialised());

  loop.await(StorageService::saveBool("manual_offline_mode", true));  // initialises first
  EXPECT_TRUE(StorageService::initialised());
  loop.await(StorageService::saveInt("tavrin_pharmacy_vertical_coach_progress_index_v1", 3));
  loop.await(StorageService::saveString("theme_mode", "dark"));

  // A reset and an init on the same folder stand for a restart: memory is gone, so the values
  // below can only come from the file. Each save was awaited, so none is still on its way.
  StorageService::reset(folder.path());
  loop.await(StorageService::init());
  EXPECT_EQ(StorageService::getBool("manual_offline_mode"), true);
  EXPECT_EQ(StorageService::getInt("tavrin_pharmacy_vertical_coach_progress_index_v1"), 3);
  EXPECT_EQ(StorageService::getString("theme_mode"), "dark");
  EXPECT_FALSE(StorageService::getString("manual_offline_mode"));  // a flag is not a text
}

TEST_F(StorageTest, EachChangeIsCommittedWhenItsTaskCompletesAndAnUnchangedValueIsNotWritten) {
  loop.await(StorageService::saveString("theme_mode", "dark"));
  PreferencesFileReader file(folder / "preferences.db");
  // Rows hold JSON text, which keeps the kind of the value: the text dark is stored with its
  // quotes, the number 4 as 4 and the flag as true.
  EXPECT_EQ(file.value("theme_mode"), "\"dark\"");

  // Memory answers at once; the row follows on the worker.
  auto pending = StorageService::saveInt("tavrin_pharmacy_vertical_coach_progress_index_v1", 4);
  EXPECT_EQ(StorageService::getInt("tavrin_pharmacy_vertical_coach_progress_index_v1"), 4);
  // Only the completed task promises the row; the file is not read before it.
  loop.await(std::move(pending));
  EXPECT_EQ(file.value("tavrin_pharmacy_vertical_coach_progress_index_v1"), "4");

  // The version shows whether anything was committed at all; the row's text would look the same
  // after a needless rewrite.
  const auto version = file.dataVersion();
  loop.await(StorageService::saveString("theme_mode", "dark"));
  EXPECT_EQ(file.dataVersion(), version);
  loop.await(StorageService::saveBool("theme_mode", true));  // another kind is another value
  EXPECT_NE(file.dataVersion(), version);
  EXPECT_EQ(file.value("theme_mode"), "true");

  loop.await(StorageService::remove("theme_mode"));
  EXPECT_EQ(file.value("theme_mode"), "<none>");
  // The text is encoded once more as a JSON string, so "[1]" is stored inside quotes and not as a
  // list.
  loop.await(StorageService::saveStringDurably("offline.outbox.acme", "[1]"));
  EXPECT_EQ(file.value("offline.outbox.acme"), "\"[1]\"");
  loop.await(StorageService::saveStringDurably("offline.outbox.acme", ""));
  EXPECT_EQ(file.value("offline.outbox.acme"), "<none>");
  loop.await(StorageService::clearPreferences());
  EXPECT_EQ(file.value("tavrin_pharmacy_vertical_coach_progress_index_v1"), "<none>");
}

TEST_F(StorageTest, TheEarlierJsonFileIsImportedOnceAndMovedAside) {
  // The import belongs to init, so the file has to be written between reset and init. The
  // fixture's init already ran on this folder, so the import depends on the file being there and
  // not on a first start.
  StorageService::reset(folder.path());
  // The stream is a temporary: it is flushed and closed at the end of this statement, before init
  // looks for the file.
  std::ofstream(folder / "preferences.json")
      << R"({"theme_mode": "dark", "manual_offline_mode": true, "tavrin_pharmacy_vertical_coach_progress_index_v1": 2,
            "offline.ids.acme.-9": "120"})";
  loop.await(StorageService::init());
  EXPECT_EQ(StorageService::getString("theme_mode"), "dark");
  EXPECT_EQ(StorageService::getBool("manual_offline_mode"), true);
  EXPECT_EQ(StorageService::getInt("tavrin_pharmacy_vertical_coach_progress_index_v1"), 2);
  EXPECT_EQ(StorageService::getString("offline.ids.acme.-9"), "120");
  EXPECT_FALSE(std::filesystem::exists(folder / "preferences.json"));
  EXPECT_TRUE(std::filesystem::exists(folder / "preferences.json.imported"));

  // Changed after the import, so that a second import would show by bringing "dark" back.
  loop.await(StorageService::saveString("theme_mode", "light"));
  StorageService::reset(folder.path());
  loop.await(StorageService::init());
  EXPECT_EQ(StorageService::getString("theme_mode"), "light");  // the moved file is not read again
  EXPECT_EQ(StorageService::getBool("manual_offline_mode"), true);
}

TEST_F(StorageTest, WithoutAUsableFolderPreferencesLiveInMemoryForTheRun) {
  // A file where the folder should be: the preferences file can be neither read nor written.
  const auto blocked = folder / "blocked";
  std::ofstream(blocked) << "not a folder";
  StorageService::reset(blocked / "inside");
  loop.await(StorageService::init());
  loop.await(StorageService::saveString("theme_mode", "dark"));
  EXPECT_EQ(StorageService::getString("theme_mode"), "dark");
  // An ordinary save is content with memory, but a durable one promises the disk and has to throw
  // when it cannot keep that.
  EXPECT_THROW(loop.await(StorageService::saveStringDurably("offline.outbox.acme", "[]")), std::runtime_error);

  StorageService::reset(blocked / "inside");
  loop.await(StorageService::init());
  EXPECT_FALSE(StorageService::getString("theme_mode"));
}

TEST_F(StorageTest, ADamagedPreferencesFileIsKeptAsideAndTheStoreWorks) {
  StorageService::reset(folder.path());
  // Init must complete in spite of this file and rename it to a name other than the one an
  // imported file gets. The restart below then shows that the database still keeps values.
  std::ofstream(folder / "preferences.json") << "{ not json";
  loop.await(StorageService::init());
  EXPECT_TRUE(std::filesystem::exists(folder / "preferences.json.broken"));
  loop.await(StorageService::saveString("theme_mode", "light"));
  StorageService::reset(folder.path());
  loop.await(StorageService::init());
  EXPECT_EQ(StorageService::getString("theme_mode"), "light");
}

TEST_F(StorageTest, ClearingRunsEveryStepWhateverTheKeyringDoes) {
  keyring.entries = {{"auth_token", "t"}, {"refresh_token", "r"}, {"user_data", "{}"}, {"user_tenants", "[]"},
                     {"current_tenant", "{}"}, {"tenant_schema", "acme"}, {"tenant_data", "x"}};
  // Removes the three entries of the selected business (current_tenant, tenant_schema,
  // tenant_data) and leaves the tokens, the user and the list of businesses, so the user stays
  // signed in and can choose another.
  loop.await(StorageService::clearCurrentTenantSelection());
  EXPECT_EQ(keyring.entries, (std::map<std::string, std::string>{
                                 {"auth_token", "t"}, {"refresh_token", "r"}, {"user_data", "{}"}, {"user_tenants", "[]"}}));

  loop.await(StorageService::saveString("theme_mode", "dark"));
  // Every deletion in the keyring now throws, yet clearAll has to reach the preferences and
  // complete. The restart that follows shows that the file was emptied too, not just memory.
  keyring.failing = true;
  loop.await(StorageService::clearAll());
  EXPECT_FALSE(StorageService::getString("theme_mode"));
  StorageService::reset(folder.path());
  loop.await(StorageService::init());
  EXPECT_FALSE(StorageService::getString("theme_mode"));
}

// Every queued write asks which business is in use: it is read from the keyring once and then kept, and a
// sign-in, a switch of business and a sign-out are each seen by the next read, never the business before.
TEST_F(StorageTest, TheBusinessInUseIsReadOnceAndEveryChangeOfItIsSeenAtOnce) {
  keyring.entries = {{"auth_token", "t"}, {"tenant_schema", "acme"}};
  auto& store = OfflineStoreService::instance();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(loop.await(store.tenantSchema()), "acme");
  // The log starts in the fixture's constructor, so this also shows that init did not read the
  // schema.
  EXPECT_EQ(keyring.count("read tenant_schema"), 1);

  loop.await(StorageService::saveCurrentTenantSchema("beta"));  // a switch
  EXPECT_EQ(loop.await(store.tenantSchema()), "beta");
  EXPECT_EQ(keyring.entries["tenant_schema"], "beta");

  // With no business selected the schema is "public", never an empty value or the one just left.
  loop.await(StorageService::clearCurrentTenantSelection());  // the business left
  EXPECT_EQ(loop.await(store.tenantSchema()), "public");
  loop.await(StorageService::saveCurrentTenantSchema("gamma"));
  EXPECT_EQ(loop.await(store.tenantSchema()), "gamma");

  loop.await(StorageService::clearAll());  // a sign-out
  EXPECT_EQ(loop.await(store.tenantSchema()), "public");
  EXPECT_FALSE(keyring.entries.contains("tenant_schema"));
  loop.await(StorageService::saveCurrentTenantSchema("acme"));  // the next sign-in
  EXPECT_EQ(loop.await(store.tenantSchema()), "acme");
  // The first read of "acme", one after clearCurrentTenantSelection and one after clearAll make 3.
  // The saves of "beta", "gamma" and "acme" add none, because a save replaces the kept value
  // itself.
  EXPECT_EQ(keyring.count("read tenant_schema"), 3);  // once more after each removal, not after a write

  // A new run reads what the keyring holds.
  keyring.entries["tenant_schema"] = "delta";
  // The map was changed behind the service's back; the reset drops the kept "acme", so that the
  // next call reads the keyring again.
  StorageService::reset(folder.path());
  EXPECT_EQ(loop.await(store.tenantSchema()), "delta");
}

}  // namespace
