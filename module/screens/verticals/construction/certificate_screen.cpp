/*
 * Shows one certificate with its valuation, payments and measured lines, and saves, certifies,
 * cancels or records payments on it. The sums are free functions; build hands the loaded
 * certificate to _take, which fills the running measure that rows and totals read. Typing changes
 * that measure locally until _measure sends it to the server. Saving, certifying and paying go
 * through _runFor, which has the certificate read again and, given an answer, resets the fields to
 * it; cancelling does its own refresh. The tile with which lists open this page comes last.
 */
#include "screens/verticals/construction/certificate_screen.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/construction_providers.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/found_write.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/construction/site_forms.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

using namespace ui;

namespace {

// Registers the page under the construction module when the program starts. A request without a
// certificateId opens it with id 0.
const ScreenRegistration<CertificateScreen> kCertificateScreen{
    ScreenModule::construction,
    [](const ScreenRequest& request) { return view<CertificateScreen>(CertificateScreenProps{.id = request.id("certificateId").value_or(0)}); }};

// Slack when comparing a measured quantity with the billed one, so that rounding in the doubles
// doesn't raise the "More than billed" error.
constexpr double kOverMeasure = 0.0005;

}  // namespace

// Retention releases are left out even as drafts, because the page shows them as a single amount
// without measured lines. The sums below and the input fields all ask this first, so changing it
// also changes whether typed or server figures are shown.
bool certificateEditable(const Certificate& certificate) { return certificate.isDraft() && !certificate.isRelease(); }

// Text that can't be read as a number counts as the stored quantity, not as zero, so clearing a
// field doesn't look like undoing the work. CertificateMeasure::type follows the same rule.
double measuredQuantity(const MeasuredLine& line, std::string_view text) { return parseNumber(text).value_or(line.quantityToDate); }

// Compares magnitudes, so that a line with a negative quantity works too: -12 measured against -10
// billed is over. With 10 billed, 10.0004 passes and 10.001 is over.
bool overMeasured(const MeasuredLine& line, double measured) { return std::abs(measured) > std::abs(line.quantity) + kOverMeasure; }

// What the line adds to this certificate. While editable it is the new part of the quantity at the
// line's rate: 12 measured, 10 before and a rate of 50 give 100. Measuring less than before gives
// a negative amount, which the row shows in red. Otherwise the server's own value stands.
double measuredLineAmount(const Certificate& certificate, const MeasuredLine& line, double measured) {
  if (!certificateEditable(certificate)) return line.thisValue;
  return (measured - line.previousQuantity) * line.rate;
}

// Once a certificate can't be edited, every figure is the server's, and workToDate and edited are
// ignored. For a draft, 12000 of work with 10000 certified before gives 2000 for this certificate;
// at 5% retention and 20% VAT that is 100 held back, 400 of VAT and 2300 due.
CertificateValuation certificateValuation(const Certificate& certificate, double workToDate, bool edited) {
  if (!certificateEditable(certificate)) {
    return CertificateValuation{.workToDate = certificate.grossToDate, .previousGross = certificate.previousGross,
                                .thisCertificate = certificate.gross, .retention = certificate.retention, .vat = certificate.vat,
                                .due = certificate.amountDue};
  }
  CertificateValuation v{.workToDate = workToDate, .previousGross = certificate.previousGross};
  v.thisCertificate = workToDate - certificate.previousGross;
  // Until something is typed, the server's retention is kept, as it may be below the plain
  // percentage when the contract's limit is reached. After typing it is an estimate from the
  // percentage, held at zero or more so that a certificate that goes down doesn't hand retention
  // back.
  v.retention = edited ? std::max(0.0, certificate.retentionPercent * v.thisCertificate / 100) : certificate.retention;
  // VAT is taken on the certificate's value before retention comes off, so the order of these two
  // lines doesn't matter, but the base does.
  v.vat = certificate.vatPercent * v.thisCertificate / 100;
  v.due = v.thisCertificate - v.retention + v.vat;
  return v;
}

// The heading a line is listed under. A variation wins over the line's section, and a line with
// neither goes under "General", so the result is never empty; the measurement list depends on that
// to tell headings from other entries.
std::string certificateGroup(const MeasuredLine& line) {
  if (line.variation && !line.variation->empty()) return "Variation " + *line.variation;
  return line.section.empty() ? std::string("General") : line.section;
}

// Counts by the quantities stored in the certificate, not by what is typed on the page. _certify
// saves typed changes before it asks, so the question counts the measurement that will be
// certified.
std::size_t overMeasuredLines(const Certificate& certificate) {
  std::size_t count = 0;
  for (const MeasuredLine& line : certificate.lines) count += overMeasured(line, line.quantityToDate) ? 1 : 0;
  return count;
}

// The amount is the server's amountDue, without local estimates. The sentence about measuring
// beyond the bill is left out when no line is over.
std::string certifyQuestionText(const Certificate& certificate) {
  std::string text = "The client is billed " + PriceFormatter::format(certificate.amountDue) + "; it goes to their account and the books.";
  const std::size_t over = overMeasuredLines(certificate);
  if (over == 1) text += " 1 line is measured beyond the bill.";
  if (over > 1) text += " " + std::to_string(over) + " lines are measured beyond the bill.";
  return text;
}

