// The fixed-asset dialogs on the headless tester against the loopback server, which keeps its assets and
// honours the idempotency key: an asset added once although the answer of its create was lost, then given
// a cost and sold with its gain shown beforehand; a booked asset's edit without cost or date; a category
// created on the spot with its code.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "data/services/api_service.hpp"
#include "screens/expenses/asset_actions.hpp"
#include "screens/expenses/asset_form.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// A page with a button for each dialog; `asset` is what the last three open with.
struct OpenerLog {
  // Must be set before "Cost" or "Sell" is pressed, as both dereference it; "Edit" passes the
  // optional on as it is.
  std::optional<Asset> asset;
  // One entry for each dialog that finished, in that order. Still empty means that the dialog has
  // not answered yet.
  std::vector<bool> results;
};

// Holds only a pointer to the log, which belongs to the fixture, so the screen has to end before
// the fixture's members do.
class Opener final : public ui::StatefulViewOf<OpenerLog*> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    OpenerLog* log = props();
    // Captures the pointer by value, so the callback does not depend on the local variable when a
    // dialog finishes long after this build.
    const auto keep = [log](bool done) { log->results.push_back(done); };
    return Column{.children = {
                      Button{.label = "New", .onPressed = [this, keep] { spawnFor(*this, showAssetFormDialog(*this, std::nullopt), keep); }},
                      Button{.label = "Edit", .onPressed = [this, log, keep] { spawnFor(*this, showAssetFormDialog(*this, log->asset), keep); }},
                      Button{.label = "Cost", .onPressed = [this, log, keep] { spawnFor(*this, openAddCost(*this, *log->asset), keep); }},
                      Button{.label = "Sell", .onPressed = [this, log, keep] { spawnFor(*this, openDisposal(*this, *log->asset), keep); }},
                  }};
  }
};

