#pragma once
// The Z report of a session at "/pos/session/z-report" (the current session without a "sessionId"): its
// figures from the server's report with the session's own where the report lacks them, its orders by
// product, hour and tax rate, and the A4
// document printed through the system print dialog or saved through the save dialog.

#include <cstdint>
#include <optional>

#include "async/task.hpp"
#include "data/models/pos_session/pos_session.hpp"
#include "data/services/printing/z_report.hpp"
#include "ui/consumer_view.hpp"

struct ZReportScreenProps {
  std::optional<std::int64_t> sessionId;
};

class ZReportScreen final : public ui::ConsumerStatefulViewOf<ZReportScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // Builds the document and prints it (`print`) or saves it; one at a time.
  async::Task<void> _handlePdfAction(zreport::ChannelBreakdown channels, bool print, nlohmann::ordered_json report,
                                     POSSession session, zreport::OrderBreakdowns breakdowns = {});
  bool exporting() const { return _exporting; }

 private:
  ui::Node reportBody(ui::BuildContext& context, const POSSession& session);
  bool _exporting = false;
};
