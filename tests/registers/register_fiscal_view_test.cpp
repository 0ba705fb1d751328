// How a register's fiscal link is read and worded: the block rule the till shares, the offline limits and
// their thresholds, the configuration versions and active flag, the activation card's states, the list
// chip, the messages of the fiscal tools' replies and the evidence of a last sale; and the fiscal stock
// records' tolerant reading.
#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "data/models/fiscal/mra_stock.hpp"
#include "data/models/pos_session/register_fiscal_view.hpp"

namespace {

using json = nlohmann::json;
using namespace register_fiscal;
using namespace std::chrono_literals;

// Builds the register through Register::fromJson, so the key spellings and value types under test
// pass through the real reader. `extra` is merged at the top level only: a key it shares with the
// base object replaces the whole value, so passing mra_eis_config_versions there would discard
// `versions` instead of adding to it.
Register withVersions(json versions, json extra = json::object()) {
  json value{{"id", 7}, {"name", "Front"}, {"mra_eis_config_versions", std::move(versions)}};
  value.update(extra);
  return Register::fromJson(value);
}

// Puts the limit in the wrapped form, data / terminalConfiguration / offlineLimit. Other cases in
// these tests leave out the `data` level, so both shapes have to stay readable.
Register withLimits(json limit) {
  return Register::fromJson({{"id", 7}, {"mra_eis_latest_config", {{"data", {{"terminalConfiguration", {{"offlineLimit", limit}}}}}}}});
}

TEST(RegisterFiscalView, BlockedReadsEitherNameUnderTheFlagRule) {
  // The flag may be a boolean, a number or text: 2 counts as true because it is not zero, and "
  // TRUE " counts after trimming and ignoring case. "no", 0 and an absent key all leave the
  // register unblocked.
  for (const auto& [versions, blocked] : std::vector<std::pair<json, bool>>{
           {{{"blocked", true}}, true}, {{{"should_block_terminal", "1"}}, true}, {{{"shouldBlockTerminal", 2}}, true},
           {{{"is_blocked", " TRUE "}}, true}, {{{"blocked", "no"}, {"should_block_terminal", 0}}, false}, {json::object(), false}}) {
    const Register value = withVersions(versions);
    EXPECT_EQ(value.mraEisBlocked(), blocked) << versions.dump();
    // Comparing the match itself with `blocked` tests both directions: a blocked register must
    // show exactly this text, and an unblocked one must show something else.
    EXPECT_EQ(fiscalSellingStatusLabel(value) == "Blocked by MRA - check block message", blocked) << versions.dump();
  }
}

TEST(RegisterFiscalView, OfflineLimitsAndTheirThresholds) {
  // The currency is set before any amount label is built. The amount expectation further down
  // calls the same formatter, so it does not depend on how the symbol and decimals are laid out.
  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  EXPECT_EQ(offlineTimeLimitLabel(withLimits({{"maxTransactionAgeInHours", 24}})), "24 hours");
  EXPECT_EQ(offlineTimeLimitLabel(withLimits({{"max_transaction_age_in_hours", "1.5"}})), "1.5 hours");
  // Zero is a received limit that disables offline sales by time, and must stay distinct from a
  // missing limit, which reads as not received.
  EXPECT_EQ(offlineTimeLimitLabel(withLimits({{"maxTransactionAgeInHours", 0}})), "0 hours - offline fiscal sales disabled by time");
  // Text that is not a number is shown as it came, so the odd value stays visible on screen.
  EXPECT_EQ(offlineTimeLimitLabel(withLimits({{"maxTransactionAgeInHours", "abc"}})), "abc");
  EXPECT_EQ(offlineTimeLimitLabel(withLimits(json::object())), "Not received from MRA");
  // A blank value under one spelling does not count as an answer: reading goes on to the next key,
  // whose 0 then gives the disabled wording.
  EXPECT_EQ(offlineAmountLimitLabel(withLimits({{"maxCummulativeAmount", " "}, {"max_cumulative_amount", 0}})),
            PriceFormatter::format(0) + " - offline fiscal sales disabled by amount");

  struct Case {
    json limit;
    // An empty optional means the queue has not been read yet, which is a different state from a
    // queue read and found to hold 0 sales.
    std::optional<QueueFigures> figures;
    std::string status;
  };
  const json hour{{"maxTransactionAgeInHours", 1}, {"maxCumulativeAmount", 500}};
  // This is a limit of zero hours, not the absence of a limit.
  const json none{{"maxTransactionAgeInHours", 0}, {"maxCumulativeAmount", 500}};
  // Ages count in completed minutes and a limit must be exceeded, not just reached. With one hour,
  // 60min 59s is 60 and passes, while 61min blocks. With zero hours, 59s is 0 and passes, while
  // 60s is 1 and blocks. Amounts follow the same rule without rounding: 500 passes against 500 and
  // 500.01 blocks. An unreadable hour limit asks for a sync even though the amount is well inside
  // its own limit.
  for (const Case& c : std::vector<Case>{
           {hour, std::nullopt, "Checking local offline queue..."},
           {hour, QueueFigures{.count = 0}, "Ready - no queued offline fiscal sales"},
           {{{"maxTransactionAgeInHours", "abc"}, {"maxCumulativeAmount", 500}}, QueueFigures{.count = 1, .amount = 1, .oldestAge = 1min},
            "Sync MRA settings before certifying offline thresholds"},
           {hour, QueueFigures{.count = 1, .amount = 10, .oldestAge = 60min + 59s}, "Within stored MRA offline limits"},
           {hour, QueueFigures{.count = 1, .amount = 10, .oldestAge = 61min}, "Blocked until online sync - MRA offline threshold exceeded"},
           {none, QueueFigures{.count = 1, .amount = 10, .oldestAge = 59s}, "Within stored MRA offline limits"},
           {none, QueueFigures{.count = 1, .amount = 10, .oldestAge = 60s}, "Blocked until online sync - MRA offline threshold exceeded"},
           {hour, QueueFigures{.count = 2, .amount = 500, .oldestAge = 1min}, "Within stored MRA offline limits"},
           {hour, QueueFigures{.count = 2, .amount = 500.01, .oldestAge = 1min}, "Blocked until online sync - MRA offline threshold exceeded"},
       }) {
    const std::string status = offlineThresholdStatus(withLimits(c.limit), c.figures);
    EXPECT_EQ(status, c.status) << c.limit.dump();
  }
  // The tone is worked out from the status text alone, so rewording a status in
  // offlineThresholdStatus also means checking thresholdTone.
  EXPECT_EQ(thresholdTone("Blocked until online sync - MRA offline threshold exceeded"), Tone::red);
  EXPECT_EQ(thresholdTone("Sync MRA settings before certifying offline thresholds"), Tone::amber);
  EXPECT_EQ(thresholdTone("Checking local offline queue..."), Tone::neutral);

  // Ages are cut down to whole minutes, never rounded up, and longer ones show two units: 26h
  // becomes 1d 2h.
  EXPECT_EQ(ageLabel(59s), "0m");
  EXPECT_EQ(ageLabel(90min), "1h 30m");
  EXPECT_EQ(ageLabel(26h), "1d 2h");
  EXPECT_EQ(ageLabel(std::nullopt), "No queued offline fiscal sales");
  EXPECT_EQ(salesCount(1), "1 sale");
  EXPECT_EQ(salesCount(0), "0 sales");
}

TEST(RegisterFiscalView, ConfigurationVersionsAndActiveFlag) {
  // A version that is not known is left out of the label, with no placeholder or stray separator.
  EXPECT_EQ(configVersionsLabel(withVersions({{"terminal_version", 3}})), "Terminal 3");
  // The global version has two sources here, 9 in the stored versions and 12 in the latest
  // configuration, and the latter wins. The taxpayer version exists only in the stored map, as
  // text, and is still used.
  const Register both = withVersions({{"global_config_version", 9}, {"taxpayer", "4"}},
                                     {{"mra_eis_latest_config", {{"globalConfiguration", {{"versionNo", 12}}}}}});
  EXPECT_EQ(configVersionsLabel(both), "Global 12 / Taxpayer 4");
  EXPECT_EQ(configVersionsLabel(withVersions(json::object())), "Not received from MRA");

  // An empty `data` is no source: the outer map is read; the snake_case section stands in for an empty one.
  const Register outer = Register::fromJson({{"mra_eis_latest_config", {{"data", json::object()},
                                                                        {"terminalConfiguration", nullptr},
                                                                        {"terminal_configuration", {{"is_active_terminal", "0"}}}}}});
  EXPECT_EQ(latestConfigActiveFlagLabel(outer), "Inactive in latest config only");
  // The label and this check do not accept the same input: the label already says inactive here,
  // yet the terminal is not reported inactive. The `off` register below, with a camelCase key and
  // a real boolean, satisfies both.
  EXPECT_FALSE(terminalReportedInactive(outer));
  const Register off = Register::fromJson({{"mra_eis_latest_config", {{"terminalConfiguration", {{"isActiveTerminal", false}}}}}});
  EXPECT_EQ(latestConfigActiveFlagLabel(off), "Inactive in latest config only");
  EXPECT_TRUE(terminalReportedInactive(off));
  EXPECT_EQ(latestConfigActiveFlagLabel(withVersions(json::object())), "Not reported by latest config");

  const auto chips = certificationChips(off);
  // ASSERT stops the test on a wrong count, since the indexing below would otherwise read past the
  // end. The chips are checked by position, so inserting or reordering one shifts these
  // expectations.
  ASSERT_EQ(chips.size(), 22u);
  EXPECT_EQ(chips[0].code, "TC-INV001");
  EXPECT_EQ(chips[0].label, "Needs activation");
  EXPECT_EQ(chips[10].label, "Versions stored");
  EXPECT_EQ(chips[21].tone, Tone::amber);
}

TEST(RegisterFiscalView, ActivationCardAndListChipFollowTheLinkState) {
  struct Case {
    json value;
    std::string main;
    // Whether the card demands an activation code, compared with codeRequired.
    bool field;
    std::string chip;  // empty: no chip
  };
  const json linked{{"mra_eis_terminal_id", "T-1"}};
  // Copies the linked register for each case, so no case sees the keys of another.
  const auto with = [&](json extra) {
    json value = linked;
    value.update(extra);
    return value;
  };
  // Each pending or reset case sets a single flag, so precedence between flags is not covered
  // here. Resuming a paused link needs no code, unlike the activation states. The last case has
  // credentials but no terminal id, so its chip falls back to "MRA linked" where the id would
  // stand.
  for (const Case& c : std::vector<Case>{
           {json::object(), "Activate Terminal", true, ""},
           {with({{"mra_eis_config_versions", {{"activation_confirmation_pending", true}}}}), "Complete Confirmation", true,
            "MRA confirmation pending"},
           {with({{"mra_eis_config_versions", {{"requires_mra_reset", 1}}}}), "Activate New TAC", true, "MRA reset required"},
           {with({{"mra_eis_config_versions", {{"activation_outcome_unknown", "true"}}}}), "Reactivate Terminal", true,
            "MRA status needs checking"},
           {with({{"mra_eis_config_versions", {{"requires_reactivation", true}}}}), "Reactivate Terminal", true,
            "MRA reactivation required"},
           {with({{"mra_eis_enabled", false}}), "Enable Link", false, "MRA link paused"},
           {with({{"mra_eis_enabled", true}}), "Already Active", false, "MRA T-1"},
           {json{{"mra_eis_enabled", true}, {"mra_eis_has_credentials", true}}, "Already Active", false, "MRA linked"},
       }) {
    const Register value = Register::fromJson(c.value);
    const ActivationCard card = activationCard(value);
    EXPECT_EQ(card.mainLabel, c.main) << c.value.dump();
    EXPECT_EQ(card.codeRequired, c.field) << c.value.dump();
    const auto chip = listChip(value);
    // A missing chip is turned into an empty string so that one comparison covers both outcomes.
    EXPECT_EQ(chip ? chip->label : "", c.chip) << c.value.dump();
  }
}

TEST(RegisterFiscalView, ToolRepliesAreWordedByTheirPayload) {
  const auto reply = [](json data, json extra = json::object()) {
    json value{{"response", {{"data", std::move(data)}}}};
    value.update(extra);
    return value;
  };
  const std::string fallback = "Fallback.";
  // The order of the checks matters. Without tinExists the buyer counts as not found, even when an
  // authorization code is also required. A given totalCount beats the length of items, so two
  // items with a total of 0 are worded as 0 requests. A blank reason or message is treated as
  // absent, and the fallback is used only when nothing else gives a text.
  for (const auto& [answer, message] : std::vector<std::pair<json, std::string>>{
           {reply({{"tin", " 123 "}, {"requiresAuthorizationCode", true}}), "Buyer TIN 123 was not found by MRA."},
           {reply({{"tin", "9"}, {"tinExists", true}, {"requiresAuthorizationCode", true}}), "Buyer TIN 9 requires an MRA authorization code."},
           {reply({{"isValidAuthorizationCode", "true"}}), "Buyer authorization code is not valid."},
           {reply({{"isBlocked", true}, {"blockingReason", "  "}}), "Fiscal terminal is blocked by MRA."},
           {reply({{"isBlocked", true}, {"blockingReason", "Audit"}}), "Fiscal terminal is blocked: Audit"},
           {reply({{"isUnblocked", false}}), "Fiscal terminal is not yet unblocked."},
           {reply({{"items", {1}}}), "MRA returned 1 fiscal void request."},
           {reply({{"items", {1, 2}}, {"totalCount", 0}}), "MRA returned 0 fiscal void requests."},
           {reply({{"approvalStatus", "Pending"}}), "Fiscal receipt cancellation submitted. Status: Pending."},
           {reply({{"invoiceHeader", {{"invoiceNumber", "INV-4"}}}}), "MRA returned fiscal invoice INV-4."},
           {json{{"message", " Server says hi "}}, "Server says hi"},
           {json{{"message", ""}, {"details", "Detail"}}, "Detail"},
           {json::object(), fallback},
       }) {
    EXPECT_EQ(toolMessage(answer, fallback), message) << answer.dump();
  }

  // An empty `data` yields no invoice, but the remark beside it is still read, so the user can be
  // told why there is no sale.
  const Evidence none = evidenceOf({{"response", {{"data", json::object()}, {"remark", "No sales yet"}}}});
  EXPECT_TRUE(none.invoiceNumber.empty());
  EXPECT_EQ(none.remark, "No sales yet");
  // The two-space indent before "data" shows that the raw text is pretty-printed and starts inside
  // `response`, without the outer wrapper.
  EXPECT_NE(none.rawJson.find("\n  \"data\""), std::string::npos);
  // Here `data` sits at the top with no `response` around it. The numeric total comes back as
  // text, and a missing signature stays empty.
  const Evidence sale = evidenceOf({{"data", {{"dateSubmitted", "2025-03-07"},
                                              {"invoiceHeader", {{"invoiceNumber", "INV-9"}, {"buyerTIN", "77"}}},
                                              {"invoiceSummary", {{"invoiceTotal", 115}, {"totalVAT", 15}}}}}});
  EXPECT_EQ(sale.invoiceNumber, "INV-9");
  EXPECT_EQ(sale.buyerTin, "77");
  EXPECT_EQ(sale.invoiceTotal, "115");
  EXPECT_TRUE(sale.offlineSignature.empty());
}

TEST(MraStockRecords, ReadTolerantlyAndSortForDisplay) {
  // One record mixes wrong types on purpose: a fractional id is cut to 4, a null error becomes
  // empty text, a numeric summary becomes "12", and an unreadable date leaves createdAt unset.
  // None of them makes the whole record fail.
  const MraStockReport report = MraStockReport::fromJson({{"id", 4.9}, {"attempts", "3"}, {"status", "failed"}, {"error", nullptr},
                                                          {"created_at", "yesterday"}, {"summary", 12}});
  EXPECT_EQ(report.id, 4);
  EXPECT_EQ(report.attempts, 0);  // a whole number must be a JSON number
  EXPECT_TRUE(report.isFailed());
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.summary, "12");
  EXPECT_FALSE(report.createdAt);