// Keeps the server's state beside the screen under test. The handlers run on the server's threads
// while the test reads on its own, so the categories, the assets and the keys are touched only
// under `mutex_`; the switches are atomic and are read without it.
class AssetDialogsTest : public LoopbackScreenTest {
 protected:
  // The handlers, the transport and the base address are all in place before the router starts,
  // since the screen may send requests as soon as it is shown.
  AssetDialogsTest() : LoopbackScreenTest({}) {
    server.get("/api/assets/categories/active/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200, categories_);
    });
    server.post("/api/assets/categories/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      json created = json::parse(req.body);
      // A fixed id, enough for one new category in a test. It is added to the list, so the next
      // read of the categories returns it.
      created["id"] = 5;
      categories_.push_back(created);
      answer(res, 201, created);
    });
    // One asset per idempotency key: a create sent again under its key gets the first answer.
    server.post("/api/assets/assets/", [this](const httplib::Request& req, httplib::Response& res) {
      while (holdCreates_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard lock(mutex_);
      const std::string key = req.get_header_value("X-Idempotency-Key");
      // A known key gets the stored asset again and nothing is added. A request without a key is
      // never treated as a repeat.
      if (const auto done = byKey_.find(key); !key.empty() && done != byKey_.end()) return answer(res, 201, assets_[done->second]);
      json asset = json::parse(req.body);
      // Ids count up from 1, so the first asset created in a test is the one at
      // /api/assets/assets/1/.
      const int id = static_cast<int>(assets_.size()) + 1;
      asset["id"] = id;
      asset["asset_number"] = "FA-" + std::to_string(id);
      asset["category_name"] = "Vehicles";
      // Nothing is depreciated here: the book value starts as the cost and follows it when a cost
      // is added.
      asset["current_book_value"] = asset["purchase_cost"];
      asset["ledger_booked"] = true;
      asset["costs"] = json::array();
      assets_[id] = asset;
      // Recorded under the same lock as the asset, so a repeat cannot find the key without its
      // asset.
      byKey_[key] = id;
      answer(res, 201, asset);
    });
    server.get("/api/assets/assets/", [this](const httplib::Request&, httplib::Response& res) {
      // Refuses the list only. Creates are still accepted, which lets a test have an asset
      // recorded that the app cannot see.
      if (registerDown_.load()) return answer(res, 503, json{{"detail", "Service unavailable"}});
      std::lock_guard lock(mutex_);
      json list = json::array();
      for (const auto& [id, asset] : assets_) list.push_back(asset);
      answer(res, 200, list);
    });
    server.get(R"(/api/assets/assets/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      // Refuses only the reading of a single asset; adding a cost and disposing have handlers of
      // their own and go on working.
      if (recordDown_.load()) return answer(res, 503, json{{"detail", "Service unavailable"}});
      std::lock_guard lock(mutex_);
      answer(res, 200, assets_[std::stoi(req.matches[1])]);
    });
    server.post(R"(/api/assets/assets/(\d+)/add-cost/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      json& asset = assets_[std::stoi(req.matches[1])];
      const json sent = json::parse(req.body);
      // The amount arrives as a string such as "1453330.00" and is turned into a number before it
      // is added.
      const double amount = std::stod(sent["amount"].get<std::string>());
      asset["costs"].push_back({{"id", 1}, {"description", sent["description"]}, {"amount", amount}});
      // A cost raises the asset's own cost: 18,000,000 and 1,453,330 make 19,453,330, which the
      // sale is then reckoned against.
      asset["purchase_cost"] = asset["purchase_cost"].get<double>() + amount;
      asset["current_book_value"] = asset["purchase_cost"];
      answer(res, 200, asset);
    });
    server.post(R"(/api/assets/assets/(\d+)/dispose/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      json& asset = assets_[std::stoi(req.matches[1])];
      const json sent = json::parse(req.body);
      // The disposal stays in the stored asset, so a later read shows it even when the answer to
      // this request never arrived.
      asset["status"] = "disposed";
      asset["disposed_on"] = sent["disposed_on"];
      asset["disposal_proceeds"] = sent["proceeds"];
      answer(res, 200, asset);
    });
    // Sends the body back with an id and leaves the stored assets alone, so it needs no lock. The
    // test looks at what was sent, not at what was kept.
    server.patch(R"(/api/assets/assets/(\d+)/)", [](const httplib::Request& req, httplib::Response& res) {
      json saved = json::parse(req.body);
      saved["id"] = 9;
      answer(res, 200, saved);
    });
    // Sits between the API client and the real transport. A request whose answer it loses has
    // still reached the server, which is the case these tests are about.
    losing_ = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing_);
    ApiEndpoints::setBaseUrl(server.url());
    tester.setWindowSize({1280, 1600});  // the whole form in view
    startRouter({{.path = "/opener", .builder = [this](const router::RouteState&) -> ui::Node {
                    return ui::view<Opener>(&log_);
                  }}},
                "/opener");
  }
  // The screen is ended here and not left to the base class, because the fixture's members, among
  // them the log the page points to, are destroyed right after this body.
  ~AssetDialogsTest() override {
    holdCreates_ = false;  // a held answer goes out before the server stops
    endScreen();
  }

  // Reads and writes share a path, so the requests are told apart by their method. The order of
  // arrival is kept, which the tests use when they compare the first create with the second.
  std::vector<testsupport::RecordedRequest> writesTo(const std::string& path, const std::string& method) {
    std::vector<testsupport::RecordedRequest> writes;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == method) writes.push_back(request);
    }
    return writes;
  }
  // Pumps for a moment after the tap so that its first effects are there; anything that needs an
  // answer is still waited for by the caller.
  void press(const std::string& key) {
    tester.tap(find::key(key).first());
    pumpFor(std::chrono::milliseconds(100));
  }
  void type(const std::string& key, const std::string& text) { tester.enterText(find::key(key).first(), text); }
  // Takes a copy of the asset as the server has it now. The id must exist, since looking up an
  // unknown one in the map would add an empty entry.
  Asset serverAsset(int id) {
    std::lock_guard lock(mutex_);
    return Asset::fromJson(assets_[id]);
  }
  // Fills the open asset dialog with the van: its name, the Vehicles category and its cost.
  void fillTheVan() {
    type("asset-name", "Delivery van");
    tester.tap(find::key("asset-category").first());
    ASSERT_TRUE(waitFor(find::text("Vehicles")));
    tester.tap(find::text("Vehicles").last());
    pumpFor(std::chrono::milliseconds(50));
    type("asset-cost", "18000000");
  }
  // Reads `path` through the API client, as a page would, until it is answered.
  void readOnce(const std::string& path) {
    // Shared with the coroutine, so the flag outlives this function if the wait below gives up
    // first.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // The path and the flag are parameters and not captures: a coroutine copies its parameters
    // into its own frame, whereas captures live in the lambda, which is gone once this function
    // returns.
    auto read = [](std::string sent, std::shared_ptr<std::atomic<bool>> done) -> async::Task<void> {
      co_await ApiService::instance().get(sent);
      *done = true;
    };
    async::spawn(read(path, answered), "read");
    ASSERT_TRUE(pumpUntil([&] { return answered->load(); }));
  }
  std::size_t registerReads() {
    std::size_t reads = 0;
    // Counts the GETs alone, as the creates go to the same path.
    for (const auto& request : server.requestsTo("/api/assets/assets/")) reads += request.method == "GET" ? 1 : 0;
    return reads;
  }
  std::size_t assetCount() {
    std::lock_guard lock(mutex_);
    return assets_.size();
  }

  OpenerLog log_;
  std::shared_ptr<testsupport::LosingTransport> losing_;
  std::mutex mutex_;
  std::atomic<bool> holdCreates_{false};
  std::atomic<bool> registerDown_{false};
  std::atomic<bool> recordDown_{false};
  // The one category at the start. Its id 2 is what the created asset's body must carry.
  json categories_ = json::array({{{"id", 2}, {"name", "Vehicles"}, {"code", "vehicles"}}});
  std::map<int, json> assets_;
  // Maps each idempotency key to the id of the asset created under it.
  std::map<std::string, int> byKey_;
};

