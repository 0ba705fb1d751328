#pragma once
// A dining table's ordering link as a QR code: the dialog with copy and print, and the printed sheet of
// QR codes for many tables, six to an A4 page. The link is the server's `order_url`, encoded exactly as it
// came; tables without one are left out.
//
//   spawnFor(*this, showTableQr(context(), table));
//   spawnFor(*this, printTableQrCodes(ui::windowSnackBars(context()), tables));

#include <vector>

#include "async/task.hpp"
#include "data/models/restaurant/restaurant_floor.hpp"
#include "docs/pdf_document.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "ui/ui.hpp"

// The tables with a link, in their order, six to a page.
std::vector<std::vector<DiningTable>> tableQrPages(const std::vector<DiningTable>& tables);
// "Table QR codes": one page per group of `tableQrPages`, its cells from the top left, two to a row.
docs::PdfDocument tableQrSheet(const std::vector<DiningTable>& tables);

// The QR dialog of one table; returns when it closes.
async::Task<void> showTableQr(ui::BuildContext& context, DiningTable table);
// The sheet through the print dialog, or "No tables with an ordering link yet." when no table has a link.
// Messages go to the window of the page that asked (a dialog has no message area of its own).
async::Task<void> printTableQrCodes(ui::SnackBarMessenger snacks, std::vector<DiningTable> tables);