// The first match wins, so the order is part of the result: a certificate that is part paid and
// overdue reads "Overdue". With tile false, a part payment still reads "Awaiting payment"; on the
// page the payments card tells what came in.
CertificateLabel certificateLabel(const Certificate& certificate, bool tile) {
  if (certificate.isDraft()) return {"Draft", tones::kSlate};
  if (certificate.status == "cancelled") return {"Cancelled", tones::kRed};
  if (certificate.isPaid()) return {"Paid", tones::kGreen};
  if (certificate.isOverdue) return {"Overdue", tones::kRed};
  if (tile && certificate.amountPaid > 0) return {"Part paid", tones::kAmber};
  return {"Awaiting payment", tones::kAmber};
}

// Copies the rates and stored quantities so that later typing needs no access to the certificate.
// Everything is held by line index, so the object fits just the list it was built from; _take
// builds a new one when the certificate changes.
CertificateMeasure::CertificateMeasure(const std::vector<MeasuredLine>& lines) {
  rates_.reserve(lines.size());
  stored_.reserve(lines.size());
  for (const MeasuredLine& line : lines) {
    rates_.push_back(line.rate);
    stored_.push_back(line.quantityToDate);
  }
  measured_ = stored_;
  workToDate_ = sumWorkToDate(lines, measured_);
}

// Changes one line's quantity and moves the total by the difference instead of summing all lines
// again on each keystroke. With 10 held at a rate of 50, typing 12 adds 100; clearing the field
// afterwards returns to the stored 10 and takes the 100 off again. An index past the end is
// ignored.
void CertificateMeasure::type(std::size_t index, std::string_view text) {
  if (index >= measured_.size()) return;
  const double now = parseNumber(text).value_or(stored_[index]);
  workToDate_ += (now - measured_[index]) * rates_[index];
  // Has to come after the total is moved, which needs the old quantity for the difference.
  measured_[index] = now;
}

// Stops at the shorter of the two lists, so lists of different length are summed as far as they
// match.
double sumWorkToDate(const std::vector<MeasuredLine>& lines, const std::vector<double>& measured) {
  double sum = 0;
  for (std::size_t i = 0; i < lines.size() && i < measured.size(); ++i) sum += measured[i] * lines[i].rate;
  return sum;
}

// ---- the page ----

namespace {

// The certify question: closes with the trimmed "certified by" text, or nothing for "Not yet".
class CertifyDialog final : public StatefulViewOf<Certificate> {
 public:
  // Both buttons close the dialog, and what they pass tells them apart: "Not yet" passes nothing,
  // while "Certify" passes a string that may be empty, since the name is optional. _certify
  // therefore tests whether there is a value, not whether it has text.
  Node build(BuildContext&) override {
    return AlertDialog{
        .key = "site-certify",
        .title = "Certify " + lowerText(props().title()) + "?",
        .content = Box{.width = 400,
                       .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = {Text{.key = "site-certify-text", .text = certifyQuestionText(props())},
                                                    TextField{.key = "site-certify-by", .controller = &by_, .label = "Certified by (optional)",
                                                              .hint = "The client's engineer or QS", .filters = {siteWordCapitals()}}}}},
        .actions = {Button{.key = "site-certify-no", .label = "Not yet", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }},
                    Button{.key = "site-certify-yes", .label = "Certify",
                           .onPressed = [this] { closePopup(this->context(), std::any(trimText(by_.text()))); }}}};
  }

 private:
  // The text field holds a pointer to this controller, so it lives in the dialog's state and not
  // in build, which would also lose the text on a rebuild.
  TextController by_;
};

// One row of the valuation card, with the label on the left and the amount on the right. Amounts
// are printed with the sign given, so the caller negates what is taken off.
Node valuationLine(std::string key, const std::string& label, double amount, bool bold,
                   std::optional<Color> color = std::nullopt) {
  return Row{.key = Key(std::move(key)), .gap = 12,
             .children = {Expanded{.child = Text{.text = label, .style = {.weight = bold ? 800 : 500}}},
                          Text{.text = PriceFormatter::format(amount), .style = {.size = bold ? std::optional<double>(17) : std::nullopt,
                                                                                 .weight = bold ? 900 : 700, .color = color}}}};
}

