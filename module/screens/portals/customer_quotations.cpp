/*
 * Turns the loosely typed quotation records of the server into cards and sends the customer's
 * answer back under a retry key. The view functions read a record into plain structs without
 * touching the interface, and the tile draws from those structs on each build. A press on Accept
 * or Reject opens the quick form dialog, whose submit runs the function made by keyedAnswer: it
 * takes a key from the shared DecisionKeys, sends through the repository, settles the key, and
 * then returns the answer or throws. Once the dialog hands back an answer, the quotation list is
 * invalidated so that it is read again.
 */
#include "screens/portals/customer_quotations.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/share_links.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/services/native/url_launcher.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/portals/customer_portal_screen.hpp"
#include "screens/portals/portal_page_kit.hpp"
#include "screens/shared/quick_create_dialog.hpp"
#include "ui/consumer_view.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace customer_portal {

using namespace portal_kit;
using json = nlohmann::json;

// 2.0 gives "2", while 2.5 is formatted as "2.50" and then passed through inTypedForm. Infinity
// equals its own floor, so the isfinite test is what keeps it out of the whole number branch; NaN
// fails the comparison itself.
std::string quantityText(double quantity) {
  if (quantity == std::floor(quantity) && std::isfinite(quantity)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", quantity);
    return text;
  }
  return inTypedForm(fmt::format("{:.2f}", quantity));
}

namespace {

// "Accepted on 2024-03-07." from the answer's time stamp; without one "Accepted.".
std::string answeredLine(const json& quotation, const char* word, const char* stampKey) {
  // Copied into a std::string first, as two character pointers cannot be joined with +. The stamp
  // is tested as text but handed to dateText as the raw JSON value, which is what that function
  // takes.
  std::string line = word;
  if (!mapStr(quotation, stampKey).empty()) line += " on " + dateText(jsonMember(quotation, stampKey));
  return line + ".";
}

// Appends nothing when the key's text is empty, so a banner never shows a bare "Reason: ". Lines
// appear in the order of the calls.
void addLabelled(std::vector<std::string>& lines, const json& quotation, const char* key, const char* label) {
  const std::string text = mapStr(quotation, key);
  if (!text.empty()) lines.push_back(label + text);
}

// Only a JSON true counts; 1 or "true" leaves the quotation an ordinary one. The type is checked
// first because get<bool> throws on any other JSON type.
bool isProductOffer(const json& quotation) {
  const json& flag = jsonMember(quotation, "is_product_offer");
  return flag.is_boolean() && flag.get<bool>();
}

}  // namespace

// A rejected quotation with the reason "Too dear" and neither stamp nor reference gives two lines,
// "Rejected." and "Reason: Too dear". A status not named here, such as "draft" or "sent", falls
// through to none, and the tile then shows its own text in place of the banner.
std::optional<InfoBanner> quotationOutcome(const json& quotation, const std::string& status) {
  if (status == "accepted") {
    std::vector<std::string> lines{answeredLine(quotation, "Accepted", "accepted_at")};
    addLabelled(lines, quotation, "response_reference", "Reference: ");
    return InfoBanner{"check_circle", kGreen, std::move(lines)};
  }
  if (status == "rejected") {
    std::vector<std::string> lines{answeredLine(quotation, "Rejected", "rejected_at")};
    addLabelled(lines, quotation, "rejection_reason", "Reason: ");
    addLabelled(lines, quotation, "response_reference", "Reference: ");
    return InfoBanner{"cancel", kRed, std::move(lines)};
  }
  if (status == "converted") return InfoBanner{"check_circle", kGreen, {"This quotation has already been converted to an order."}};
  if (status == "expired") return InfoBanner{"schedule", kAmber, {"This quotation has expired."}};
  if (status == "cancelled") return InfoBanner{"block", kSlate, {"This quotation was cancelled."}};
  return std::nullopt;
}

