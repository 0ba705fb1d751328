// Cart drafts: real files in a temporary application-support folder, written on the store's worker.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "async/manual_loop.hpp"
#include "data/services/cart_draft_store.hpp"
#include "database/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

class CartDraftStoreTest : public ::testing::Test {
 protected:
  CartDraftStoreTest() { CartDraftStore::reset(folder.path()); }
  ~CartDraftStoreTest() override { CartDraftStore::reset(folder.path()); }

  CartDraftStore& store() { return CartDraftStore::instance(); }
  std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path drafts() const { return folder / CartDraftStore::kFolder; }

  async::ManualLoop loop;
  TempFolder folder;
};

TEST_F(CartDraftStoreTest, EachKeyHasItsFileNamedBySafeCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"cart_12_5", "cart_12_5.json"}, {"a/b c", "a_b_c.json"}, {"../x-Y.9", "___x-Y_9.json"}};
  for (const auto& [key, name] : cases) {
    SCOPED_TRACE(key);
    loop.await(store().write(key, std::string("{}")));
    EXPECT_TRUE(fs::is_regular_file(drafts() / name));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(drafts()), fs::directory_iterator()), 3);
}

TEST_F(CartDraftStoreTest, WritesOfAKeyReachTheDiskInCallOrderAndReadsWaitForThem) {
  auto first = store().write("cart_12_5", std::string("one"));
  auto second = store().write("cart_12_5", std::string("two"));
  auto third = store().write("cart_12_5", std::string("three"));
  auto read = store().read("cart_12_5");  // asked right after the writes, before any has finished
  EXPECT_EQ(loop.await(read), "three");
  loop.await(first);
  loop.await(second);
  loop.await(third);
  EXPECT_EQ(fileText(drafts() / "cart_12_5.json"), "three");
  EXPECT_FALSE(fs::exists(drafts() / "cart_12_5.json.tmp"));

  // None deletes the draft; deleting what is not there succeeds.
  loop.await(store().write("cart_12_5", std::nullopt));
  EXPECT_FALSE(fs::exists(drafts() / "cart_12_5.json"));
  loop.await(store().write("cart_12_5", std::nullopt));
  EXPECT_FALSE(loop.await(store().read("cart_12_5")));
  EXPECT_FALSE(loop.await(store().read("never_written")));
}

TEST_F(CartDraftStoreTest, ADraftSurvivesARestart) {
  const std::string draft = R"({"version":1,"checkout_key":"k-1","cart":{"items":[{"product":3,"quantity":2}]}})";
  loop.await(store().write("cart_12_5", draft));
  CartDraftStore::reset(folder.path());  // the program ends; a new run opens the same folder
  EXPECT_EQ(loop.await(store().read("cart_12_5")), draft);
}

TEST_F(CartDraftStoreTest, AFailedWriteReachesItsCallerKeepsThePreviousDraftAndTheNextWriteRuns) {
  loop.await(store().write("cart_1_1", std::string("kept")));
  fs::create_directories(drafts() / "cart_1_1.json.tmp");  // the temporary file cannot be made
  auto failing = store().write("cart_1_1", std::string("lost"));
  auto next = store().write("cart_1_1", std::string("after"));
  EXPECT_THROW(loop.await(failing), std::runtime_error);
  EXPECT_EQ(fileText(drafts() / "cart_1_1.json"), "kept");
  EXPECT_THROW(loop.await(next), std::runtime_error);  // still blocked: it ran, after the failed one
  fs::remove_all(drafts() / "cart_1_1.json.tmp");
  loop.await(store().write("cart_1_1", std::string("after")));
  EXPECT_EQ(loop.await(store().read("cart_1_1")), "after");

  // A folder that cannot be made: reads give none, writes fail.
  std::ofstream(folder / "blocked") << "not a folder";
  CartDraftStore::reset(folder / "blocked");
  EXPECT_FALSE(loop.await(store().read("cart_1_1")));
  EXPECT_THROW(loop.await(store().write("cart_1_1", std::string("x"))), std::exception);
}

}  // namespace