// Takes the certificate and its valuation separately because they can differ: while a draft is
// edited, v follows the typing and c still holds the server's figures. A release shows just its
// amountDue and doesn't use v.
Node totalsCard(BuildContext& context, const Certificate& c, const CertificateValuation& v) {
  const CertificateLabel label = certificateLabel(c, false);
  std::vector<std::string> parts{label.text};
  if (c.certifiedOn) parts.push_back("certified " + formatDayMonthYear(*c.certifiedOn));
  if (!c.certifiedBy.empty()) parts.push_back("by " + c.certifiedBy);
  if (c.dueOn && !c.isPaid()) parts.push_back("due " + formatDayMonthYear(*c.dueOn));
  Nodes body;
  if (c.isRelease()) {
    body.push_back(valuationLine("site-val-release", "Retention released", c.amountDue, true));
  } else {
    body.push_back(valuationLine("site-val-to-date", "Work done to date", v.workToDate, false));
    // Negated for display, like the retention below, so that the rows add up as read: 12000 to
    // date and -10000 before make 2000 for this certificate.
    body.push_back(valuationLine("site-val-previous", "Less previously certified", -v.previousGross, false));
    body.push_back(valuationLine("site-val-this", "This certificate", v.thisCertificate, true));
    body.push_back(valuationLine("site-val-retention", "Less retention (" + percentText(c.retentionPercent) + ")", -v.retention, false));
    if (c.vatPercent > 0) body.push_back(valuationLine("site-val-vat", "VAT (" + percentText(c.vatPercent) + ")", v.vat, false));
    body.push_back(Divider{});
    body.push_back(valuationLine("site-val-due", "Due from the client", v.due, true, tones::kPrimaryBlue));
    if (c.isDraft()) {
      body.push_back(Text{.text = "Retention stops once it reaches the contract's limit.",
                          .style = {.size = 12, .color = moduleMutedColor(context.theme().isDark())}});
    }
  }
  return TavrinSectionCard{.key = "site-valuation",
                           .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(body)},
                           .title = c.isRelease() ? "Retention release" : "Valuation", .subtitle = joinNonEmpty(parts),
                           .trailing = Box{.key = "site-valuation-dot", .width = 10, .height = 10, .color = label.color, .radius = BorderRadius::all(5)},
                           .look = CardLook::module};
}

// Build asks for this card when the certificate is certified. A payment's date, method and
// reference are joined into one line without the empty parts, and underscores in the method become
// spaces for reading.
Node paymentsCard(BuildContext& context, const Certificate& c) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  Nodes rows;
  int index = 0;
  for (const CertificatePayment& payment : c.payments) {
    const std::string line = joinNonEmpty({payment.paidOn ? formatDayMonthYear(*payment.paidOn) : std::string(),
                                      replaceAll(payment.paymentMethod, "_", " "), payment.reference});
    rows.push_back(Row{.key = Key("site-payment-" + std::to_string(index++)), .gap = 10,
                       .children = {Icon{.name = "check_circle", .size = 18, .color = tones::kGreen}, Expanded{.child = Text{.text = line}},
                                    Text{.text = PriceFormatter::format(payment.amount), .style = {.weight = 800}}}});
  }
  if (rows.empty()) rows.push_back(Text{.key = "site-payments-none", .text = "Nothing received yet.", .style = {.color = muted}});
  return TavrinSectionCard{.key = "site-payments",
                           .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)},
                           .title = "Payments",
                           .subtitle = c.isPaid() ? std::string("Paid in full") : PriceFormatter::format(c.balance) + " still owed",
                           .look = CardLook::module};
}

// One entry of the measurement list: a page element, a group heading or a line.
struct MeasureEntry {
  // The list builder looks at line first, then at group, and falls back to this node, so an entry
  // is meant to have one of the three set.
  Node node = {};
  std::string group = {};
  // Index into the certificate's lines. It is optional because 0 is a real line.
  std::optional<std::size_t> line = {};
};

}  // namespace

CertificateScreen::CertificateScreen() = default;
CertificateScreen::~CertificateScreen() = default;

// Makes a line's controller when its row is first built, starting from the stored quantity; later
// calls return the same one with its text untouched. Keyed by item and not by index, so typed text
// stays with its line if the lines are reordered. The text field keeps a pointer to the
// controller, which stays valid when the map grows because the controller has its own allocation.
TextController& CertificateScreen::_controller(const MeasuredLine& line) {
  auto& slot = _controllers[line.item];
  if (!slot) slot = std::make_unique<TextController>(qtyEntryText(line.quantityToDate));
  return *slot;
}

// Called on every build with a loaded certificate. An equal certificate changes nothing, so the
// rebuild after a keystroke keeps the running total. When another version arrives, the measure is
// built from it and the typed fields are applied again at their new index, so a reload in the
// middle of typing doesn't drop the entries from the sums.
void CertificateScreen::_take(const Certificate& certificate) {
  if (measuredFor_ && *measuredFor_ == certificate) return;
  measuredFor_ = certificate;
  measure_ = CertificateMeasure(certificate.lines);
  for (std::size_t i = 0; i < certificate.lines.size(); ++i) {
    const std::int64_t item = certificate.lines[i].item;
    const auto held = _controllers.find(item);
    if (typed_.contains(item) && held != _controllers.end()) measure_.type(i, held->second->text());
  }
}

// Drops local typing in favour of the server's answer. Lines whose row was never built have no
// controller yet and are skipped; they start from the stored quantity when first shown. Forgetting
// measuredFor_ makes the next build run _take in full, even for a certificate equal to the last
// one.
void CertificateScreen::_reset(const Certificate& certificate) {
  for (const MeasuredLine& line : certificate.lines) {
    if (const auto held = _controllers.find(line.item); held != _controllers.end()) held->second->setText(qtyEntryText(line.quantityToDate));
  }
  typed_.clear();
  measuredFor_.reset();
  _edited = false;
}

