// The receipt preview as the print service opens it, on the headless tester: dialog or sheet by the
// window's width, the action bar by its own width, and the actions' outcomes in snack bars.

#include "screens/shared/widgets/receipt_preview_sheet.hpp"

#include <gtest/gtest.h>

#include "printing/receipt_fixtures.hpp"
#include "testing/tester.hpp"
#include "ui/overlay.hpp"

namespace {

namespace find = ui::testing::find;

std::optional<PrintResult> lastResult;
std::optional<std::string> openerNotice;  // the notice the page hands to the print

// A page with a snack bar host and a button that prints a receipt with the preview printer.
class Opener final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::SnackBarHost{.child = ui::Button{.label = "Print", .onPressed = [this] {
      auto print = [](PrintContext where) -> async::Task<void> {
        lastResult = co_await PrintService::instance().printReceipt(where, testprinting::saleReceipt());
      };
      async::spawn(print(PrintContext{lifetime(), &context(), openerNotice}));
    }}};
  }
};

class ReceiptPreviewSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrintService::reset();
    lastResult.reset();
    openerNotice.reset();
    auto& service = PrintService::instance();
    service.setPdfBuilder([](const Receipt&, PaperSize paper, const PrintService::LogoImage&) {
      return "%PDF-" + std::to_string(paperSizeMillimetres(paper));
    });
    service.setDialogPrinter([this](std::string pdf, std::string name, docs::PageFormat format) -> async::Task<bool> {
      (void)format;
      printed.push_back(name + ":" + pdf);
      co_return true;
    });
    service.setFileSaver([this](std::string pdf, std::string name, std::string title) -> async::Task<std::optional<std::string>> {
      saved.push_back(name + ":" + pdf + ":" + title);
      if (cancelSave) co_return std::nullopt;
      co_return std::string("/tmp/") + name;
    });
    service.setSharer([this](std::string pdf, std::string name, std::string title) -> async::Task<std::optional<std::string>> {
      (void)pdf;
      (void)title;
      if (failShare) throw std::runtime_error("no share target");
      shared.push_back(name);
      co_return name;
    });
  }
  void TearDown() override { PrintService::reset(); }

  void open(ui::testing::Tester& tester) {
    tester.pumpView(ui::view<Opener>());
    tester.tap(find::text("Print"));
    tester.pumpAndSettle();
    ASSERT_TRUE(tester.exists(find::text("Receipt Preview")));
  }

  std::vector<std::string> printed, saved, shared;
  bool cancelSave = false;
  bool failShare = false;
};

TEST_F(ReceiptPreviewSheetTest, WideWindowsGetTheDialogAndTheWideActionBar) {
  ui::testing::Tester tester({1280, 720});
  open(tester);
  EXPECT_TRUE(tester.exists(find::text("Download PDF")));
  EXPECT_TRUE(tester.exists(find::text("Share PDF")));
  EXPECT_FALSE(tester.exists(find::text("Print receipt")));
  EXPECT_LE(tester.rectOf(find::key("receipt-preview-sheet")).width, 560);
  EXPECT_EQ(tester.count(find::tooltip("Generated PDF (7 bytes)")), 2u);

  // Print sends the shown bytes to the dialog; the sheet stays.
  tester.tap(find::key("receipt-print"));
  tester.pumpAndSettle();
  EXPECT_EQ(printed, std::vector<std::string>{"receipt_RCP-1001.pdf:%PDF-80"});

  cancelSave = true;
  tester.tap(find::key("receipt-download"));
  tester.pump(std::chrono::milliseconds(100));
  EXPECT_TRUE(tester.exists(find::text("Save cancelled.")));
  cancelSave = false;
  tester.pumpAndSettle();
  tester.tap(find::key("receipt-download"));
  tester.pump(std::chrono::milliseconds(100));
  EXPECT_TRUE(tester.exists(find::text("Receipt saved. Open it from the folder you selected.")));
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1], "receipt_RCP-1001.pdf:%PDF-80:Save receipt PDF");
  tester.pumpAndSettle();

  failShare = true;
  tester.tap(find::key("receipt-share"));
  tester.pump(std::chrono::milliseconds(100));
  EXPECT_TRUE(tester.exists(find::text("Could not share receipt: no share target")));
  tester.pumpAndSettle();

  // Closing the sheet ends the print as a success.
  tester.tap(find::key("receipt-preview-close"));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::text("Receipt Preview")));
  ASSERT_TRUE(lastResult.has_value());
  EXPECT_TRUE(lastResult->success);
}

TEST_F(ReceiptPreviewSheetTest, NarrowWindowsGetTheSheetAndTheStackedActionBar) {
  ui::testing::Tester tester({400, 800});
  open(tester);
  EXPECT_TRUE(tester.exists(find::text("Print receipt")));
  EXPECT_TRUE(tester.exists(find::text("Download")));
  EXPECT_TRUE(tester.exists(find::text("Share")));
  EXPECT_NEAR(tester.rectOf(find::key("receipt-preview-sheet")).height, 800 * 0.9, 1);
  tester.tap(find::key("receipt-share"));
  tester.pumpAndSettle();
  EXPECT_EQ(shared, std::vector<std::string>{"receipt_RCP-1001.pdf"});
}

// The page's notice lies under the preview: the preview shows it again, inside itself, on both forms.
TEST_F(ReceiptPreviewSheetTest, TheNoticeOfTheSaleShowsInsideThePreview) {
  for (const double width : {1280.0, 400.0}) {
    openerNotice = "Order #SO-1001 completed";
    ui::testing::Tester tester({width, 720});
    tester.pumpView(ui::view<Opener>());
    tester.tap(find::text("Print"));
    for (int i = 0; i < 10; ++i) tester.pump(std::chrono::milliseconds(50));  // well within the notice's time
    ASSERT_TRUE(tester.exists(find::text("Order #SO-1001 completed"))) << width;
    const ui::Rect sheet = tester.rectOf(find::key("receipt-preview-sheet"));
    const ui::Rect notice = tester.rectOf(find::text("Order #SO-1001 completed"));
    EXPECT_TRUE(sheet.contains({notice.x, notice.y}) && sheet.contains({notice.right() - 1, notice.bottom() - 1})) << width;
  }
}

TEST_F(ReceiptPreviewSheetTest, TheWidthsAtTheEdges) {
  for (const auto& [width, dialog] : {std::pair{719.0, false}, std::pair{720.0, true}}) {
    ui::testing::Tester tester({width, 800});
    open(tester);
    // A dialog keeps 24 from the window's edges; a bottom sheet spans the window.
    EXPECT_EQ(tester.rectOf(find::key("receipt-preview-sheet")).width < width - 40, dialog) << width;
  }
}

}  // namespace
