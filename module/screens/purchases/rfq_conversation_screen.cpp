/*
 * Draws the message thread of one request for quotation and posts new messages to it, from the
 * business's side or the supplier's as `supplierView` says. `build` watches the provider for that
 * side and passes the list to `_thread`, which filters it and draws bubbles and system lines.
 * `_send` goes the other way: it gets a key for the text and addressee, writes through the
 * repository, settles the key, then invalidates the provider so that `build` draws the list read
 * again. `addressed_` ties the parts together, being at once the thread's filter, the composer's
 * hint and the recipient. `sending_` locks the page during a send.
 */
#include "screens/purchases/rfq_conversation_screen.hpp"

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/purchases/rfq_list_views.hpp"
#include "screens/shared/caught_failure.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/full_window_page.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/page_navigation.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/scrollbar.hpp"

namespace {

using namespace ui;

// Marks what every supplier can see: the "Shared with all suppliers" footer and the note over the
// composer use the same colour.
constexpr Color kRfqConversationScreenBlue = Color::rgb(0x2196F3);

}  // namespace

std::vector<RfqMessage> rfqVisibleMessages(const std::vector<RfqMessage>& messages, bool supplierView,
                                           std::optional<std::int64_t> addressed) {
  if (supplierView || !addressed) return messages;
  std::vector<RfqMessage> shown;
  for (const auto& message : messages) {
    // With supplier 7 addressed, a private message of supplier 9 is dropped, while one shared with
    // all stays. System lines get no exemption and pass the same test.
    if (message.supplier == addressed || message.sharedWithAll) shown.push_back(message);
  }
  return shown;
}

std::string rfqComposerHint(bool supplierView, std::optional<std::int64_t> addressed,
                            const std::vector<RequestForQuotationInvite>& invites) {
  if (supplierView) return "Ask the business a question";
  if (!addressed) return "Clarification for every invited supplier";
  for (const auto& invite : invites) {
    if (invite.supplier == *addressed) return "Message to " + invite.displayName();
  }
  // Reached when the addressed supplier is not among the invites, for example when the page was
  // opened with a `supplierId` but an empty invite list.
  return "Message to this supplier";
}

std::string rfqMessageTime(const std::optional<Timestamp>& createdAt) { return createdAt ? rfqStampText(*createdAt) : std::string(); }

std::string rfqBubbleHeader(const RfqMessage& message, bool showAddressee) {
  const bool business = message.sender == "business";
  // Any sender other than "business" is headed by the supplier's name. A business message without
  // an author name still gets a heading, the plain word "Business".
  std::string header = business ? (message.authorName.empty() ? std::string("Business") : message.authorName) : message.supplierName;
  // Only private business messages get the addition. One without an author reads "Business to "
  // and the supplier's name; a shared one reads "Business", as its footer already tells who sees
  // it.
  if (showAddressee && business && !message.sharedWithAll) header += " to " + message.supplierName;
  return header;
}

ui::Node RfqBubble::build(ui::BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  // The footer is built first because its parts vary: the shared mark comes before the time when
  // there is one, and the time text is there in both cases, empty if the message has no time
  // stamp.
  Nodes footer;
  if (message.sharedWithAll) {
    footer.push_back(Icon{.name = "campaign", .size = 12.0, .color = kRfqConversationScreenBlue});
    footer.push_back(Text{.text = "Shared with all suppliers · ", .style = {.size = 10, .color = kRfqConversationScreenBlue}});
  }
  footer.push_back(Text{.text = rfqMessageTime(message.createdAt), .style = {.size = 10, .color = muted}});
  Node bubble = Box{.padding = EdgeInsets::symmetric(12, 8),
                    .maxWidth = 520,
                    .color = mine ? theme.colors.primary.withOpacity(0.12) : theme.colors.surfaceContainerHighest,
                    .radius = BorderRadius::all(12),
                    .child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                    .children = {Text{.text = rfqBubbleHeader(message, showAddressee), .style = {.size = 11, .weight = 700}},
                                                 Text{.text = message.body},
                                                 Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(footer)}}}};
  return Row{.key = key, .mainAxisAlignment = mine ? MainAxisAlignment::end : MainAxisAlignment::start,
             .children = {Flexible{.child = std::move(bubble)}}};
}

ui::Node RfqSystemLine::build(ui::BuildContext& context) const {
  return Center{.key = key,
                .child = Text{.text = message.body + "  ·  " + rfqMessageTime(message.createdAt),
                              .style = {.size = 11, .color = context.theme().colors.onSurfaceVariant, .italic = true},
                              .align = TextAlign::center}};
}