// Builds one measured line: description, quantity, amount and progress strip. Reads the quantity
// from measure_ at the same index as the line, so _take must have run for this certificate first,
// as build ensures. An editable row gets a field, any other row plain text.
Node CertificateScreen::measureRow(BuildContext& context, const Certificate& c, std::size_t index, bool editable, bool wide) {
  const MeasuredLine& line = c.lines[index];
  const std::string id = std::to_string(line.item);
  const Color muted = moduleMutedColor(context.theme().isDark());
  const double m = measure_.measured(index);
  std::string detail = qtyText(line.quantity) + " " + line.unit + " at " + PriceFormatter::format(line.rate);
  if (line.previousQuantity != 0) detail += " · " + qtyText(line.previousQuantity) + " before";
  Nodes textParts;
  if (!line.code.empty()) textParts.push_back(SizedBox{.width = 42, .child = Text{.text = line.code, .style = {.weight = 700, .color = muted}}});
  textParts.push_back(Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                               .children = {Text{.text = line.description, .style = {.weight = 600}},
                                                            Text{.key = Key("site-line-detail-" + id), .text = detail,
                                                                 .style = {.size = 12, .color = muted}}}}});
  Node textPart = Row{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(textParts)};
  Node quantity;
  if (editable) {
    // The callback runs long after this row was built, so it takes the index and item by value.
    // The item marks the field as typed for _take, and the index addresses the line in measure_.
    const std::size_t at = index;
    const std::int64_t item = line.item;
    quantity = SizedBox{.width = 120,
                        .child = TextField{.key = Key("site-measure-" + id), .controller = &_controller(line), .label = "Done to date",
                                           .error = overMeasured(line, m) ? std::string("More than billed") : std::string(),
                                           .suffix = Text{.text = line.unit}, .style = {.tabularFigures = true},
                                           .onChanged = [this, at, item](const std::string& text) {
                                             setState([this, at, item, text] {
                                               typed_.insert(item);
                                               measure_.type(at, text);
                                               _edited = true;
                                             });
                                           }}};
  } else {
    quantity = Text{.key = Key("site-measure-" + id), .text = qtyText(line.quantityToDate) + " " + line.unit, .style = {.weight = 700}};
  }
  const double amount = measuredLineAmount(c, line, m);
  Node amountText = SizedBox{.width = 120, .child = Text{.key = Key("site-line-amount-" + id), .text = PriceFormatter::format(amount),
                                                         .style = {.weight = 800, .color = amount < 0 ? std::optional<Color>(tones::kRed) : std::nullopt},
                                                         .align = TextAlign::end}};
  // The same three parts in one row, or with quantity and amount under the description when there
  // is little width.
  Node top = wide ? Node(Row{.gap = 12, .children = {Expanded{.child = std::move(textPart)}, std::move(quantity), std::move(amountText)}})
                  : Node(Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = {std::move(textPart),
                                             Row{.children = {std::move(quantity), Spacer{}, std::move(amountText)}}}});
  // A line billed at zero has no meaningful share done, so its strip stays empty instead of
  // dividing by zero. Above the billed quantity the fraction exceeds 1: 12 of 10 gives 1.2.
  const double fraction = line.quantity == 0 ? 0 : m / line.quantity;
  return Column{.key = Key("site-line-" + id), .gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Divider{}, std::move(top),
                             ProgressStrip{.key = Key("site-line-progress-" + id), .value = fraction, .color = tones::kPrimaryBlue, .height = 4}}};
}

