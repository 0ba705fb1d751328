#pragma once
// The console's read-only record page: any console row (a platform user, an activity entry, a merchant
// account, a collection, a payout) shown whole from the object the list already holds, without a read
// of its own.
//
//   async::spawn(openPlatformRecord(context, PlatformRecordKind::payout, row), "payout record");

#include <string>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "ui/ui.hpp"

enum class PlatformRecordKind { user, audit, merchantAccount, collection, payout };

// What the page shows of a record: the lines already in display order, without the empty ones, with the
// "Reference" line first when the reference differs from the title.
struct PlatformRecordView {
  std::string kindLabel;
  std::string title;  // may be empty: the page then shows the kind label
  std::string reference;
  std::vector<std::pair<std::string, std::string>> lines;

  const std::string& heading() const { return title.empty() ? kindLabel : title; }
};

PlatformRecordView platformRecordView(PlatformRecordKind kind, const nlohmann::json& record);

// Pushes the record page over the calling screen; completes when it is closed.
async::Task<void> openPlatformRecord(ui::BuildContext& context, PlatformRecordKind kind, nlohmann::json record);

struct PlatformRecordScreenProps {
  PlatformRecordKind kind = PlatformRecordKind::user;
  nlohmann::json record = nlohmann::json::object();
};

class PlatformRecordScreen final : public ui::StatefulViewOf<PlatformRecordScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