void RfqConversationScreen::initState() {
  // The property only gives the starting choice. From here on `_address` is what changes the
  // addressee.
  addressed_ = props().supplierId;
  key_ = PurchasesRepository::writeKey("rfq_message");
}

// Must invalidate the same provider, with the same `rfqId`, that `build` watches for this side;
// otherwise the page would go on showing the old list.
void RfqConversationScreen::_refresh() {
  if (props().supplierView) {
    invalidate(currentSupplierRfqMessagesProvider(props().rfqId));
  } else {
    invalidate(rfqMessagesProvider(props().rfqId));
  }
}

// Static, with its arguments taken by value: the coroutine owns its copies across the wait and
// touches no member of a screen that may be closed meanwhile.
async::Task<std::optional<bool>> RfqConversationScreen::_arrived(std::shared_ptr<RfqRepository> repository, RfqConversationProps given,
                                                                 nlohmann::json earlier) {
  const std::string own = given.supplierView ? "supplier" : "business";
  const std::string text = earlier.value("text", std::string());
  // A business message to one supplier is in that supplier's thread.
  std::optional<std::int64_t> to;
  // `_send` stores a number under "to" for one supplier and the string "all" otherwise, so only a
  // number yields a supplier to compare.
  if (!given.supplierView && earlier["to"].is_number_integer()) to = earlier["to"].get<std::int64_t>();
  try {
    std::vector<RfqMessage> thread;
    if (given.supplierView) {
      thread = co_await repository->getMyMessages(given.rfqId);
    } else {
      thread = co_await repository->getMessages(given.rfqId);
    }
    for (const RfqMessage& message : thread) {
      // The body is trimmed because `_send` trims the text before it stores and posts it;
      // untrimmed, surrounding blanks could hide a match.
      if (message.sender == own && trimText(message.body) == text && (!to || message.supplier == to)) co_return true;
    }
    co_return false;
  } catch (const async::Cancelled&) {
    // Cancellation is passed on, not taken for a conversation that could not be read.
    throw;
  } catch (const std::exception&) {
  }
  // An empty result means the read failed, which differs from false, where the thread was read and
  // the message was not in it. `_send` treats the two differently.
  co_return std::nullopt;
}

// The redraw changes the thread, the selected chip and the hint together. Text already typed stays
// in the field and would go to the new addressee.
void RfqConversationScreen::_address(std::optional<std::int64_t> supplier) { setState([&] { addressed_ = supplier; }); }

async::Task<void> RfqConversationScreen::_send() {
  // Nothing is awaited between this check and the setting of `sending_`, so a second press finds
  // the flag already up.
  if (sending_) co_return;
  const std::string text = trimText(text_.text());
  if (text.empty()) co_return;
  // Taken before the first wait: after each `co_await` the screen may be gone, and members may be
  // touched only once this has been asked.
  const auto alive = lifetime();
  // A copy, so that the message goes to the request it was written for even if the properties
  // change during a wait.
  const RfqConversationProps given = props();
  const std::optional<std::int64_t> addressed = given.supplierView ? std::nullopt : addressed_;
  // The same message to the same addressee, pressed again after a failure, goes under its first key; another
  // one after a message whose answer was lost waits until the conversation read again shows it.
  const nlohmann::json purpose{{"text", text}, {"to", addressed ? nlohmann::json(*addressed) : nlohmann::json("all")}};
  WriteKey::Attempt attempt = key_.attempt(purpose);
  auto repository = read(rfqRepositoryProvider);
  if (attempt.readBackFirst) {
    // The conversation read again says whether the earlier message arrived; until it can be read, the new one waits.
    setState([&] { sending_ = true; });
    // `key_.content()` is the earlier message's text and addressee, not those of the one now in
    // the field.
    const std::optional<bool> arrived = co_await _arrived(repository, given, key_.content());
    if (!alive.alive()) co_return;
    setState([&] { sending_ = false; });
    _refresh();
    // Tests whether there is an answer at all, not whether it is true. Without one the key is not
    // settled and the typed text stays, so another press starts over from the check.
    if (!arrived) {
      AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
      co_return;
    }
    // The earlier message is settled first, as arrived or not, and only then is a key asked for
    // the new one. `sending_` drops and rises again without a wait in between, so no press gets
    // through here.
    key_.settle(*arrived ? WriteOutcome::recorded : WriteOutcome::notRecorded);
    attempt = key_.attempt(purpose);
  }
  const std::string key = attempt.key;
  setState([&] { sending_ = true; });
  // Capturing by reference holds because the locals live in this coroutine, which waits for the
  // write to end before it goes on.
  auto write = [&]() -> async::Task<void> {
    if (given.supplierView) {
      co_await repository->sendMyMessage(given.rfqId, text, key);
    } else {
      // Without an addressee the call gets true and no supplier; with supplier 7 it gets false and
      // 7. The two arguments come from one value, so they cannot contradict each other.
      co_await repository->sendMessage(given.rfqId, text, !addressed, addressed, key);
    }
  };
  const WriteFailure failure = co_await writeFailureOf(write, true);
  if (!alive.alive()) co_return;
  // Settled on success and on failure alike, before anything is shown, so that the next press
  // starts from the known outcome of this one.
  key_.settle(failure.outcome);
  if (!failure.message) {
    // The field is cleared only on success. After a failure the text remains, and pressing again
    // with the same addressee makes the same `purpose`.
    text_.clear();
    _refresh();
    if (given.supplierView) invalidate(currentSupplierRfqProvider(given.rfqId));
  } else {
    // A message that may have arrived shows in the conversation read again.
    if (failure.outcome == WriteOutcome::unknown) _refresh();
    AppSnackBar::showError(context(), *failure.message);
  }
  setState([&] { sending_ = false; });
}