Node CertificateScreen::build(BuildContext& context) {
  const std::int64_t id = props().id;
  const auto& loaded = watch(certificateProvider(id));
  const Certificate* found = loaded.valueOrNull();
  // Any certificate at hand is shown, even if a reload has failed. The error with its retry
  // appears when there is none and no load is running.
  if (!found) {
    if (loaded.hasError() && !loaded.isLoading()) {
      return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                    .children = {AppBar{.key = "site-certificate-bar"},
                                 Expanded{.child = ErrorRetry{.key = "site-certificate-error", .what = "the certificate", .failure = loaded.error(),
                                                              .onRetry = [this, id] { invalidate(certificateProvider(id)); }}}}};
    }
    return Center{.child = CircularProgress{.key = "site-certificate-loading"}};
  }
  const Certificate& c = *found;
  // Must come before the valuation and the rows, which read the measure it fills.
  _take(c);
  // A copy shared by the callbacks and the lazily built rows, which run after this build has
  // returned and can't rely on the provider's reference. The actions then copy it into their
  // coroutines, which take it by value.
  auto shown = std::make_shared<const Certificate>(c);
  const bool editable = certificateEditable(c);
  // Passes _edited so that an untouched draft shows the retention the server worked out.
  const CertificateValuation v = certificateValuation(c, measure_.workToDate(), _edited);
  const bool desktop = ResponsiveBreakpoints::isDesktop(context);
  const double width = context.metrics().size.width;
  // The room a row really has: on a desktop the side column takes 380, and the list's padding
  // takes 32 everywhere. A desktop window of 1280 leaves 868, so rows are wide; a phone of 400
  // leaves 368, below 480, so they stack.
  const bool wideRows = (desktop ? width - 380 : width) - 32 >= 480;
  const Color muted = moduleMutedColor(context.theme().isDark());

  Nodes actions;
  // A draft can be discarded, and a certified certificate can be cancelled as long as nothing has
  // been paid on it.
  if (c.isDraft() || (c.isCertified() && c.amountPaid == 0)) {
    actions.push_back(IconButton{.key = "site-certificate-delete", .icon = "delete_outline", .onPressed = [this, shown] {
                                   spawnFor(*this, _cancel(*shown), "cancelling a certificate");
                                 },
                                 .enabled = !_busy, .tooltip = c.isDraft() ? "Discard the draft" : "Cancel"});
  }
  Node appBar = AppBar{.key = "site-certificate-bar", .title = c.title(), .subtitle = joinNonEmpty({c.projectNumber, c.projectName}),
                       .actions = std::move(actions)};

  Node totals = totalsCard(context, c, v);
  // Left empty for a draft; the layout below tests the node before placing it.
  Node payments = c.isCertified() ? paymentsCard(context, c) : Node{};

  Node body;
  if (c.isRelease()) {
    Nodes cards{std::move(totals)};
    if (payments) cards.push_back(std::move(payments));
    body = Scroll{.padding = EdgeInsets::all(16), .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(cards)}};
  } else {
    // The measurement as one lazy list: page elements, then each group's heading followed by its lines.
    auto entries = std::make_shared<std::vector<MeasureEntry>>();
    // On narrow screens the cards scroll with the measurement as its first entries; on a desktop
    // they go to the side column. The two cases exclude each other, which matters as each moves
    // the same nodes.
    if (!desktop) {
      entries->push_back({.node = std::move(totals)});
      if (payments) entries->push_back({.node = std::move(payments)});
    }
    if (editable) {
      // A certificate without a period end asks for the work done up to today, by local date.
      const Date by = c.periodEnd.value_or(localDateOf(wallClockNow()));
      entries->push_back({.node = Text{.key = "site-measure-hint",
                                       .text = "Enter how much of each item is done in total by " + formatDayMonthYear(by) +
                                               ". The certificate bills only what is new.",
                                       .style = {.color = muted}}});
    }
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const std::string group = certificateGroup(c.lines[i]);
      auto& members = groups[group];
      // No members yet means the group is new; this has to be tested before the line is added.
      if (members.empty()) order.push_back(group);
      members.push_back(i);
    }
    for (const std::string& group : order) {
      entries->push_back({.group = group});
      for (const std::size_t i : groups[group]) entries->push_back({.line = i});
    }
    const ModuleCardDecoration look = moduleCardDecoration(context.theme().isDark());
    LazyList list{.key = "site-measurement",
                  .itemCount = static_cast<int>(entries->size()),
                  .itemBuilder = [this, entries, shown, editable, wideRows, look](BuildContext& itemContext, int index) -> Node {
                    const MeasureEntry& entry = (*entries)[static_cast<std::size_t>(index)];
                    if (entry.line) {
                      return Box{.padding = EdgeInsets::symmetric(14, 4), .color = look.color,
                                 .child = measureRow(itemContext, *shown, *entry.line, editable, wideRows)};
                    }
                    if (!entry.group.empty()) {
                      return Box{.key = Key("site-group-" + entry.group), .padding = EdgeInsets::only(14, 14, 14, 4), .color = look.color,
                                 .child = Text{.text = entry.group, .style = {.size = 16, .weight = 800}}};
                    }
                    // The node is copied and not moved out, because the list may build the same
                    // entry again.
                    return Box{.padding = EdgeInsets::only(0, 0, 0, 12), .child = entry.node};
                  },
                  .estimatedExtent = 96,
                  .padding = EdgeInsets::only(16, 16, 16, 32)};
    if (desktop) {
      Nodes side{std::move(totals)};
      if (payments) {
        side.push_back(SizedBox{.height = 12});
        side.push_back(std::move(payments));
      }
      body = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .children = {Expanded{.flex = 5, .child = std::move(list)},
                              SizedBox{.width = 380, .child = Scroll{.padding = EdgeInsets::only(0, 16, 16, 24),
                                                                     .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(side)}}}}};
    } else {
      body = std::move(list);
    }
  }

  Nodes page{std::move(appBar), Divider{}, Expanded{.child = std::move(body)}};
  if (c.isDraft() || (c.isCertified() && !c.isPaid())) {
    Nodes buttons{Spacer{}};
    if (editable) {
      // Saving needs a typed change and no request under way. The callback is left empty as well
      // as disabled otherwise.
      const bool canSave = !_busy && _edited;
      buttons.push_back(Button{.key = "site-certificate-save", .label = "Save", .icon = "save", .variant = ButtonVariant::outlined,
                               .onPressed = canSave ? std::function<void()>([this, shown] { spawnFor(*this, _save(*shown), "saving a measurement"); })
                                                    : std::function<void()>{},
                               .enabled = canSave});
    }
    if (c.isDraft()) {
      // While editable, the button follows the typing. That is the page's estimate; the question
      // that comes after it names the server's amount.
      const double amount = editable ? v.due : c.amountDue;
      buttons.push_back(Button{.key = "site-certify", .label = "Certify " + PriceFormatter::format(amount), .icon = "verified",
                               .onPressed = !_busy ? std::function<void()>([this, shown] { spawnFor(*this, _certify(*shown), "certifying"); })
                                                   : std::function<void()>{},
                               .enabled = !_busy});
    } else {
      buttons.push_back(Button{.key = "site-record-payment", .label = "Record a payment", .icon = "payments",
                               .onPressed = !_busy ? std::function<void()>([this, shown] { spawnFor(*this, _pay(*shown), "recording a payment"); })
                                                   : std::function<void()>{},
                               .enabled = !_busy});
    }
    page.push_back(Divider{});
    page.push_back(Box{.key = "site-certificate-actions", .padding = EdgeInsets::symmetric(16, 12), .color = context.theme().colors.surface,
                       .child = Row{.gap = 10, .children = std::move(buttons)}});
  }
  return Column{.key = "site-certificate-page", .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(page)};
}

