// The till's receipt: the header from the store, branding and business; the design's switches with the
// fiscal rules; and a print that does not go through, reported with a reprint action.

#include "screens/pos/terminal_receipts.hpp"

#include <gtest/gtest.h>

#include "printing/receipt_fixtures.hpp"
#include "testing/tester.hpp"
#include "ui/overlay.hpp"

namespace {

namespace find = ui::testing::find;
using namespace terminal_receipts;

// Makes a store with only id and name set; tests fill in the other fields they need.
StoreLocation store(std::int64_t id, std::string name) {
  StoreLocation value;
  value.id = id;
  value.name = std::move(name);
  return value;
}

// Looks up the register's store by id first, then by branch name, then by store name. Names match
// without regard to case or surrounding blanks.
TEST(TerminalReceiptsTest, TheRegistersStoreAndItsAddress) {
  std::vector<StoreLocation> stores{store(1, "Area 3"), store(2, "  City Centre ")};
  Register reg;
  reg.branch = 9;
  reg.branchName = "city centre";
  // No store has id 9, so the branch name decides. The result is a pointer into the vector, which
  // must therefore stay alive and unchanged while the pointer is used.
  EXPECT_EQ(storeForRegister(&reg, &stores), &stores[1]);
  // The branch name still says "city centre", but the matching id wins.
  reg.branch = 1;
  EXPECT_EQ(storeForRegister(&reg, &stores), &stores[0]);
  reg.branch.reset();
  reg.branchName = "";
  reg.storeName = " AREA 3";
  EXPECT_EQ(storeForRegister(&reg, &stores), &stores[0]);
  reg.storeName = "";
  EXPECT_EQ(storeForRegister(&reg, &stores), nullptr);
  EXPECT_EQ(storeForRegister(nullptr, &stores), nullptr);

  StoreLocation shop = store(3, "Shop");
  // An empty full address makes storeAddress() join the single parts; the blank second line is
  // skipped and leaves no stray comma. Once a full address is set, it is used alone, trimmed.
  shop.fullAddress = "";
  shop.addressLine1 = "Plot 12";
  shop.addressLine2 = "  ";
  shop.city = "Lilongwe";
  EXPECT_EQ(storeAddress(&shop), "Plot 12, Lilongwe");
  shop.fullAddress = " Plot 12, Area 3 ";
  EXPECT_EQ(storeAddress(&shop), "Plot 12, Area 3");
  EXPECT_EQ(storeAddress(nullptr), std::nullopt);

  // Missing and blank entries are passed over, and the first real text comes back trimmed.
  EXPECT_EQ(firstText({std::nullopt, std::string(" "), std::string(" b "), std::string("c")}), "b");
  User user;
  user.email = "cashier@shop.test";
  EXPECT_EQ(cashierReceiptName(user), "cashier@shop.test");
  user.name = " Lina ";
  EXPECT_EQ(cashierReceiptName(user), "Lina");
}

// Fills each source with values that compete, so the expectations show which one wins and where
// the next steps in.
TEST(TerminalReceiptsTest, TheHeaderComesFromStoreBrandingAndBusiness) {
  ReceiptSources sources;
  Tenant business;
  business.name = "lakeside";
  business.businessName = "Lakeside Grocers Ltd";
  business.address = "PO Box 1";
  business.phone = "+265 1";
  // Blank on purpose: the receipt's tax id must then come from taxId.
  business.vatNumber = "  ";
  business.taxId = "TIN-77";
  business.vatRegistered = true;
  business.logo = "media/logo.png";
  sources.business = business;
  TenantBranding branding;
  branding.tagline = "Fresh every day";
  sources.branding = branding;
  StoreLocation shop = store(4, "Area 3 branch");
  // The store's receipt name goes before both business names, and its city replaces the business
  // address. It has no phone, so the business's number is used.
  shop.receiptName = "Lakeside Area 3";
  shop.receiptFooter = "See you soon";
  shop.city = "Lilongwe";
  sources.stores = std::vector<StoreLocation>{shop};
  Register reg;
  reg.branch = 4;
  sources.saleRegister = reg;
  sources.design = ReceiptDesign{nlohmann::ordered_json::parse(R"({"show_tax_breakdown": false, "paper": "thermal58",
                                                                   "copies": 2})"), true};
  User user;
  user.name = "Lina";
  sources.user = user;

  Receipt receipt = buildReceiptFromOrder(testprinting::saleOrder(), sources);
  EXPECT_EQ(receipt.businessName, "Lakeside Area 3");
  EXPECT_EQ(receipt.businessTagline, "Fresh every day");
  EXPECT_EQ(receipt.businessAddress, "Lilongwe");
  EXPECT_EQ(receipt.businessPhone, "+265 1");
  EXPECT_EQ(receipt.branchName, "Area 3 branch");
  EXPECT_EQ(receipt.logoUrl, "media/logo.png");
  EXPECT_EQ(receipt.taxId, "TIN-77");
  EXPECT_TRUE(receipt.isVatRegistered);
  EXPECT_EQ(receipt.footerNote, "See you soon");
  EXPECT_EQ(receipt.cashierName, "Lina");
  EXPECT_EQ(receipt.copies, 2);
  EXPECT_FALSE(receipt.showTaxBreakdown);
  EXPECT_FALSE(receipt.mraEisEnabled);

  // A register linked to the fiscal system: always the tax analysis.
  reg.mraEisEnabled = true;
  // sources holds its own copy of the register, so the changed flag has to be assigned again. The
  // design still says show_tax_breakdown false, which shows that the fiscal rule overrides it.
  sources.saleRegister = reg;
  receipt = buildReceiptFromOrder(testprinting::fiscalOrder(), sources);
  EXPECT_TRUE(receipt.mraEisEnabled);
  EXPECT_TRUE(receipt.showTaxBreakdown);

  // Without a business name anywhere.
  receipt = buildReceiptFromOrder(testprinting::saleOrder(), ReceiptSources{});
  EXPECT_EQ(receipt.businessName, "BUSINESS");
  EXPECT_EQ(receipt.footerNote, "Thank you for shopping with us!");
}

// A page with a snack bar host and a button that queues a sale's receipt.
class Till final : public ui::StatefulView {
 public:
  // The receipt is queued with the page's lifetime and context; the host around the button gives
  // the failure notice a place to appear.
  ui::Node build(ui::BuildContext&) override {
    return ui::SnackBarHost{.child = ui::Button{.label = "Complete sale", .onPressed = [this] {
      queueReceiptPrint(PrintContext{lifetime(), &context()}, testprinting::saleReceipt());
    }}};
  }
};

// Cancels the first print, then lets the reprint succeed. The saved order is not in question: only
// the receipt is reported as missing.
TEST(TerminalReceiptsTest, AReceiptThatDidNotPrintCanBePrintedAgain) {
  PrintService::reset();
  int dialogs = 0;
  bool print = false;
  auto& service = PrintService::instance();
  service.setPdfBuilder([](const Receipt&, PaperSize, const PrintService::LogoImage&) { return std::string("%PDF"); });
  service.setDialogPrinter([&](std::string pdf, std::string name, docs::PageFormat format) -> async::Task<bool> {
    (void)pdf, (void)name, (void)format;
    ++dialogs;
    // Reads print at the moment of the call, so the reprint gets the new answer from the same
    // hook.
    co_return print;
  });
  ui::testing::Tester tester({1280, 720});
  // Saved before the sale, because queueReceiptPrint() is given no printer and the stored one has
  // to lead to the dialog.
  tester.loop().await(service.saveConfig(PrinterConfig::systemPdf(PaperSize::mm80)));
  tester.pumpView(ui::view<Till>());
  tester.tap(find::text("Complete sale"));
  // A short step rather than a settle, since the notice and its Reprint action must still be on
  // screen for the check and the tap below.
  tester.pump(std::chrono::milliseconds(50));
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(tester.exists(find::text("Order saved. Receipt not printed: Print cancelled.")));

  print = true;
  tester.tap(find::text("Reprint"));
  tester.pumpAndSettle();
  // The second call proves that the action started a new print instead of merely closing the
  // notice.
  EXPECT_EQ(dialogs, 2);
  EXPECT_FALSE(tester.exists(find::textContaining("Receipt not printed")));
  PrintService::reset();
}

}  // namespace