// Follows one van through its whole life: refused while empty, created over a lost answer, given a
// cost and sold. Each stage works on what the server kept from the one before, so the figures
// build on each other.
TEST_F(AssetDialogsTest, AnAssetAddedOnceThoughItsAnswerWasLostIsGivenACostAndSoldAtAGain) {
  tester.tap(find::text("New"));
  ASSERT_TRUE(waitFor(find::text("Add Asset")));
  ASSERT_TRUE(waitFor(find::text("Category")));
  press("asset-save");
  // At least two, because the label may be shown by further fields too.
  EXPECT_GE(tester.findAll(find::text("Required")).size(), 2u);  // the name and the category
  EXPECT_TRUE(tester.exists(find::text("Enter a valid amount")));
  // The form is checked before anything is sent.
  EXPECT_TRUE(writesTo("/api/assets/assets/", "POST").empty());

  ASSERT_NO_FATAL_FAILURE(fillTheVan());

  // The create reaches the server and is stored, but the app never sees the answer and cannot know
  // whether it worked.
  losing_->losesNext = 1;
  press("asset-save");
  // Said inside the dialog, above its buttons: the page's snack bars lie under it.
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("asset-dialog-error"))));
  EXPECT_EQ(server.requestsTo("/api/assets/assets/").back().method, "GET");  // the register was read again
  EXPECT_TRUE(tester.exists(find::text("Add Asset")));
  // No result means that the dialog is still open with its content, so it can be saved again.
  EXPECT_TRUE(log_.results.empty());

  // Pressed twice while the answer is held back: one request.
  holdCreates_ = true;
  tester.tap(find::key("asset-save").first());
  // The first create and this one make two. Waiting for the second to arrive ensures that the next
  // press happens while its answer is outstanding.
  ASSERT_TRUE(pumpUntil([&] { return writesTo("/api/assets/assets/", "POST").size() == 2u; }));  // held by the server
  tester.tap(find::key("asset-save").first());
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(writesTo("/api/assets/assets/", "POST").size(), 2u);
  holdCreates_ = false;
  ASSERT_TRUE(pumpUntil([&] { return !log_.results.empty(); }));
  EXPECT_TRUE(log_.results.back());
  // Two creates, one asset: the server knew the second by its key.
  EXPECT_EQ(assetCount(), 1u);
  const auto creates = writesTo("/api/assets/assets/", "POST");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_FALSE(creates[0].header("X-Idempotency-Key").empty());
  // The content did not change between the two, so neither did the key. A new key would have made
  // a second van.
  EXPECT_EQ(creates[0].header("X-Idempotency-Key"), creates[1].header("X-Idempotency-Key"));
  const json body = json::parse(creates[1].body);
  EXPECT_EQ(body["name"], "Delivery van");
  EXPECT_EQ(body["category"], 2);
  EXPECT_EQ(body["purchase_cost"], 18000000.0);
  // No payment method was chosen, and that goes out as an empty text, while a useful life not
  // filled in is left out altogether.
  EXPECT_EQ(body["payment_method"], "");
  EXPECT_FALSE(body.contains("useful_life_years"));

  // A cost typed with thousands commas.
  log_.asset = serverAsset(1);
  tester.tap(find::text("Cost"));
  ASSERT_TRUE(waitFor(find::text("Add a cost to Delivery van")));
  // The van has no further costs yet, so the line that lists them is absent.
  EXPECT_FALSE(tester.exists(find::textContaining("Already added: ")));
  press("asset-cost-add");
  ASSERT_TRUE(waitFor(find::text("Enter what it was and the amount.").inside(find::key("asset-dialog-error"))));
  type("asset-cost-description", " MRA import duty ");
  type("asset-cost-amount", "1,453,330.00");
  press("asset-cost-add");
  ASSERT_TRUE(waitFor(find::text("Added to Delivery van")));
  const auto costs = writesTo("/api/assets/assets/1/add-cost/", "POST");
  ASSERT_EQ(costs.size(), 1u);
  const json cost = json::parse(costs[0].body);
  // The commas are removed and the amount goes out as text with its two decimals; the description
  // has lost its outer spaces.
  EXPECT_EQ(cost["amount"], "1453330.00");
  EXPECT_EQ(cost["description"], "MRA import duty");
  EXPECT_EQ(cost["payment_method"], "bank_transfer");
  EXPECT_FALSE(costs[0].header("X-Idempotency-Key").empty());
  // 18,000,000 from the create and 1,453,330 added now.
  EXPECT_DOUBLE_EQ(serverAsset(1).purchaseCost, 19453330);

  // The sale: the gain shows before it is confirmed.
  log_.asset = serverAsset(1);
  tester.tap(find::text("Sell"));
  ASSERT_TRUE(waitFor(find::text("Sell or write off Delivery van")));
  EXPECT_TRUE(tester.exists(find::text("Book value today: MK 19,453,330.00")));
  // Before an amount is typed the proceeds count as 0, so the loss equals the book value.
  EXPECT_TRUE(tester.exists(find::text("Loss on sale: MK 19,453,330.00")));
  type("asset-disposal-amount", "1,00");  // a comma before fewer than three digits does not read
  press("asset-disposal-confirm");
  ASSERT_TRUE(waitFor(find::text("Enter a valid amount").inside(find::key("asset-dialog-error"))));
  type("asset-disposal-amount", "20000000");
  pumpFor(std::chrono::milliseconds(50));
  // 20,000,000 less 19,453,330. The figure follows the typing, and nothing has been sent to the
  // server at this point.
  EXPECT_TRUE(tester.exists(find::text("Gain on sale: MK 546,670.00")));
  EXPECT_TRUE(writesTo("/api/assets/assets/1/dispose/", "POST").empty());
  press("asset-disposal-confirm");
  ASSERT_TRUE(waitFor(find::text("Delivery van disposed")));
  const auto disposals = writesTo("/api/assets/assets/1/dispose/", "POST");
  ASSERT_EQ(disposals.size(), 1u);
  const json disposal = json::parse(disposals[0].body);
  EXPECT_EQ(disposal["proceeds"], 20000000.0);
  EXPECT_EQ(disposal["payment_method"], "");
  EXPECT_FALSE(disposals[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(serverAsset(1).status, AssetStatus::disposed);
}

// After a lost answer while the register cannot be read, an asset edited in the dialog is held back until
// the register itself was read again: a read of another list (the category picker's) tells nothing of it.
TEST_F(AssetDialogsTest, AnEditedAssetWaitsForTheRegisterReadAgainNotAnotherList) {
  // Set before the dialog opens, so the read that follows the lost answer fails too and the app
  // has no way to learn what became of the create.
  registerDown_ = true;
  tester.tap(find::text("New"));
  ASSERT_TRUE(waitFor(find::text("Add Asset")));
  ASSERT_TRUE(waitFor(find::text("Category")));
  ASSERT_NO_FATAL_FAILURE(fillTheVan());
  losing_->losesNext = 1;
  // Taken before the save, so that the wait below sees a read caused by it and not an earlier one.
  std::size_t reads = registerReads();
  press("asset-save");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("asset-dialog-error"))));
  ASSERT_TRUE(pumpUntil([&] { return registerReads() > reads; }));  // read again, and refused

  type("asset-name", "Delivery truck");
  // Each press of the edited asset is held (the dialog says the last one may have been recorded) or sends.
  const auto pressEdited = [&] {
    press("asset-save");
    ASSERT_TRUE(pumpUntil([&] {
      // Either outcome ends the wait. The count checked after each call then tells which it was,
      // so a create sent too early fails there and not by running out of time.
      return writesTo("/api/assets/assets/", "POST").size() > 1 ||
             tester.exists(find::text("The last one may have been recorded - check the list before saving it again")
                               .inside(find::key("asset-dialog-error")));
    }));
  };
  ASSERT_NO_FATAL_FAILURE(pressEdited());
  // The one create is the first, whose answer was lost.
  EXPECT_EQ(writesTo("/api/assets/assets/", "POST").size(), 1u) << "edited content went out before a read back";
  ASSERT_NO_FATAL_FAILURE(readOnce("/api/assets/categories/active/"));
  ASSERT_NO_FATAL_FAILURE(pressEdited());
  EXPECT_EQ(writesTo("/api/assets/assets/", "POST").size(), 1u) << "a read of the categories let the edited asset go";

  registerDown_ = false;
  // The register is answered again, which releases the edited asset: the person could now have
  // seen whether the first was recorded.
  ASSERT_NO_FATAL_FAILURE(readOnce("/api/assets/assets/?status=all"));
  press("asset-save");
  ASSERT_TRUE(pumpUntil([&] { return !log_.results.empty(); }));
  EXPECT_TRUE(log_.results.back());
  const auto creates = writesTo("/api/assets/assets/", "POST");
  ASSERT_EQ(creates.size(), 2u);
  // Other content needs another key. Under the old one the server would answer with the first van
  // and the truck would not be stored.
  EXPECT_NE(creates[1].header("X-Idempotency-Key"), creates[0].header("X-Idempotency-Key"));
  EXPECT_EQ(json::parse(creates[1].body)["name"], "Delivery truck");
}