// For callers that need just the certificate. Failures are shown in a snack bar, and an empty
// result means that the action failed or couldn't start.
async::Task<std::optional<Certificate>> CertificateScreen::_run(std::function<async::Task<Certificate>(std::string key)> action,
                                                                std::string done, std::optional<DeskEntry> entry) {
  co_return (co_await _runFor(std::move(action), std::move(done), std::move(entry), false)).certificate;
}

// Runs one write and brings the page up to date after it. With an entry the action gets a key from
// runKeyedSiteWrite; without one it gets an empty key and is simply tried. Providers are refreshed
// even if the page has closed meanwhile, while the fields, messages and _busy are touched just
// when it is still shown. An empty done text succeeds silently.
async::Task<CertificateScreen::Ran> CertificateScreen::_runFor(std::function<async::Task<Certificate>(std::string key)> action,
                                                               std::string done, std::optional<DeskEntry> entry, bool inDialog) {
  const DeskPage page = deskPage(context(), lifetime());
  if (!page.providers) co_return Ran{};
  const std::int64_t id = props().id;
  // Taken before the wait, since after it the page may be gone. It is needed when the action
  // fails, as there is then no answer to take the project from.
  const std::int64_t project = measuredFor_ ? measuredFor_->project : 0;
  setState([this] { _busy = true; });
  // The keyed write returns nothing, so the certificate comes back through this shared slot. It
  // stays empty when the action throws.
  auto result = std::make_shared<std::optional<Certificate>>();
  SiteKeyedRun run;
  if (entry) {
    std::function<async::Task<void>(std::string)> write = [action, result](std::string key) -> async::Task<void> {
      *result = co_await action(std::move(key));
    };
    run = co_await runKeyedSiteWrite(*entry, std::move(write));
  } else {
    try {
      *result = co_await action(std::string());
    } catch (...) {
      run.failure = std::current_exception();
    }
  }
  // A measurement or certification whose answer was lost may have been recorded, like a payment; one refused as
  // the certificate moved on leaves the project out of date too.
  page.providers->invalidate(certificateProvider(id));
  if (*result) {
    refreshProject(*page.providers, (*result)->project);
  } else if (failureLeavesPageStale(run.failure)) {
    refreshProject(*page.providers, project);
  }
  Ran ran{.certificate = *result, .failure = std::nullopt, .unknown = run.unknown};
  // Nothing below may run for a closed page, as it uses the page's state and context. The caller
  // still gets the result.
  if (!page.shown()) co_return ran;
  // Puts the server's quantities into the fields and clears _edited before setState rebuilds the
  // page, so Save is disabled again.
  if (*result) _reset(**result);
  if (run.failure && inDialog) {
    // The dialog says it; after a lost answer it keeps the payment and its key.
    ran.failure = writeFailureText(run.failure);
  } else if (run.failure) {
    AppSnackBar::showError(*page.context, writeFailureText(run.failure));
  } else if (!done.empty()) {
    AppSnackBar::showSuccess(*page.context, done);
  }
  setState([this] { _busy = false; });
  co_return ran;
}

// Sends the quantity of every line, typed or not, as one full measurement. Returns nothing when
// the page holds no measure or one of another certificate, because the indexes in measure_ would
// not belong to it.
async::Task<std::optional<Certificate>> CertificateScreen::_measure(Certificate certificate, std::string done) {
  if (!measuredFor_ || measuredFor_->id != certificate.id) co_return std::nullopt;
  std::vector<std::pair<std::int64_t, double>> quantities;
  quantities.reserve(measuredFor_->lines.size());
  for (std::size_t i = 0; i < measuredFor_->lines.size(); ++i) quantities.emplace_back(measuredFor_->lines[i].item, measure_.measured(i));
  auto repository = read(constructionRepositoryProvider);
  const std::int64_t id = certificate.id;
  // The quantities are copied into the action, so typing during the request doesn't change what is
  // sent. The key is unused, as this write goes without a desk entry.
  std::function<async::Task<Certificate>(std::string)> action = [repository, id, quantities](std::string) {
    return repository->measure(id, quantities);
  };
  co_return co_await _run(std::move(action), std::move(done));
}