// The answer depends on three things: the offer flag, the exact status "sent" and a readable id.
// An ordinary sent quotation with id 12 becomes acceptOrReject; the same one without an id stays
// at none, since there would be nothing to send the answer to. An offer in any other status is
// treated like an ordinary quotation, with its lines and total.
QuotationTileView quotationTileView(const json& quotation) {
  QuotationTileView view;
  view.title = mapStr(quotation, "quotation_number", "Quotation");
  view.subtitle = jsonMember(quotation, "valid_until").is_null() ? std::string("No expiry set")
                                                                 : "Valid until " + mapStr(quotation, "valid_until");
  view.status = mapStr(quotation, "status", "draft");
  view.id = mapInt(quotation, "id");
  const bool offer = isProductOffer(quotation);
  const bool sent = view.status == "sent";
  // Returns before the total is read, so the card of an offer still waiting for its products shows
  // no price. The link is stored only after it passed as a web address, so offerLink stays empty
  // for offerUnavailable.
  if (offer && sent) {
    view.showsLines = false;
    const std::string link = mapStr(quotation, "share_url");
    view.answer = isWebPageAddress(link) ? QuotationAnswer::chooseProducts : QuotationAnswer::offerUnavailable;
    if (view.answer == QuotationAnswer::chooseProducts) view.offerLink = link;
    return view;
  }
  view.total = numValue(jsonMember(quotation, "total"));
  if (!offer && sent && view.id) view.answer = QuotationAnswer::acceptOrReject;
  return view;
}

// The server's own line total wins whenever it is present, even when it differs from the product
// or is zero. With a null total_price, 2.5 at 80 gives 200.
QuotationLineView quotationLineView(const json& line) {
  const double quantity = numValue(jsonMember(line, "quantity"));
  const double unitPrice = numValue(jsonMember(line, "unit_price"));
  const json& lineTotal = jsonMember(line, "total_price");
  return QuotationLineView{.name = mapStr(line, "product_name", "Item"),
                           .detail = quantityText(quantity) + " × " + PriceFormatter::format(unitPrice),
                           .total = lineTotal.is_null() ? quantity * unitPrice : numValue(lineTotal)};
}