ui::Node RfqConversationScreen::_supplierPicker(ui::BuildContext&) {
  // "All suppliers" stands for an empty `addressed_`, so exactly this chip is selected when nobody
  // in particular is addressed.
  Nodes chips{Chip{.key = "rfq-chat-all", .label = "All suppliers", .selected = !addressed_,
                   .onPressed = [this] { _address(std::nullopt); }}};
  for (const auto& invite : props().invites) {
    // The id is copied for the press handler, which runs long after the loop's reference has
    // ended.
    const std::int64_t supplier = invite.supplier;
    chips.push_back(Chip{.key = Key("rfq-chat-supplier-" + std::to_string(supplier)), .label = invite.displayName(),
                         .selected = addressed_ == supplier, .onPressed = [this, supplier] { _address(supplier); }});
  }
  return Box{.padding = EdgeInsets::symmetric(12, 8),
             .height = 52.0,
             .child = SidewaysScroll{.child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(chips)}}};
}

ui::Node RfqConversationScreen::_thread(ui::BuildContext& context, const std::vector<RfqMessage>& messages) {
  const bool supplierView = props().supplierView;
  const std::vector<RfqMessage> shown = rfqVisibleMessages(messages, supplierView, addressed_);
  // Tests the filtered list, so the hint also appears for a supplier who has written nothing while
  // others have.
  if (shown.empty()) {
    const char* hint = supplierView
                           ? "No messages yet. Ask the business anything you need to know before you price - pack sizes, brands, delivery, payment."
                           : "No messages yet. Suppliers' questions appear here. Answers you share with all suppliers keep the quotes comparable.";
    return Center{.child = Box{.padding = EdgeInsets::all(24), .maxWidth = 520,
                               .child = Text{.key = "rfq-chat-empty", .text = hint, .style = {.color = context.theme().colors.onSurfaceVariant},
                                             .align = TextAlign::center}}};
  }
  const std::string own = supplierView ? "supplier" : "business";
  // Names are needed only where private messages to several suppliers stand mixed. With one
  // supplier addressed they would repeat the selected chip, and a supplier sees no addressee.
  const bool showAddressee = !supplierView && !addressed_;
  // The builder runs after this method has returned, so it holds its own copies of the list and
  // flags.
  return LazyList{.key = "rfq-chat-thread",
                  .itemCount = static_cast<int>(shown.size()),
                  .itemBuilder = [shown, own, showAddressee](BuildContext&, int index) -> Node {
                    const RfqMessage& message = shown[static_cast<std::size_t>(index)];
                    // Keyed by message id, not by position, so a row stays tied to its message
                    // when the list is read again and grows.
                    const Key key("rfq-message-" + std::to_string(message.id));
                    // System lines are told apart before the sender is compared, so they never
                    // count as the reader's own.
                    Node line = message.isSystem() ? Node(RfqSystemLine{.key = key, .message = message})
                                                   : Node(RfqBubble{.key = key, .message = message, .mine = message.sender == own,
                                                                    .showAddressee = showAddressee});
                    return Box{.padding = EdgeInsets::symmetric(12, 4), .child = std::move(line)};
                  },
                  .padding = EdgeInsets::symmetric(0, 8)};
}

