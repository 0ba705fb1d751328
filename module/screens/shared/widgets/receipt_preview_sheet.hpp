#pragma once
// The receipt preview: the receipt's PDF with print, share and save actions, shown by the print service
// when the printer in force is the on-screen preview. A dialog on windows 720 wide or more, a bottom
// sheet on narrower ones.

#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/services/printing/print_service.hpp"
#include "ui/images.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

struct ReceiptPreviewSheetProps {
  Receipt receipt;
  std::shared_ptr<const std::string> pdf;
  bool asDialog = false;  // only decides the rounded corners
  std::optional<std::string> notice = std::nullopt;  // shown as a success message once the sheet is up
};

class ReceiptPreviewSheet final : public ui::StatefulViewOf<ReceiptPreviewSheetProps> {
 public:
  static constexpr double kDialogFromWidth = 720;
  static constexpr double kWideActionBarFrom = 420;

  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  ui::Node actionBar(ui::BuildContext& context, double width);
  void print();
  void share();
  void download();
  // Runs an action; its failure (while the sheet is shown) becomes an error snack bar "<prefix><reason>".
  void run(async::Task<std::optional<std::string>> action, std::string failurePrefix);
};

// Opens the sheet with the receipt and its PDF and completes when it is closed.
async::Task<void> showReceiptPreview(PrintContext context, Receipt receipt, std::string pdf);