namespace {

const char* const kReferenceHint = "optional note, e.g. a purchase order number";

// Used by both dialogs. The key must stay the same as the one sendAccept, sendReject and
// keyedAnswer look up, otherwise what the customer typed is dropped without an error.
QuickCreateField referenceField() {
  return QuickCreateField{.key = "response_reference", .label = "Reference (optional)", .hint = kReferenceHint};
}

// An untouched or emptied field becomes none rather than an empty string, so the repository can
// tell "not given" from a text. Blanks are not trimmed here: a single space counts as given.
std::optional<std::string> givenText(const QuickCreateValues& values, const char* key) {
  const json& value = jsonMember(values, key);
  if (!value.is_string() || value.get<std::string>().empty()) return std::nullopt;
  return value.get<std::string>();
}

// The dialog's answer calls; the key stays the same for every submit of one dialog.
async::Task<std::optional<json>> sendAccept(std::shared_ptr<CustomerRepository> repository, std::int64_t id, std::string key,
                                            QuickCreateValues values) {
  // The parameters are taken by value, so the coroutine's own frame holds them, and the shared
  // pointer keeps the repository alive while the request is pending.
  json answer = co_await repository->acceptCurrentCustomerQuotation(id, givenText(values, "response_reference"), key);
  // Wrapped explicitly so the optional is filled even when the server's body is JSON null. The
  // tile takes an empty optional as a dialog closed without an answer.
  co_return std::optional<json>(std::move(answer));
}

// Works as sendAccept does, with the reason passed ahead of the reference. Both are optional
// texts, so swapping them would still compile.
async::Task<std::optional<json>> sendReject(std::shared_ptr<CustomerRepository> repository, std::int64_t id, std::string key,
                                            QuickCreateValues values) {
  json answer = co_await repository->rejectCurrentCustomerQuotation(id, givenText(values, "reason"),
                                                                    givenText(values, "response_reference"), key);
  co_return std::optional<json>(std::move(answer));
}

using AnswerSend = std::function<async::Task<std::optional<json>>(std::string key, QuickCreateValues values)>;

// The customer's answers to quotations, each with its key until the server answered it; one set per business.
const state::Provider<std::shared_ptr<DecisionKeys>> quotationAnswerKeysProvider{
    [](state::Ref& ref) {
      // The watch ties the keys to the tenant epoch: when it changes, a new DecisionKeys is built
      // and keys held for the former business are not reused.
      ref.watch(tenantEpochProvider);
      // Shared ownership lets an open dialog keep settling its keys after the provider has built a
      // new set. The key maker ignores the decision text it is given, so a key is fresh and not
      // derived from what was entered.
      return std::make_shared<DecisionKeys>([](const std::string&) { return WriteKey::fresh("customer"); });
    },
    {.name = "quotationAnswerKeys"}};

// An answer to a quotation under the key `keys` hold for it (the answer, the quotation and what was
// entered): pressed again after a lost answer it is a retry of the first press. An answer whose outcome is
// not known runs `readBack`, so the list shows what the server holds, and fails with the text that says it
// may have been recorded; the dialog shows it.
std::function<async::Task<std::optional<json>>(QuickCreateValues)> keyedAnswer(std::shared_ptr<DecisionKeys> keys,
                                                                                std::string answer, std::int64_t id,
                                                                                AnswerSend send,
                                                                                std::function<void()> readBack) {
  // The captures live in this closure and not in the coroutine frame, so whoever holds the
  // returned function must keep it until the task it started has finished.
  return [keys, answer, id, send, readBack](QuickCreateValues values) -> async::Task<std::optional<json>> {
    // Accepting quotation 12 with the reference "PO-7" gives "accept:12::PO-7", the empty part
    // being the reason. Changing the reference before pressing again makes another decision and so
    // asks for another key. This must be built before the values are moved into send below.
    const std::string decision = answer + ":" + std::to_string(id) + ":" + givenText(values, "reason").value_or("") + ":" +
                                 givenText(values, "response_reference").value_or("");
    const std::string key = keys->attempt(decision);
    // The exception is kept instead of being passed on at once, so that success and failure both
    // reach settle below.
    std::exception_ptr failure;
    std::optional<json> answered;
    try {
      answered = co_await send(key, std::move(values));
    } catch (...) {
      failure = std::current_exception();
    }
    // A send that returned without throwing counts as recorded; for a failure, writeOutcomeOf
    // decides from the exception.
    const WriteOutcome outcome = failure ? writeOutcomeOf(failure) : WriteOutcome::recorded;
    // Must come before the throws below. Leaving earlier would skip telling the keys how the
    // attempt ended, and the next press depends on that.
    keys->settle(decision, outcome);
    // The original exception is replaced here, because its text would read as a plain failure
    // although the server may have stored the answer.
    if (outcome == WriteOutcome::unknown) {
      readBack();
      throw std::runtime_error(kMayHaveBeenRecorded);
    }
    // Refused as the quotation moved on meanwhile: it is read again, to offer only what the server allows.
    if (refusedAsConflict(failure)) readBack();
    // What is left here is a failure with a known outcome, passed on unchanged so that the caller
    // sees the repository's own error. The test is needed because rethrowing a null exception
    // pointer is undefined.
    if (failure) std::rethrow_exception(failure);
    co_return answered;
  };
}

// The label is worded for display, while all decisions in the tile compare the raw status text. An
// empty status is shown as a draft.
ui::Node statusPill(ui::BuildContext& context, const std::string& status) {
  return ui::Box{.padding = ui::EdgeInsets::symmetric(10, 4),
                 .color = muted(context).withOpacity(0.14),
                 .radius = ui::BorderRadius::all(999),
                 .child = ui::Text{.text = wordLabel(status.empty() ? std::string("draft") : status),
                                   .style = {.size = 12, .weight = 700, .color = muted(context)},
                                   .maxLines = 1}};
}

// The lines sit in an Expanded so that a long rejection reason takes the width left beside the
// icon. The key is the same as that of the text shown when there is no banner.
ui::Node infoBannerRow(const InfoBanner& banner) {
  ui::Nodes lines;
  for (const auto& line : banner.lines) lines.push_back(ui::Text{.text = line});
  return ui::Box{.key = "quotation-outcome",
                 .padding = ui::EdgeInsets::all(12),
                 .color = banner.color.withOpacity(0.1),
                 .radius = ui::BorderRadius::all(12),
                 .child = ui::Row{.gap = 10,
                                  .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                  .children = {ui::Icon{.name = banner.icon, .size = 20, .color = banner.color},
                                               ui::Expanded{.child = ui::Column{.gap = 4,
                                                                                .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                                .mainAxisSize = ui::MainAxisSize::min,
                                                                                .children = std::move(lines)}}}}};
}

ui::Node lineRow(ui::BuildContext& context, const json& line) {
  const QuotationLineView view = quotationLineView(line);
  return ui::Box{.padding = ui::EdgeInsets::symmetric(0, 6),
                 .child = ui::Row{.gap = 12,
                                  .children = {ui::Expanded{.child = ui::Text{.text = view.name, .maxLines = 2}},
                                               ui::Text{.text = view.detail, .style = {.size = 12, .color = muted(context)}},
                                               ui::Text{.text = PriceFormatter::format(view.total), .align = ui::TextAlign::end}}}};
}

// The whole quotation is held by value, so equality compares the complete record: a change in any
// of its members makes the props unequal.
struct QuotationTileProps {
  json quotation;
  bool customerMode = false;
  bool operator==(const QuotationTileProps&) const = default;
};

// Keeps no fields of its own: what it shows is worked out from the props on each build, so a
// reloaded list needs no further syncing here. The answer coroutines may outlast the tile, which
// is why they check its lifetime before using it again.
class QuotationTile final : public ui::ConsumerStatefulViewOf<QuotationTileProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    const json& quotation = props().quotation;
    const QuotationTileView view = quotationTileView(quotation);
    ui::Nodes trailing{statusPill(context, view.status)};
    if (view.total) {
      trailing.push_back(ui::Text{.text = PriceFormatter::format(*view.total), .style = {.weight = 800}, .maxLines = 1});
    }
    ui::Nodes content;
    if (view.answer == QuotationAnswer::chooseProducts) {
      // Copied because the view is a local of build and is gone by the time the button is pressed.
      const std::string link = view.offerLink;
      content.push_back(ui::Button{.label = "Choose products", .icon = "shopping_basket", .onPressed = [this, link] { openOffer(link); }});
    } else if (view.answer == QuotationAnswer::offerUnavailable) {
      content.push_back(ui::Text{.text = "The product selection link is unavailable.", .style = {.color = muted(context)}});
    }
    // False only for a sent product offer, whose card holds the button or the notice instead.
    // Otherwise an empty list still gets a text, so the panel never opens on nothing.
    if (view.showsLines) {
      const auto lines = rowsFrom(jsonMember(quotation, "items_data"));
      for (const auto& line : lines) content.push_back(lineRow(context, line));
      if (lines.empty()) content.push_back(ui::Text{.text = "No line items on this quotation.", .style = {.color = muted(context)}});
    }
    // In preview mode the buttons are withheld even though the quotation could be answered, so a
    // staff user cannot answer on the customer's behalf from this card.
    if (view.answer == QuotationAnswer::acceptOrReject && props().customerMode) {
      // Reading the id without a test is correct only because quotationTileView chooses
      // acceptOrReject just when an id is present. Keep the two in step. The handlers take the
      // number by value.
      const std::int64_t id = *view.id;
      content.push_back(ui::Wrap{.spacing = 8,
                                 .runSpacing = 8,
                                 .children = {ui::Button{.label = "Accept", .icon = "check_circle",
                                                         .onPressed = [this, id] { ui::spawnFor(*this, accept(id)); }},
                                              ui::Button{.label = "Reject", .icon = "cancel", .variant = ui::ButtonVariant::outlined,
                                                         .onPressed = [this, id] { ui::spawnFor(*this, reject(id)); }}}});
    } else if (view.answer == QuotationAnswer::none || view.answer == QuotationAnswer::acceptOrReject) {
      // Reached for quotations with nothing to answer and, in preview mode, for those waiting on
      // the customer. The two product offer cases skip it, having placed their own content above.
      if (auto banner = quotationOutcome(quotation, view.status)) {
        content.push_back(infoBannerRow(*banner));
      } else {
        content.push_back(ui::Text{.key = "quotation-outcome", .text = "This quotation is still being prepared.",
                                   .style = {.color = muted(context)}});
      }
    }
    ui::Node pill = ui::Column{.gap = 4,
                               .crossAxisAlignment = ui::CrossAxisAlignment::end,
                               .mainAxisSize = ui::MainAxisSize::min,
                               .children = std::move(trailing)};
    return ui::ExpansionPanel{.title = view.title,
                              .subtitle = view.subtitle,
                              .trailing = std::move(pill),
                              .card = true,
                              .child = ui::Box{.padding = ui::EdgeInsets::all(12),
                                               .child = ui::Column{.gap = 10,
                                                                   .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                   .mainAxisSize = ui::MainAxisSize::min,
                                                                   .children = std::move(content)}}};
  }

 private:
  // Only a failed launch is reported. Opening the offer does not reload the list, as nothing has
  // been answered at this point.
  void openOffer(const std::string& link) {
    ui::spawnFor(*this, UrlLauncher::launch(link), [this](bool opened) {
      if (!opened) AppSnackBar::showError(context(), "Could not open the offer.");
    });
  }

  async::Task<void> accept(std::int64_t id) {
    auto repository = read(customer_provider::customerRepositoryProvider);
    // Captures the repository and the id but not the tile, so a request under way does not depend
    // on the card still being shown.
    AnswerSend send = [repository, id](std::string key, QuickCreateValues values) {
      return sendAccept(repository, id, std::move(key), std::move(values));
    };
    // The keys are read from the provider rather than made here, so closing the dialog and
    // accepting again with the same entries reaches the same DecisionKeys.
    std::function<async::Task<std::optional<json>>(QuickCreateValues)> onAnswer =
        keyedAnswer(read(quotationAnswerKeysProvider), "accept", id, std::move(send), readBack());
    std::vector<QuickCreateField> fields{referenceField()};
    co_await answer(std::move(fields), "check_circle", std::move(onAnswer), "Accept quotation",
                    "Accept", "Quotation accepted");
  }

  async::Task<void> reject(std::int64_t id) {
    auto repository = read(customer_provider::customerRepositoryProvider);
    AnswerSend send = [repository, id](std::string key, QuickCreateValues values) {
      return sendReject(repository, id, std::move(key), std::move(values));
    };
    // The word "reject" becomes part of the decision text, which keeps a rejection's key apart
    // from that of an acceptance of the same quotation.
    std::function<async::Task<std::optional<json>>(QuickCreateValues)> onAnswer =
        keyedAnswer(read(quotationAnswerKeysProvider), "reject", id, std::move(send), readBack());
    // The reason is marked required in the form, whereas the reference may stay empty. On the
    // sending side an empty reason would simply go out as none.
    std::vector<QuickCreateField> fields{
        QuickCreateField{.key = "reason", .label = "Reason", .required = true,
                         .hint = "Let us know why you are rejecting this quote", .maxLines = 3},
        referenceField()};
    co_await answer(std::move(fields), "cancel", std::move(onAnswer), "Reject quotation", "Reject", "Quotation rejected");
  }

  // Reads the quotations again, while the tile is still shown.
  std::function<void()> readBack() {
    // The lifetime token is tested when the function runs, not when it is made: the answer may
    // come back after the tile is gone, and container() must not be reached through a dead this.
    return [this, alive = lifetime()] {
      if (alive) container().invalidate(customer_provider::currentCustomerQuotationsProvider);
    };
  }

  // Opens the answer dialog; once it closed with the server's answer the list loads again.
  async::Task<void> answer(std::vector<QuickCreateField> fields, std::string icon,
                           std::function<async::Task<std::optional<json>>(QuickCreateValues)> onAnswer, std::string title,
                           std::string submitLabel, std::string done) {
    // Taken before the wait, since asking the tile for it afterwards would already use an object
    // that may no longer exist.
    const auto alive = lifetime();
    auto answered = co_await showQuickCreateOptionDialog<json>(context(), std::move(fields), std::move(icon), std::move(onAnswer),
                                                               std::move(title), std::move(submitLabel));
    // Stops without a message when the tile is gone or the dialog gave no answer. The lifetime has
    // to be checked before context() and container() are used below.
    if (!alive || !answered) co_return;
    AppSnackBar::showTinted(context(), done, kGreen);
    container().invalidate(customer_provider::currentCustomerQuotationsProvider);
  }
};

}  // namespace