// A cost whose answer was lost, while the asset cannot be read again, holds an edited one back until the
// asset itself was read again: a read of another list (the categories) tells nothing of it.
TEST_F(AssetDialogsTest, AnEditedCostWaitsForTheAssetReadAgainNotAnotherList) {
  {
    std::lock_guard lock(mutex_);
    // Put straight into the server's state, so no create and no key come before the cost under
    // test.
    assets_[1] = {{"id", 1}, {"name", "Delivery van"}, {"asset_number", "FA-1"}, {"status", "active"}, {"purchase_cost", 100.0},
                  {"current_book_value", 100.0}, {"costs", json::array()}};
  }
  // What one dialog needs for the shared steps: the button that opens it, its title, how it is
  // filled, the key of its confirm button and the path it writes to.
  struct Case {
    const char* name;
    const char* opener;
    const char* title;
    // Called twice in a run, with 40 and then with 50, so the second body differs from the first
    // in its amount.
    std::function<void(const std::string& amount)> fill;
    const char* confirm;
    std::string writes;
  };
  const std::vector<Case> cases{
      {"a cost", "Cost", "Add a cost to Delivery van",
       [this](const std::string& amount) {
         type("asset-cost-description", "Import duty");
         type("asset-cost-amount", amount);
       },
       "asset-cost-add", "/api/assets/assets/1/add-cost/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only requests for the asset are refused; serverAsset reads the map directly and still works.
    recordDown_ = true;
    log_.asset = serverAsset(1);
    tester.tap(find::text(c.opener));
    ASSERT_TRUE(waitFor(find::text(c.title)));
    c.fill("40");
    losing_->losesNext = 1;
    // The cost itself goes to a longer path, so this counts only requests for the asset.
    const auto recordReads = [&] { return server.requestsTo("/api/assets/assets/1/").size(); };
    const std::size_t before = recordReads();
    press(c.confirm);
    ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("asset-dialog-error"))));
    ASSERT_TRUE(pumpUntil([&] { return recordReads() > before; }));  // read again, and refused

    c.fill("50");
    const auto pressEdited = [&] {
      press(c.confirm);
      ASSERT_TRUE(pumpUntil([&] {
        return writesTo(c.writes, "POST").size() > 1 ||
               tester.exists(find::text("The last one may have been recorded - check the list before saving it again")
                                 .inside(find::key("asset-dialog-error")));
      }));
    };
    // The first cost was stored but not confirmed, so the changed one has to wait: were it sent
    // now, both 40 and 50 could end up on the asset.
    ASSERT_NO_FATAL_FAILURE(pressEdited());
    EXPECT_EQ(writesTo(c.writes, "POST").size(), 1u) << "edited content went out before a read back";
    ASSERT_NO_FATAL_FAILURE(readOnce("/api/assets/categories/active/"));
    ASSERT_NO_FATAL_FAILURE(pressEdited());
    EXPECT_EQ(writesTo(c.writes, "POST").size(), 1u) << "a read of the categories let the edited one go";

    recordDown_ = false;
    // The asset itself is read this time, and that read lets the edited cost go.
    ASSERT_NO_FATAL_FAILURE(readOnce("/api/assets/assets/1/"));
    // The log is shared by all cases, so growth is awaited and not merely a result being there.
    const std::size_t results = log_.results.size();
    press(c.confirm);
    ASSERT_TRUE(pumpUntil([&] { return log_.results.size() > results; })) << shownTexts();
    EXPECT_TRUE(log_.results.back());
    const auto sent = writesTo(c.writes, "POST");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
  }
}