async::Task<void> CertificateScreen::_save(Certificate certificate) {
  co_await _measure(std::move(certificate), "Measurement saved");
}

// Saves typed changes, asks, then certifies, checking after each wait before the question and the
// request that the page is still there.
async::Task<void> CertificateScreen::_certify(Certificate certificate) {
  const DeskPage page = deskPage(context(), lifetime());
  // The question names the amount the server holds: a changed measurement is saved first.
  Certificate asked = certificate;
  if (_edited && certificateEditable(certificate)) {
    // Saved without a message of its own, because the question follows at once. If saving fails,
    // _run has shown why and no question is asked.
    std::optional<Certificate> saved = co_await _measure(certificate, "");
    if (!saved || !page.shown()) co_return;
    asked = std::move(*saved);
  }
  OverlayBuilder builder = [asked](BuildContext&) -> Node { return view<CertifyDialog>(asked); };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 400};
  std::optional<std::string> by = co_await showResponsiveDialog<std::string>(*page.context, options, std::move(builder));
  // No value means "Not yet" or a closed dialog. An empty name is a value and goes on to certify.
  if (!by || !page.shown()) co_return;
  auto repository = read(constructionRepositoryProvider);
  const std::int64_t id = asked.id;
  std::function<async::Task<Certificate>(std::string)> action = [repository, id, who = *by](std::string) {
    return repository->certify(id, who);
  };
  co_await _run(std::move(action), asked.title() + " certified");
}

// Asks first, with a different question for a draft than for a bill already made. It doesn't use
// _runFor, because no updated certificate is taken from the call and a discarded draft leaves
// nothing to show.
async::Task<void> CertificateScreen::_cancel(Certificate certificate) {
  const DeskPage page = deskPage(context(), lifetime());
  if (!page.providers) co_return;
  const bool draft = certificate.isDraft();
  const std::string question = draft ? "Discard the draft?" : "Cancel " + certificate.title() + "?";
  const bool confirmed = co_await askToConfirm(
      *page.context, "site-cancel", question,
      draft ? "The measurement is thrown away." : "The bill to the client and its entries in the books are reversed.", "Keep it",
      draft ? "Discard" : "Cancel it", true);
  if (!confirmed || !page.shown()) co_return;
  setState([this] { _busy = true; });
  auto repository = page.providers->read(constructionRepositoryProvider);
  std::exception_ptr failure;
  try {
    co_await repository->cancelCertificate(certificate.id);
    refreshProject(*page.providers, certificate.project);
  } catch (...) {
    failure = std::current_exception();
  }
  // Perhaps cancelled, or refused as the certificate moved on: the project and the certificate are read again.
  const bool stale = failureLeavesPageStale(failure);
  if (stale) refreshProject(*page.providers, certificate.project);
  // The project was refreshed above even for a closed page; what follows needs the page.
  if (!page.shown()) co_return;
  if (!failure) {
    // The page is left without reading the discarded draft again, and _busy stays set so that its
    // buttons remain disabled while it closes.
    if (draft) {
      closePageOr(*page.context, "/verticals/construction/certificates");
      co_return;
    }
    invalidate(certificateProvider(certificate.id));
  } else {
    // After a failure that doesn't leave the page out of date, the certificate on screen is kept
    // as it is.
    if (stale) invalidate(certificateProvider(certificate.id));
    AppSnackBar::showError(*page.context, writeFailureText(failure));
  }
  setState([this] { _busy = false; });
}