// The mode changes the sentence under the heading and is passed on to the tiles, where it decides
// whether the answer buttons appear. Loading and error states are left to block; the function
// given to it deals with a list that has arrived.
ui::Node customerQuotationsPage(ui::BuildContext& context, const state::AsyncValue<std::vector<json>>& quotations,
                                bool customerMode) {
  return portalSection(
      "Quotations",
      customerMode ? "Quotes we have sent you. Accept or reject the ones awaiting your response." : "Quotes sent to this customer.",
      {},
      block(quotations, 260,
            [&](const std::vector<json>& list) -> ui::Node {
              if (list.empty()) return emptyText(context, "No quotations sent to you yet.");
              ui::Nodes tiles;
              for (std::size_t i = 0; i < list.size(); ++i) {
                // The key follows the position in the list, not the quotation's id, which may be
                // absent. After a reload another quotation can land under the same key, yet a
                // dialog already open still answers the one it was opened for, because its handler
                // carries that id.
                tiles.push_back(ui::view<QuotationTile>(QuotationTileProps{list[i], customerMode},
                                                        "customer-quotation-" + std::to_string(i)));
              }
              return ui::Column{.gap = 10,
                                .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                .mainAxisSize = ui::MainAxisSize::min,
                                .children = std::move(tiles)};
            }),
      "customer-portal-quotations");
}

}  // namespace customer_portal
