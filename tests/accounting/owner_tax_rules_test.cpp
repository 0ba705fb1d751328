// What the owner, grant and tax adjustments page and its record dialog derive: the totals by kind, the filter
// and subtitles, who may record or cancel, the record dialog's checks and the entry it sends, and how the
// import reads a sheet's header.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/text.hpp"
#include "data/models/auth/user.hpp"
#include "data/services/local_time.hpp"
#include "core/utils/sheet_rows.hpp"
#include "screens/accounting/owner_tax_import_screen.hpp"
#include "screens/accounting/owner_tax_rules.hpp"

namespace {

using json = nlohmann::json;

// Checks rules that need no server. JSON goes through OwnerTaxEntry::fromJson or
// User::fromLoginJson, and the objects then go to the functions behind the totals, subtitles and
// rights. Dialog inputs take two steps, adjustmentMissing first and adjustmentDraft only when
// nothing is missing. The import test hands the columns of ownerTaxImportSettings to readSheetRows
// together with rows of plain text. The tests share no state, and march15 gives the dialog cases a
// fixed local date instead of today's.
Timestamp march15(int hour) {
  return localMidnight(Date{std::chrono::year{2026}, std::chrono::March, std::chrono::day{15}}) + std::chrono::hours(hour);
}

TEST(OwnerTaxPage, TotalsByKindLeaveOutCancelledEntries) {
  struct Case {
    const char* name;
    std::vector<json> entries;
    // Positions stand for kinds: 0 is drawings, 1 contributions, 2 grants and 3 withholding tax.
    std::array<double, 4> totals;
  };
  // Cancelled and unknown entries are left out in different ways: the void 500 has a slot but is
  // not added to it, while the 9999 of "loan" has no slot at all. Amounts sent as text and as
  // numbers are summed alike.
  const std::vector<Case> cases{
      {"none", {}, {0, 0, 0, 0}},
      {"a cancelled drawing counts nowhere",
       {{{"kind", "owner_drawing"}, {"amount", 500}, {"status", "void"}}, {{"kind", "owner_drawing"}, {"amount", 200}}},
       {200, 0, 0, 0}},
      {"every kind, an unknown one left out",
       {{{"kind", "owner_contribution"}, {"amount", "1000.50"}},
        {{"kind", "grant_received"}, {"amount", 300}},
        {{"kind", "withholding_tax"}, {"amount", 75}},
        {{"kind", "withholding_tax"}, {"amount", 25}, {"status", "posted"}},
        {{"kind", "loan"}, {"amount", 9999}}},
       {0, 1000.5, 300, 100}},
  };
  for (const auto& c : cases) {
    std::vector<OwnerTaxEntry> entries;
    for (const auto& e : c.entries) entries.push_back(OwnerTaxEntry::fromJson(e));
    const auto totals = ownerTaxTotals(entries);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(totals[i], c.totals[i]) << c.name << " kind " << i;
  }
  // Totals and filter treat a cancelled entry differently: it adds nothing to a sum but must
  // remain findable under its kind.
  const auto cancelled = OwnerTaxEntry::fromJson({{"kind", "owner_drawing"}, {"status", "void"}});
  EXPECT_TRUE(ownerTaxPasses(cancelled, "all"));
  EXPECT_TRUE(ownerTaxPasses(cancelled, "owner_drawing"));
  EXPECT_FALSE(ownerTaxPasses(cancelled, "grant_received"));
}

TEST(OwnerTaxPage, SubtitlesAndLooks) {
  EXPECT_EQ(ownerTaxSubtitle(OwnerTaxEntry::fromJson({{"entry_number", "OT-1"}, {"kind", "owner_drawing"}})),
            "OT-1 - Owner drawing");
  // The date is rewritten for reading, 2026-03-05 as "5 Mar 2026" without a leading zero, and the
  // cancelled mark comes last.
  EXPECT_EQ(ownerTaxSubtitle(OwnerTaxEntry::fromJson({{"entry_number", "OT-2"},
                                                      {"kind", "withholding_tax"},
                                                      {"kind_display", "WHT"},
                                                      {"entry_date", "2026-03-05"},
                                                      {"party", "Banda Stores"},
                                                      {"money_account_name", "NBM current"},
                                                      {"status", "void"}})),
            "OT-2 - WHT - 5 Mar 2026 - Banda Stores - NBM current - cancelled");
  EXPECT_EQ(ownerTaxKindLook("owner_drawing").color, ui::Color::argb(0xFFF59E0B));
  // A kind the page does not know falls back on the withholding tax icon, so a kind added on the
  // server can still be drawn.
  EXPECT_EQ(ownerTaxKindLook("loan").icon, ownerTaxKindLook("withholding_tax").icon);
  EXPECT_EQ(ownerTaxKindLook("loan").color, ui::Color::argb(0xFF7C3AED));
}

TEST(OwnerTaxPage, RightsDecideWhatIsOffered) {
  struct Case {
    std::vector<std::string> rights;
    OwnerTaxRights offered;
  };
  // The flags are compared as a pair, so a right that switched on the wrong one would fail as
  // well. The last case has no right on the adjustments themselves and gets both flags through
  // journal entries.
  const std::vector<Case> cases{
      {{"view_accounting"}, {false, false}},
      {{"view_account", "view_ownertaxentry"}, {false, false}},
      {{"view_accounting", "add_ownertaxentry"}, {true, false}},
      {{"view_accounting", "change_ownertaxentry"}, {false, true}},
      {{"view_account", "add_journalentry", "change_journalentry"}, {true, true}},
  };
  for (const auto& c : cases) {
    const User user = User::fromLoginJson(
        {{"id", 7}, {"email", "ann@example.com"},
         {"tenant_permissions", {{"is_staff", true}, {"is_superuser", false}, {"permissions", c.rights}}}});
    EXPECT_EQ(ownerTaxRights(&user), c.offered) << ::testing::PrintToString(c.rights);
  }
  EXPECT_EQ(ownerTaxRights(nullptr), (OwnerTaxRights{}));
}

TEST(RecordAdjustment, InputsGiveTheMissingMessageOrTheDraft) {
  struct Case {
    const char* name;
    AdjustmentInputs inputs;
    std::optional<std::string> missing;
    std::optional<std::int64_t> sentAccount = {};
    double sentAmount = 0;
  };
  // Stamps the same date on every case, so the cases differ only in what they set themselves.
  const auto with = [](AdjustmentInputs inputs) {
    inputs.date = march15(23);
    return inputs;
  };
  // Cases that name no kind rely on the default, which asks for the account the money was paid
  // from, as a drawing does. The direction of the money picks the wording: a contribution asks
  // where it was received. For withholding tax the outcome decides: by default account 4 is
  // ignored and nothing is sent for it, with "payment" the account becomes compulsory.
  const std::vector<Case> cases{
      {"nothing typed", with({}), "Enter the amount."},
      {"zero", with({.amountText = "0", .description = "x"}), "Enter the amount."},
      {"negative", with({.amountText = "-5", .description = "x"}), "Enter the amount."},
      {"not a number", with({.amountText = "12abc", .description = "x"}), "Enter the amount."},
      {"spaces for a description", with({.amountText = "10", .description = "   "}), "Describe it."},
      {"a drawing without account", with({.amountText = "10", .description = "Fees"}), "Choose the account it was paid from."},
      {"a contribution without account", with({.kind = "owner_contribution", .amountText = "10", .description = "Top-up"}),
       "Choose the account it was received into."},
      {"withholding kept back by the customer",
       with({.kind = "withholding_tax", .account = 4, .amountText = "1,250.50", .description = " WHT "}), std::nullopt,
       std::nullopt, 1250.5},
      {"withholding paid from our account",
       with({.kind = "withholding_tax", .outcome = "payment", .amountText = "10", .description = "WHT"}),
       "Choose the account it was paid from."},
      {"a grant into the bank", with({.kind = "grant_received", .account = 9, .amountText = "300", .description = "Grant"}),
       std::nullopt, 9, 300},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(adjustmentMissing(c.inputs), c.missing) << c.name;
    // A case with a message ends here, since there is no draft to compare.
    if (c.missing) continue;
    const OwnerTaxDraft draft = adjustmentDraft(c.inputs);
    EXPECT_EQ(draft.moneyAccount, c.sentAccount) << c.name;
    EXPECT_DOUBLE_EQ(draft.amount, c.sentAmount) << c.name;
    EXPECT_EQ(draft.description, trimText(c.inputs.description)) << c.name;
  }
  // The same party field is labelled by kind, because the other side is a customer, a funder or
  // the owner.
  EXPECT_EQ(adjustmentPartyLabel("withholding_tax"), "Customer who withheld it");
  EXPECT_EQ(adjustmentPartyLabel("grant_received"), "Funder");
  EXPECT_EQ(adjustmentPartyLabel("owner_contribution"), "Owner / director");
}

TEST(OwnerTaxImport, HeadersMatchByNameOrAliasAndAMissingAmountIsRefused) {
  const SheetImportSettings settings = ownerTaxImportSettings();
  EXPECT_EQ(settings.batchSize, 100);
  EXPECT_EQ(settings.sheetName, "Entries");
  // "Entry Date", "Kind" and "Paid with" are aliases and end up under the keys date, type and
  // payment_method; "Description" and "Amount" are matched by name. Callers can therefore rely on
  // the keys whatever header the sheet used.
  const SheetReadResult read = readSheetRows(
      settings.columns, {{"Entry Date", "Kind", "Description", "Amount", "Paid with", "Withheld from"},
                         {"2026-01-08", "Withholding tax", "WHT on invoice 102", "4375", "", "Customer paid less"}});
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  ASSERT_TRUE(read.problems.empty()) << read.problems.front();
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0]["date"], "2026-01-08");
  EXPECT_EQ(read.rows[0]["type"], "Withholding tax");
  EXPECT_EQ(read.rows[0]["withheld_from"], "Customer paid less");
  // The cell is empty, but its column is in the sheet, so the key is still there.
  EXPECT_TRUE(read.rows[0].contains("payment_method"));
  // The sheet has no such column: the reader adds a non-empty key to the row by itself.
  EXPECT_FALSE(read.rows[0].value("import_key", std::string()).empty());

  // Without an Amount column no row is returned, although the date, type and description could be
  // read. The problem has to name the column so the user knows what to add.
  const SheetReadResult noAmount =
      readSheetRows(settings.columns, {{"Date", "Type", "Description"}, {"2026-01-08", "Owner drawing", "Fees"}});
  EXPECT_TRUE(noAmount.rows.empty());
  ASSERT_FALSE(noAmount.problems.empty());
  EXPECT_NE(noAmount.problems.front().find("Amount"), std::string::npos) << noAmount.problems.front();
}

}  // namespace