// Opens the payment dialog with the balance and gives it a send function. That function returns a
// text to be shown in the dialog, or nothing when the dialog has no more to do.
async::Task<void> CertificateScreen::_pay(Certificate certificate) {
  const DeskPage page = deskPage(context(), lifetime());
  auto repository = read(constructionRepositoryProvider);
  const std::int64_t id = certificate.id;
  // Copied before the dialog opens, as the state against which a later reading is compared.
  const std::vector<CertificatePayment> listed = certificate.payments;
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the payment. After a
  // lost answer the certificate is read again: one more payment of its amount, method and reference listed
  // there than when the dialog opened is this one, so the dialog says it was received and closes rather than
  // offering it again.
  SaveOf<DeskPayment> send = [this, alive = page.alive, repository, id,
                              listed](DeskPayment payment) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    std::function<async::Task<Certificate>(std::string)> action = [repository, id, payment](std::string key) {
      return repository->recordPayment(id, payment.amount, payment.method, payment.reference, std::move(key));
    };
    const DeskEntry entry = deskEntry("certificate-payment", id, payment.toJson());
    const std::string received = PriceFormatter::format(payment.amount) + " received";
    const Ran ran = co_await _runFor(std::move(action), received, entry, true);
    const std::optional<std::string> failure = ran.failure;
    // Success and a plain refusal end here. Reading again is for an answer that was lost, where
    // the payment may or may not have been recorded.
    if (!failure || !ran.unknown || !alive.alive()) co_return failure;
    auto same = [payment](const CertificatePayment& paid) {
      // Amounts are doubles, so they match within a tolerance; method and reference must be equal.
      return std::abs(paid.amount - payment.amount) < kDeskMoneyTolerance && paid.paymentMethod == payment.method &&
             paid.reference == payment.reference;
    };
    // Counting handles payments that look alike. If two payments of 500 in cash without a
    // reference were listed before, finding three now means this one arrived, while two means it
    // wasn't found.
    const std::size_t before = entriesLike(listed, same);
    std::function<async::Task<Certificate>()> readAgain = [repository, id] { return repository->certificate(id); };
    std::function<bool(const Certificate&)> lists = [same, before](const Certificate& now) { return entriesLike(now.payments, same) > before; };
    const std::optional<Certificate> now = co_await foundOnRecordReadAgain<Certificate>(alive, std::move(readAgain), std::move(lists));
    if (!alive.alive()) co_return std::nullopt;
    if (!now) co_return failure;  // not there, or not known yet: the dialog keeps the payment and its key
    // Marks the entry as recorded under its key, since the lost answer left that open.
    settleDeskEntry(entry, deskEntryKey(entry), WriteOutcome::recorded);
    AppSnackBar::showSuccess(context(), received);
    co_return std::nullopt;
  };
  co_await askPaymentAndSend(page, "Payment on " + lowerText(certificate.title()), certificate.balance, "Record", std::nullopt,
                             std::move(send));
}

// ---- the tile ----

namespace {

// Holds the tile as its props. Being a stateful view gives the tap callback a context of its own
// to open the page from, after build has returned.
class CertificateTileView final : public StatefulViewOf<CertificateTile> {
 public:
  Node build(BuildContext& context) override;
};

}  // namespace

Node CertificateTile::build(BuildContext&) const { return view<CertificateTileView>(*this); }

Node CertificateTileView::build(BuildContext& context) {
  const bool showProject = props().showProject;
  const Certificate& c = props().certificate;
  const CertificateLabel label = certificateLabel(c, true);
  const Color muted = moduleMutedColor(context.theme().isDark());
  const ModuleCardDecoration look = moduleCardDecoration(context.theme().isDark());
  const std::string id = std::to_string(c.id);
  // A release shows an unlocking icon in place of its number.
  Node badge = c.isRelease() ? Node(Icon{.name = "lock_open", .size = 22, .color = label.color})
                             : Node(Text{.text = std::to_string(c.number), .style = {.size = 18, .weight = 900, .color = label.color}});
  std::vector<std::string> parts;
  if (showProject) parts.push_back(c.clientName);
  if (c.certifiedOn) {
    // Before certification the end of the measured period takes the place of the certification
    // date; with neither, that part is left out.
    parts.push_back("certified " + formatDayMonthYear(*c.certifiedOn));
  } else if (c.periodEnd) {
    parts.push_back("to " + formatDayMonthYear(*c.periodEnd));
  }
  if (c.dueOn && !c.isPaid()) parts.push_back("due " + formatDayMonthYear(*c.dueOn));
  // For a part-paid certificate the status line gives the balance: with 1000 due and 400 paid,
  // 1000 stands above "owed" for 600. The colour still comes from the label, so an overdue one
  // stays red.
  const bool owed = c.isCertified() && !c.isPaid() && c.amountPaid > 0;
  const std::int64_t certificateId = c.id;
  return Box{
      .key = props().key,
      .padding = EdgeInsets::only(0, 0, 0, 8),
      .child = Tappable{
          .key = Key("site-certificate-" + id),
          .onTap = [this, certificateId] { pushFromPage(this->context(), siteCertificateRoute(certificateId)); },
          .label = c.title(),
          .radius = BorderRadius::all(12),
          .child = Box{
              .padding = EdgeInsets::all(14), .color = look.color, .border = look.border, .radius = BorderRadius::all(12),
              .child = Row{
                  .gap = 12,
                  .children = {Box{.width = 44, .height = 44, .alignment = alignment::center, .color = label.color.withOpacity(0.12),
                                   .radius = BorderRadius::all(10), .child = std::move(badge)},
                               Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                                        .children = {Text{.key = Key("site-certificate-title-" + id),
                                                                          .text = showProject ? c.projectName + " · " + c.title() : c.title(),
                                                                          .style = {.weight = 800}},
                                                                     Text{.key = Key("site-certificate-line-" + id), .text = joinNonEmpty(parts),
                                                                          .style = {.size = 12, .color = muted}}}}},
                               Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                      .children = {Text{.text = PriceFormatter::format(c.amountDue), .style = {.size = 15, .weight = 900}},
                                                   Text{.key = Key("site-certificate-status-" + id),
                                                        .text = owed ? PriceFormatter::format(c.balance) + " owed" : label.text,
                                                        .style = {.size = 12, .weight = 700, .color = label.color}}}}}}}}};
}
