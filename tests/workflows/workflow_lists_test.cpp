// The rules of the workflow inbox and the activity log: the summary cards, the tile's colour and texts, the
// log entry texts, the client pages over the loaded entries and the instance page's location.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "screens/workflows/workflow_audit_screen.hpp"
#include "screens/workflows/workflow_location.hpp"
#include "screens/workflows/workflows_screen.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Parses into ordered_json because it keeps the keys in the order of the text; plain json would
// sort them, and the order checks below could not tell the answer's order from the alphabet. The
// result keeps label and value alone, so icon, caption and colour need their own checks on the
// cards themselves.
std::vector<std::pair<std::string, std::string>> cardsOf(const std::string& summary) {
  std::vector<std::pair<std::string, std::string>> cards;
  for (const auto& card : workflow_inbox::summaryCards(ordered_json::parse(summary))) cards.emplace_back(card.label, card.value);
  return cards;
}

// Seven is a cut, not a ranking: gamma, pi and rho have the same count of 1 as the others and are
// dropped purely because they come last in the answer.
TEST(WorkflowInbox, SummaryCardsTakeOverdueThenTheFirstSevenTypesInTheAnswersOrder) {
  // Ten types, written out of alphabetical order: the first seven as they stand.
  std::string types;
  for (const char* key : {"zeta", "alpha", "mu", "beta", "kappa", "delta", "omega", "gamma", "pi", "rho"}) {
    // The comma goes in front of each type except the first, so the joined text stays valid JSON.
    // The name differs from the key by the word flow, which shows that the label comes from the
    // name.
    types += std::string(types.empty() ? "" : ",") + "\"" + key + "\":{\"name\":\"" + key + " flow\",\"states\":[{\"count\":1}]}";
  }
  const auto cards = cardsOf("{\"overdue_count\":3,\"by_workflow_type\":{" + types + "}}");
  // One overdue card plus seven types. This has to be an ASSERT, since the lines below index up to
  // cards[7].
  ASSERT_EQ(cards.size(), 8u);
  EXPECT_EQ(cards[0], (std::pair<std::string, std::string>{"Overdue", "3"}));
  const std::vector<std::string> labels{"zeta flow", "alpha flow", "mu flow", "beta flow", "kappa flow", "delta flow", "omega flow"};
  // The offset of one steps over the overdue card, so zeta flow is expected at index 1 and omega
  // flow at index 7.
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(cards[i + 1].first, labels[i]);
  // This answer names no types, so the icon, the caption and the unset colour checked here are
  // those of the overdue card.
  for (const auto& card : workflow_inbox::summaryCards(ordered_json::parse("{\"overdue_count\":3}"))) {
    EXPECT_EQ(card.icon, "warning");
    EXPECT_EQ(card.caption, "Workflow items");
    EXPECT_FALSE(card.color) << "the theme's primary colour";
  }
}

