// The till's fiscal sale path on the real services (a local database file, the sync queue, the keyring
// holding a register's offline signing set-up) with a scripted server: the receipt signed on the device
// while offline, a saved receipt reused on a retry and refused for a changed cart, the relief-supply
// totals, and the sales that go to the server before anything is written on the device.

#include <gtest/gtest.h>

#include "data/models/fiscal/eis_offline_receipt.hpp"
#include "data/repositories/order_repository.hpp"
#include "core/utils/date_time.hpp"
#include "data/services/api_service.hpp"
#include "providers/cart_provider.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"
#include "selling_fixture.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

PaymentSelection paid(const char* method, double tendered, json metadata = json::object()) {
  PaymentSelection selection;
  selection.methodType = method;
  selection.methodName = method;
  selection.amountTendered = tendered;
  selection.fiscalMetadata = std::move(metadata);
  return selection;
}

class TerminalFiscalSaleTest : public ServicesTest {
 protected:
  TerminalFiscalSaleTest() {
    signIn("acme");
    loop.await(api().loadTenantSchema());
    startSellingServices(loop, till.container);
    till.session = openSession();  // on register 3
    TerminalSellingHost host = till.host();
    host.windowWidth = [] { return 1280.0; };
    host.findRegisterById = [this](std::int64_t id) -> std::optional<Register> {
      Register value;
      value.id = id;
      value.mraEisEnabled = fiscalRegister;
      return value;
    };
    selling = std::make_unique<TerminalSelling>(std::move(host));
    // The server records what it is sent: the order's total and one line per line sent.
    http->on(Method::post, "/api/orders/orders/").handle([](const net::Request& request) {
      const json body = json::parse(request.body.data());
      json items = json::array();
      for (std::size_t i = 0; i < body["items"].size(); ++i) items.push_back({{"id", i + 1}, {"product_name", "Water"}, {"quantity", 1}});
      const json order{{"id", 950}, {"order_number", "ORD-950"}, {"status", "completed"}, {"total", body["total"]},
                       {"items", items}, {"created_at", "2026-03-14T10:00:00Z"}};
      net::FakeAnswer answer;
      answer.status = 201;
      answer.headers.set("Content-Type", "application/json");
      answer.body = order.dump();
      return answer;
    });
  }
  ~TerminalFiscalSaleTest() override {
    // The background refresh after each sale runs to its end.
    loop.advance(TerminalSelling::kPostSaleDelay);
    loop.runUntilIdle();
    selling.reset();
    endSyncing(loop, 6);
  }

  CartNotifier& cart() { return till.container.read(cartProvider.notifier()); }
  const CartState& cartState() { return till.container.read(cartProvider); }

  // Register 3's signing set-up on this device, its next receipt the serial `next`.
  void storeSigning(std::int64_t next = 1) {
    EisOfflineService::Setup setup{.clockOffsetMs = 0, .taxpayerId = 12345, .terminalPosition = 1,
                                   .secretKey = "k3y-of-3", .validationBaseUrl = "https://verify.example/r",
                                   .nextSerial = next, .maxTransactionAgeHours = "72"};
    keyring.entries[EisOfflineService::storageKey("acme", 3)] = setup.toJson().dump();
  }
  json storedSigning() { return json::parse(keyring.entries.at(EisOfflineService::storageKey("acme", 3))); }

  // One line of a product priced `price` with tax included at `rate` per cent.
  std::string addLine(double price, double rate = 0) {
    Product product = Product::fromJson({{"id", 1}, {"name", "Water"}, {"sku", "W1"}, {"selling_price", price},
                                         {"stock_quantity", 50}, {"track_inventory", true}, {"is_active", true},
                                         {"is_taxable", rate > 0}, {"tax_rate", rate}});
    cart().addItem(CartItem::fromProduct(product));
    return cartState().items.back().id;
  }

  std::vector<net::FakeTransport::SentRequest> orderRequests() const {
    auto sent = http->requestsTo("/api/orders/orders/");
    std::erase_if(sent, [](const auto& request) { return request.request.method != Method::post; });
    return sent;
  }
  std::size_t orderPosts() const { return orderRequests().size(); }
  json lastPosted() const { return json::parse(orderRequests().back().body); }
  json queuedSale() {
    const auto queued = loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
    return queued.size() == 1 ? queued[0]["data"] : json();
  }

  bool fiscalRegister = true;
  FakeTill till;
  std::unique_ptr<TerminalSelling> selling;
};