  // Quantities are more lenient than attempts above: numeric text such as "10.5" is accepted.
  const MraStockLine line = MraStockLine::fromJson({{"mra_quantity", "10.5"}, {"business_quantity", nullptr}, {"cause", "differs"}});
  EXPECT_DOUBLE_EQ(line.mraQuantity, 10.5);
  EXPECT_FALSE(line.businessQuantity);
  EXPECT_TRUE(line.differs());

  // Entries that are not objects are dropped, so three results give one line, while the total
  // stays as reported. The reply names no page or size, so the page comes from the argument and
  // the size defaults to 100.
  const MraStockPage page = MraStockPage::fromJson({{"results", {json{{"barcode", "1"}}, 3, "x"}}, {"total", 250}}, 2);
  EXPECT_EQ(page.lines.size(), 1u);
  EXPECT_EQ(page.page, 2);
  EXPECT_EQ(page.pageSize, 100);
  EXPECT_EQ(MraStockPage::fromJson(json::array(), 1).total, 0);
  // A null till keeps its place as empty text, unlike the invalid results above, which are
  // removed.
  EXPECT_EQ(MraSite::fromJson({{"site_id", 5}, {"tills", {"A", nullptr}}}).tills, (std::vector<std::string>{"A", ""}));

  std::vector<MraStockReport> reports;
  // "other" stands for a status the sort does not know: it lands after failed and pending but
  // before sent, so it is not buried among finished reports.
  for (const char* status : {"sent", "pending", "failed", "other", "sent"}) reports.push_back(MraStockReport::fromJson({{"status", status}}));
  std::string order;
  for (const auto& r : mra_stock::sortedForDisplay(reports)) order += r.status + " ";
  EXPECT_EQ(order, "failed pending other sent sent ");

  // Quantities show at most three decimals and no trailing zeros: 12 stays "12" and 2.1234 becomes
  // "2.123".
  EXPECT_EQ(mra_stock::quantityText(12), "12");
  EXPECT_EQ(mra_stock::quantityText(1.5), "1.5");
  EXPECT_EQ(mra_stock::quantityText(2.1234), "2.123");
}

}  // namespace