// The answer is read leniently: a part of the wrong kind counts as nothing or falls back, and the
// rest of the cards still appear. No input here is expected to throw.
TEST(WorkflowInbox, SummaryCardsCountOnlyIntegerCountsAndNameTypesByTheirKeyWhenNeeded) {
  struct Case {
    const char* name;
    std::string summary;
    // Compared as a whole vector, so a missing card, an extra one or a changed order fails the
    // case as well as a wrong number.
    std::vector<std::pair<std::string, std::string>> cards;
  };
  // In the first case just the integers 4 and 2 are added, giving 6: the text "5" is not
  // converted, 1.5 is not rounded, the bare 7 is not a state object and true does not count as 1.
  // A type whose value is unusable still gets a card, as expense does with its key and 0. A
  // missing overdue_count also reads as 0, so the overdue card is there in all five cases.
  const std::vector<Case> cases{
      {"texts, fractions, non-objects and flags count nothing",
       R"({"overdue_count":2,"by_workflow_type":{"po":{"name":"Purchase","states":[{"count":4},{"count":"5"},{"count":1.5},7,{"count":true},{"count":2}]}}})",
       {{"Overdue", "2"}, {"Purchase", "6"}}},
      {"no name, a blank name or a value that is not an object: the key",
       R"({"by_workflow_type":{"stock":{"states":[{"count":1}]},"leave":{"name":"","states":[]},"expense":5}})",
       {{"Overdue", "0"}, {"stock", "1"}, {"leave", "0"}, {"expense", "0"}}},
      {"states that are not a list count 0",
       R"({"overdue_count":0,"by_workflow_type":{"po":{"name":"Purchase","states":{"count":3}}}})",
       {{"Overdue", "0"}, {"Purchase", "0"}}},
      {"by_workflow_type that is not an object gives no type cards", R"({"overdue_count":1,"by_workflow_type":[1,2]})",
       {{"Overdue", "1"}}},
      {"an answer that is not an object", R"([1,2])", {{"Overdue", "0"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(cardsOf(c.summary), c.cards) << c.name;
}

// Colour names are refused here, although workflowStateColor on the record panel accepts green;
// the two functions have different rules and different fallback colours.
TEST(WorkflowInbox, TheTileTakesOnlyHashAndSixHexDigitsAsItsColour) {
  const ui::Color blueGrey = ui::Color::rgb(0x607D8B);
  // Digits may be in either case. The rest fall back to blue grey: three digits, eight digits with
  // a leading alpha, a G among the digits, and a leading space, since the text is not trimmed
  // first.
  const std::vector<std::pair<std::string, ui::Color>> cases{
      {"#10b981", ui::Color::rgb(0x10B981)}, {"#FF0000", ui::Color::rgb(0xFF0000)}, {"green", blueGrey},
      {"", blueGrey},                        {"#0F0", blueGrey},                    {"#10B98G", blueGrey},
      {"#FF10B981", blueGrey},               {" #10B981", blueGrey},
  };
  for (const auto& [text, colour] : cases) {
    const ui::Color got = workflow_inbox::tileStateColor(text);
    // The channels are compared one by one, and the alpha of 255 means the tile is opaque even for
    // the fallback. The quotes in the message make an empty or padded text visible when a case
    // fails.
    EXPECT_TRUE(got.r == colour.r && got.g == colour.g && got.b == colour.b && got.a == 255) << '"' << text << '"';
  }
}

TEST(WorkflowInbox, TheTileTitleAndSubtitleLeaveOutWhatIsMissing) {
  // With nothing but an identifier, the title is built from it, and the subtitle has one part left
  // and therefore no separator.
  const WorkflowInstance bare = WorkflowInstance::fromJson({{"id", "41"}});
  EXPECT_EQ(workflow_inbox::tileTitle(bare), "Workflow #41");
  EXPECT_EQ(workflow_inbox::tileSubtitle(bare), "Normal") << "the record's default priority, as a label";
  // With everything given, object_repr takes the place of the numbered title. The subtitle's order
  // is fixed: definition, state, priority, assignee, with high shown as High and the address
  // prefixed by Assigned.
  const WorkflowInstance full = WorkflowInstance::fromJson({{"id", "42"}, {"object_repr", "PO-7"}, {"definition_name", "Purchase approval"},
                                                            {"current_state_name", "Pending"}, {"priority", "high"},
                                                            {"assigned_to_email", "bo@shop.test"}});
  EXPECT_EQ(workflow_inbox::tileTitle(full), "PO-7");
  EXPECT_EQ(workflow_inbox::tileSubtitle(full), "Purchase approval - Pending - High - Assigned bo@shop.test");
}

TEST(WorkflowAudit, TheEntryTextsFollowTheirFallbacks) {
  struct Case {
    const char* name;
    json entry;
    // The expected texts, in the order in which each row below lists them after its entry.
    std::string workflow, action, actor, state, resource;
  };
  // Each text has its own chain of fallbacks, and a blank value counts as missing: the
  // workflow_name of two spaces gives way to the type. There stock_TRANSFER__request is split at
  // the underscores, the empty part between the doubled ones vanishes, and each word is recased to
  // give Stock Transfer Request. The resource identifier appears as ID 12 when no label or
  // reference is given, but is left out of the first row, where the other three parts exist. A
  // missing performer reads System automation for auto_approval and System for the other events
  // without one.
  const std::vector<Case> cases{
      {"everything given, trimmed",
       {{"workflow_name", " Purchase approval "}, {"action_label", " Approved "}, {"performed_by_name", " Ann "},
        {"state_change", " Pending -> Approved "}, {"resource_model_label", "Purchase order"}, {"resource_reference", "PO-7"},
        {"resource_label", "Acme order"}, {"resource_id", "7"}},
       "Purchase approval", "Approved", "Ann", "Pending -> Approved", "Purchase order \u2022 #PO-7 \u2022 Acme order"},
      {"the type title-cased, the transition, the e-mail, the current state, the identifier",
       {{"workflow_name", "  "}, {"workflow_type", "stock_TRANSFER__request"}, {"transition_name", "Send"},
        {"performed_by_email", "bo@shop.test"}, {"current_state_name", "Sent"}, {"resource_id", "12"}},
       "Stock Transfer Request", "Send", "bo@shop.test", "Sent", "ID 12"},
      {"an automatic approval without a performer",
       {{"action_type", "auto_approval"}}, "Workflow", "Auto approval", "System automation", "", "Resource not available"},
      {"an unknown event with underscores, no performer",
       {{"action_type", "sla_breach_warning"}}, "Workflow", "Sla Breach Warning", "System", "", "Resource not available"},
      {"a blank event", {{"action_type", "   "}}, "Workflow", "Activity", "System", "", "Resource not available"},
  };
  for (const auto& c : cases) {
    // The entry goes through fromJson rather than being filled by hand, so the fallbacks are
    // tested against what the record really holds for a missing key.
    const WorkflowLog log = WorkflowLog::fromJson(c.entry);
    EXPECT_EQ(workflow_audit::workflowTitle(log), c.workflow) << c.name;
    EXPECT_EQ(workflow_audit::actionSummary(log), c.action) << c.name;
    EXPECT_EQ(workflow_audit::actorSummary(log), c.actor) << c.name;
    EXPECT_EQ(workflow_audit::stateSummary(log), c.state) << c.name;
    EXPECT_EQ(workflow_audit::resourceSummary(log), c.resource) << c.name;
  }
  // An event that is not known still gets an icon, the general history one.
  EXPECT_EQ(workflow_audit::eventIcon("sla_breach_warning"), "history");
  EXPECT_EQ(workflow_audit::eventIcon("comment"), "chat_bubble_outline");
  // The event is compared as it stands: a padded known value is an unknown one.
  EXPECT_EQ(workflow_audit::eventLabel(" comment "), "Comment");
  // The label alone would not show this, because title-casing an unknown value also yields
  // Comment. The icon does: the padded value gets history where the exact one gets
  // chat_bubble_outline.
  EXPECT_EQ(workflow_audit::eventIcon(" comment "), "history");
}

TEST(WorkflowAudit, TimesAreLocalAndADashWithoutOne) {
  EXPECT_EQ(workflow_audit::formatDateTime(std::nullopt), "\u2014");
  // A text without an offset is read as local time and written back as local time, so the expected
  // hour holds in whatever time zone the test runs.
  const Timestamp at = *parseIsoTimestamp("2026-03-05T07:04:00");  // local: no offset
  EXPECT_EQ(workflow_audit::formatDateTime(at), "05 Mar 2026, 07:04");
  // A time that cannot be parsed leaves createdAt empty instead of failing the record, and so ends
  // in the same dash as a missing one.
  EXPECT_EQ(workflow_audit::formatDateTime(WorkflowLog::fromJson({{"created_at", "not a time"}}).createdAt), "\u2014");
}

TEST(WorkflowAudit, ClientPagesOfTwentyOverTheLoadedEntries) {
  struct Case {
    // The page is counted from 1, while first and last are positions in the loaded list counted
    // from 0, with last excluded.
    int loaded, stored, pages, current, first, last;
  };
  // 45 entries make three pages, the last holding positions 40 to 44. A stored page outside the
  // range is clamped: 9 becomes 3 and 0 becomes 1. An empty list still has one page, with the
  // empty range 0 to 0. With 60 entries a stored page 4 shows page 3, and the same stored 4 shows
  // positions 60 to 79 once 80 are loaded, so the stored number may run ahead of the entries.
  const std::vector<Case> cases{
      {0, 1, 1, 1, 0, 0},     {45, 1, 3, 1, 0, 20},   {45, 3, 3, 3, 40, 45}, {45, 9, 3, 3, 40, 45},
      {60, 3, 3, 3, 40, 60},  {60, 4, 3, 3, 40, 60},  // page 4 before the next server page came
      {80, 4, 4, 4, 60, 80},  // and after it
      {20, 0, 1, 1, 0, 20},   {21, 2, 2, 2, 20, 21},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(workflow_audit::pageCount(c.loaded), c.pages) << c.loaded;
    EXPECT_EQ(workflow_audit::currentPage(c.stored, c.loaded), c.current) << c.loaded << " " << c.stored;
    // pageRange is handed the stored page, not the clamped one, so it must clamp for itself;
    // otherwise 9 with 45 entries would give a range beyond the end of the list.
    EXPECT_EQ(workflow_audit::pageRange(c.stored, c.loaded), (std::pair<int, int>{c.first, c.last})) << c.loaded << " " << c.stored;
  }
}

// The identifier is data, so it must not be able to add path segments, a query or a fragment to
// the location it is put into.
TEST(WorkflowLinks, AnInstanceIdentifierStaysOneSegmentOfItsOwnPage) {
  // Spaces around the identifier are trimmed, then a slash becomes %2F, a question mark %3F, an
  // equals sign %3D and a hash %23. Dots normally need no encoding, but an identifier that is
  // exactly two dots would mean the parent path, so it becomes %2E%2E; in the longer text the dots
  // can stay, because the encoded slash keeps them from being a segment of their own. The word
  // audit and blank identifiers get no location at all, so a caller must handle nullopt.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"55", "/workflows/55"},
      {" 55 ", "/workflows/55"},
      {"3f2a1c9e-0000-4000-8000-000000000001", "/workflows/3f2a1c9e-0000-4000-8000-000000000001"},
      {"../settings/general", "/workflows/..%2Fsettings%2Fgeneral"},
      {"55?tab=1#x", "/workflows/55%3Ftab%3D1%23x"},
      {"..", "/workflows/%2E%2E"},
      {"audit", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const auto& [id, location] : cases) EXPECT_EQ(workflowInstanceLocation(id), location) << '"' << id << '"';
}

}  // namespace