TEST_F(AssetDialogsTest, ADisposalWhoseAnswerWasLostIsFoundDoneOnTheServer) {
  {
    std::lock_guard lock(mutex_);
    assets_[1] = {{"id", 1}, {"name", "Forklift"}, {"purchase_cost", 500}, {"current_book_value", 500}};
  }
  log_.asset = serverAsset(1);
  tester.tap(find::text("Sell"));
  ASSERT_TRUE(waitFor(find::text("Sell or write off Forklift")));
  losing_->losesNext = 1;
  press("asset-disposal-confirm");
  // The lost answer is made good by reading the asset: it is already disposed, so the dialog ends
  // as done, with no warning and no second request.
  ASSERT_TRUE(waitFor(find::text("Forklift disposed")));
  EXPECT_EQ(writesTo("/api/assets/assets/1/dispose/", "POST").size(), 1u);
  EXPECT_EQ(server.requestsTo("/api/assets/assets/1/").size(), 1u);  // read again once
}

TEST_F(AssetDialogsTest, ABookedAssetsEditSendsNoCostOrDate) {
  // A record with values the form does not offer as such: a date that is no date, a cost given as
  // text and the payment method "legacy". Saving it untouched must not alter them.
  log_.asset = Asset::fromJson({{"id", 9}, {"name", "Generator"}, {"category", 2}, {"category_name", "Vehicles"},
                                {"purchase_date", "not a date"}, {"purchase_cost", "2500.00"},
                                {"depreciation_method", "straight_line"}, {"useful_life_years", 4},
                                {"salvage_value", 100}, {"payment_method", "legacy"}, {"status", "disposed"}});
  tester.tap(find::text("Edit"));
  ASSERT_TRUE(waitFor(find::text("Edit Asset")));
  EXPECT_TRUE(tester.exists(find::text("Already in your accounts, so the cost and date are fixed")));
  // A date that cannot be read is shown as it came and not replaced by another day.
  EXPECT_TRUE(tester.exists(find::text("Purchase date: not a date")));
  EXPECT_TRUE(tester.exists(find::text("Disposed")));
  press("asset-save");
  ASSERT_TRUE(pumpUntil([&] { return !log_.results.empty(); }));
  const auto edits = writesTo("/api/assets/assets/9/", "PATCH");
  ASSERT_EQ(edits.size(), 1u);
  const json body = json::parse(edits[0].body);
  // For a booked asset both fields are left out of the body, not sent with their old values.
  EXPECT_FALSE(body.contains("purchase_cost"));
  EXPECT_FALSE(body.contains("purchase_date"));
  EXPECT_EQ(body["status"], "disposed");
  // The method is passed back as it was received, although nobody picked it in the form.
  EXPECT_EQ(body["payment_method"], "legacy");
  EXPECT_EQ(body["useful_life_years"], 4);
  // A change is a decision of its own: it goes under the key of this body sent to this asset.
  EXPECT_FALSE(edits[0].header("X-Idempotency-Key").empty());
}

TEST_F(AssetDialogsTest, ACategoryMadeOnTheSpotGetsItsCodeAndIsChosen) {
  tester.tap(find::text("New"));
  ASSERT_TRUE(waitFor(find::text("Category")));
  tester.tap(find::tooltip("Add asset category").first());
  ASSERT_TRUE(waitFor(find::text("Add Asset Category")));
  tester.enterText(find::hint("e.g. Vehicles, IT Equipment, Furniture"), "  Tools! ");
  tester.tap(find::text("Create"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Add Asset Category")); }));
  const auto creates = writesTo("/api/assets/categories/", "POST");
  ASSERT_EQ(creates.size(), 1u);
  // The outer spaces go first, giving "Tools!". The code is that name in lower case with the "!"
  // turned into a dash. The whole body is compared, so an extra field would fail as well.
  EXPECT_EQ(json::parse(creates[0].body), (json{{"name", "Tools!"}, {"code", "tools-"}}));
  // The list was read again and the new category stands chosen.
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/assets/categories/active/").size() >= 2; }));
  EXPECT_TRUE(waitFor(find::text("Tools!")));
}

}  // namespace
