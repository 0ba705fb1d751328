#pragma once
// The message thread of one request for quotation, for the business and for the supplier portal. The
// business answers one invited supplier privately or every invited supplier at once (a strip of chips
// picks the addressee); the server writes system lines into the thread. The thread is read when the page
// opens, after each message sent and on "Refresh".
//
// A message keeps one key across its retries: a send whose answer was lost and is pressed again is not
// posted twice. A second press while a message is being sent does nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/procurement.hpp"
#include "screens/shared/page_frame.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class RfqRepository;

struct RfqConversationProps {
  std::int64_t rfqId = 0;
  std::string rfqNumber = {};
  std::string title = {};
  // The supplier portal's side.
  bool supplierView = false;
  std::vector<RequestForQuotationInvite> invites = {};
  // The supplier addressed first (business side).
  std::optional<std::int64_t> supplierId = {};
  // Opened over another page: the back arrow closes it.
  bool overPage = false;
};

// The messages shown for an addressee: all of them in the portal or with nobody addressed; otherwise that
// supplier's own and those shared with all.
std::vector<RfqMessage> rfqVisibleMessages(const std::vector<RfqMessage>& messages, bool supplierView,
                                           std::optional<std::int64_t> addressed);
std::string rfqComposerHint(bool supplierView, std::optional<std::int64_t> addressed,
                            const std::vector<RequestForQuotationInvite>& invites);
// "dd MMM, HH:mm" in local time; empty without a time stamp.
std::string rfqMessageTime(const std::optional<Timestamp>& createdAt);
// The bold line over a bubble's text: who wrote it, and to whom a private business message went.
std::string rfqBubbleHeader(const RfqMessage& message, bool showAddressee);

// Opens the conversation on a page of its own over the current one, in `frame` when one is given;
// completes when it is closed.
async::Task<void> openRfqConversation(ui::BuildContext& context, RfqConversationProps props, PageFrame frame = {});

class RfqConversationScreen final : public ui::ConsumerStatefulViewOf<RfqConversationProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _send();
  void _address(std::optional<std::int64_t> supplier);
  void _refresh();

  std::optional<std::int64_t> addressed() const { return addressed_; }
  bool sending() const { return sending_; }
  ui::TextController& field() { return text_; }

 private:
  ui::Node _supplierPicker(ui::BuildContext& context);
  ui::Node _thread(ui::BuildContext& context, const std::vector<RfqMessage>& messages);
  ui::Node _composerBar(ui::BuildContext& context);
  // Whether the conversation read again holds the earlier message of `earlier` (its text and addressee)
  // from this side; none when it cannot be read.
  static async::Task<std::optional<bool>> _arrived(std::shared_ptr<RfqRepository> repository, RfqConversationProps given,
                                                   nlohmann::json earlier);

  ui::TextController text_;
  std::optional<std::int64_t> addressed_;
  bool sending_ = false;
  // The key of the message being sent, tied to its text and addressee.
  WriteKey key_;
};

// One message in the thread; `mine` puts it on the reader's side, at the right.
struct RfqBubble {
  ui::Key key = {};
  RfqMessage message = {};
  bool mine = false;
  bool showAddressee = false;
  ui::Node build(ui::BuildContext& context) const;
};

// A line the server wrote into the thread.
struct RfqSystemLine {
  ui::Key key = {};
  RfqMessage message = {};
  ui::Node build(ui::BuildContext& context) const;
};