TEST_F(TerminalFiscalSaleTest, OfflineTheDeviceSignsTheReceiptItSends) {
  storeSigning(41);
  addLine(10);
  serverGone();
  loop.await(selling->completeOrder(paid("cash", 10)));
  EXPECT_TRUE(cartState().items.empty()) << (till.snacks.empty() ? "" : till.snacks.back().first);
  const json sale = queuedSale();
  ASSERT_TRUE(sale.is_object());
  const json& meta = sale["fiscal_metadata"];
  EXPECT_EQ(meta["issued_offline"], true);
  ASSERT_TRUE(meta.contains("device_offline_receipt")) << meta.dump();
  const EisOfflineReceipt receipt = EisOfflineReceipt::fromJson(meta["device_offline_receipt"]);
  EXPECT_FALSE(receipt.invoiceNumber.empty());
  EXPECT_FALSE(receipt.offlineSignature.empty());
  EXPECT_EQ(receipt.numItems, 1);
  EXPECT_EQ(std::stod(receipt.invoiceTotal), 10.0);
  EXPECT_EQ(storedSigning()["next_serial"], 42);  // the serial advanced with the receipt
  EXPECT_EQ(orderPosts(), 0u);
}

TEST_F(TerminalFiscalSaleTest, ASavedReceiptIsReusedForItsCartAndRefusedForAChangedOne) {
  storeSigning(7);
  const std::string line = addLine(10);
  serverGone();
  EisOfflineReceipt saved{.invoiceNumber = "12345-1-7", .offlineSignature = "sig", .validationUrl = "https://verify.example/r?7",
                          .invoiceDatetime = currentTimestamp(), .numItems = 1, .invoiceTotal = "10.00", .vatAmount = "0.00"};
  loop.await(cart().saveCheckoutReceipt(json(saved.toJson())));

  // Another quantity than the one signed: refused, the cart and its receipt kept, nothing written.
  cart().updateQuantity(line, 2);
  loop.await(selling->completeOrder(paid("cash", 20)));
  ASSERT_FALSE(till.snacks.empty());
  EXPECT_EQ(till.snacks.back(),
            std::make_pair(std::string("Could not complete checkout: The recovered receipt belongs to the original cart. "
                                       "Restore the original items and total before retrying."),
                           true));
  EXPECT_EQ(cartState().items.size(), 1u);
  EXPECT_TRUE(cart().checkoutReceipt());
  EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());

  // The signed cart again: the saved receipt goes with the sale and nothing is signed anew.
  cart().updateQuantity(line, 1);
  loop.await(selling->completeOrder(paid("cash", 10)));
  const json sale = queuedSale();
  ASSERT_TRUE(sale.is_object()) << (till.snacks.empty() ? "" : till.snacks.back().first);
  EXPECT_EQ(sale["fiscal_metadata"]["device_offline_receipt"]["invoice_number"], "12345-1-7");
  EXPECT_EQ(storedSigning()["next_serial"], 7);
}

TEST_F(TerminalFiscalSaleTest, FiscalReliefCreditAndHeldSalesGoToTheServerFirst) {
  struct Case {
    const char* what;
    bool fiscal;
    PaymentSelection payment;
    std::function<void()> prepare;
    double total, tax;
  } cases[] = {
      {"fiscal", true, paid("cash", 115), {}, 115, 15},
      {"relief supply: the tax comes off", true, paid("cash", 100, {{"is_relief_supply", true}}), {}, 100, 0},
      {"credit", false, paid("credit", 0), [this] { cart().setCustomer("5", "Bo Phiri"); }, 115, 15},
      {"resumed held cart", false, paid("cash", 115), [this] { cart().setHeldOrderId(5); }, 115, 15},
  };
  for (const Case& c : cases) {
    fiscalRegister = c.fiscal;
    const std::size_t before = orderPosts();
    addLine(115, 15);
    if (c.prepare) c.prepare();
    loop.await(selling->completeOrder(c.payment));
    // Sent while the sale was made, before any sync pass, and nothing left waiting on the device.
    ASSERT_EQ(orderPosts(), before + 1) << c.what << (till.snacks.empty() ? "" : ": " + till.snacks.back().first);
    const json body = lastPosted();
    EXPECT_EQ(body["total"].get<double>(), c.total) << c.what;
    EXPECT_EQ(body["tax"].get<double>(), c.tax) << c.what;
    const auto waiting = loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
    std::string said;
    for (const auto& [text, error] : till.snacks) said += text + (error ? " (error); " : "; ");
    EXPECT_TRUE(waiting.empty()) << c.what << (waiting.empty() ? "" : ": " + waiting[0].dump()) << said;
    EXPECT_TRUE(cartState().items.empty()) << c.what;
    cart().clearCart();
  }
}

}  // namespace