ui::Node RfqConversationScreen::_composerBar(ui::BuildContext& context) {
  const Theme& theme = context.theme();
  const bool supplierView = props().supplierView;
  Nodes column;
  if (!supplierView && !addressed_) {
    column.push_back(Text{.key = "rfq-chat-everyone",
                          .text = "Everyone invited sees this - use it to answer a question for all, so every quote is based on the same information.",
                          .style = {.size = 12, .color = kRfqConversationScreenBlue}});
  }
  // While sending, a spinner stands in the button's place, so there is nothing to press; the check
  // at the top of `_send` covers a press that came earlier.
  Node send = sending_ ? Node(Box{.width = 40.0, .height = 40.0, .alignment = alignment::center,
                                  .child = SizedBox{.width = 18.0, .height = 18.0, .child = CircularProgress{}}})
                       : Node(IconButton{.key = "rfq-chat-send", .icon = "send",
                                         .onPressed = [this] { ui::spawnFor(*this, _send(), "sending a message"); }, .tooltip = "Send",
                                         .color = theme.colors.primary});
  column.push_back(Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::end,
                       .children = {Expanded{.child = TextField{.key = "rfq-chat-field", .controller = &text_,
                                                                .hint = rfqComposerHint(supplierView, addressed_, props().invites),
                                                                .multiline = true, .minLines = 1, .maxLines = 5,
                                                                .action = TextInputAction::newline}},
                                    std::move(send)}});
  return Box{.padding = EdgeInsets::only(12, 8, 12, 12),
             .color = theme.colors.surface,
             .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

ui::Node RfqConversationScreen::build(ui::BuildContext& context) {
  const Theme& theme = context.theme();
  const RfqConversationProps& given = props();
  // Watching is what makes `_refresh` work: an invalidated provider is read again and this view is
  // rebuilt with the result.
  const auto& value = given.supplierView ? watch(currentSupplierRfqMessagesProvider(given.rfqId)) : watch(rfqMessagesProvider(given.rfqId));
  Node thread = value.when([&](const std::vector<RfqMessage>& messages) -> Node { return _thread(context, messages); },
                           [&](std::exception_ptr error, const std::string& message) -> Node {
                             return Center{.child = Box{.padding = EdgeInsets::all(24),
                                                        .child = Text{.key = "rfq-chat-error", .text = loadFailureText("the conversation", error, message),
                                                                      .align = TextAlign::center}}};
                           },
                           []() -> Node { return Center{.child = CircularProgress{}}; });
  Nodes column{AppBar{.title = given.supplierView ? "Questions & messages" : "Supplier messages",
                      .subtitle = given.rfqNumber + " · " + given.title,
                      .leading = IconButton{.key = "rfq-chat-back", .icon = "arrow_back",
                                            .onPressed =
                                                [this] {
                                                  // Opened as a dialog, the page is a popup and has to
                                                  // be closed as one; otherwise it is left through
                                                  // page navigation, with the list of requests as the
                                                  // fallback.
                                                  if (props().overPage) {
                                                    closePopup(this->context());
                                                  } else {
                                                    closePageOr(this->context(), "/purchases/rfqs");
                                                  }
                                                },
                                            .enabled = !sending_, .tooltip = "Back"},
                      .actions = {WorkspaceRefreshButton{.key = "rfq-chat-refresh", .tooltip = "Refresh", .onPressed = [this] { _refresh(); }}}}};
  // Without invites there is nobody to choose, so the addressee stays what `supplierId` made it.
  if (!given.supplierView && !given.invites.empty()) column.push_back(_supplierPicker(context));
  column.push_back(Expanded{.child = std::move(thread)});
  // The composer stands outside the thread's loading and error states, so a message can be written
  // even when the conversation cannot be read.
  column.push_back(_composerBar(context));
  // Held while a message is on its way: what came of it is said in the conversation.
  return heldWhileSaving(sending_, Box{.color = theme.colors.background,
                                       .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}});
}

async::Task<void> openRfqConversation(ui::BuildContext& context, RfqConversationProps props, PageFrame frame) {
  ui::DialogOptions options = fullWindowPage();
  // Set whatever the caller passed, because this function does open the page over another one and
  // the back arrow depends on it.
  props.overPage = true;
  // Its own snack bar host, so that a failed send shows on the conversation.
  ui::OverlayBuilder page = withOpenerScopes(context, [props = std::move(props), frame = std::move(frame)](ui::BuildContext&) -> ui::Node {
    ui::Node conversation = ui::view<RfqConversationScreen>(props);
    return ui::SnackBarHost{.child = frame ? frame(std::move(conversation)) : std::move(conversation)};
  });
  co_await ui::openDialog(context, options, std::move(page));
}
