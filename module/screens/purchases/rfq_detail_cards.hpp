#pragma once
// The four cards of a request's page: its information, the requested items, the invited suppliers with
// their progress and a menu of actions each, and the quotes received with the decisions on them. The
// cards only draw what they are given and call back; the page runs the actions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/models/purchases/procurement.hpp"
#include "ui/ui.hpp"

ui::Color rfqInviteStatusColor(const std::string& status);

// The supplier's quote among those loaded: the first whose supplier is the invite's.
const SupplierQuotation* quoteOfInvite(const RequestForQuotationInvite& invite, const std::vector<SupplierQuotation>& quotes);
// The line under an invite's name: the quote's total and lead time, or why the supplier declined, and
// when the request was sent.
std::string rfqInviteDetailLine(const RequestForQuotationInvite& invite, const SupplierQuotation* quote);

struct RfqInviteMenuEntry {
  // "messages", "record", "import", "download" or "resend".
  std::string value;
  std::string label;
};
std::vector<RfqInviteMenuEntry> rfqInviteMenu(const SupplierQuotation* quote, bool recordAllowed, bool resendAllowed);

struct RfqHeaderCard {
  ui::Key key = {};
  RequestForQuotation rfq = {};
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

struct RfqItemsCard {
  ui::Key key = {};
  std::vector<RequestForQuotationItem> items = {};
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

using RfqInviteAction = std::function<void(const RequestForQuotationInvite&)>;

struct RfqSupplierInvitesCard {
  ui::Key key = {};
  std::vector<RequestForQuotationInvite> invites = {};
  // Empty while they load or after a failure.
  std::vector<SupplierQuotation> quotes = {};
  bool dark = false;
  bool recordAllowed = false;
  bool resendAllowed = false;
  RfqInviteAction onRecord = {};
  RfqInviteAction onImport = {};
  RfqInviteAction onDownload = {};
  RfqInviteAction onResend = {};
  RfqInviteAction onMessages = {};
  ui::Node build(ui::BuildContext& context) const;
};

using RfqQuoteAction = std::function<void(const SupplierQuotation&)>;

struct RfqQuotesCard {
  ui::Key key = {};
  bool loading = false;
  // The failure's text when the quotes could not be loaded.
  std::optional<std::string> failure = {};
  std::vector<SupplierQuotation> quotes = {};
  bool dark = false;
  // The quote whose select, reject or conversion runs.
  std::optional<std::int64_t> busyQuote = {};
  RfqQuoteAction onSelect = {};
  RfqQuoteAction onReject = {};
  RfqQuoteAction onConvert = {};
  RfqQuoteAction onOpen = {};
  std::function<void()> onCompare = {};
  ui::Node build(ui::BuildContext& context) const;
};
