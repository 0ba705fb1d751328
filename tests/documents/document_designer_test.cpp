// The document designer on the headless tester over a scripted server: the first template chosen, the
// controls shown by type and paper, the delayed preview, unsaved changes, saving, and a failed list.

#include "screens/documents/document_designer_content.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/repositories/documents_repository.hpp"
#include "services/screen_services_test.hpp"
#include "ui/consumer_view.hpp"
#include "ui/keys.hpp"
#include "ui/overlay.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using net::Method;
using namespace std::chrono_literals;

// The address for saving one template is this path with its type and a slash added, as in
// "quote/".
const std::string kTemplates = DocumentsRepository::kTemplatesPath;
const std::string kPreview = DocumentsRepository::kPreviewPath;

// The order and the differences matter to the tests. "quote" comes first and no type is "invoice",
// so the designer opens on it. The papers are a till roll, a4 and none, which decides whether the
// direction is offered. Two templates start at five copies, the upper limit.
json templates() {
  return json::parse(R"({"results": [
      {"doc_type": "quote", "label": "Quote", "default_title": "Quotation",
       "settings": {"paper": "thermal58", "title": "Our quote", "copies": 5}},
      {"doc_type": "pos_receipt", "label": "Till slip", "customized": true,
       "settings": {"paper": "a4", "copies": 1}},
      {"doc_type": "receipt", "label": "Receipt", "settings": {"copies": 5}}]})");
}

TEST(DocumentDesignerTest, CustomColoursMustBeSixHexDigits) {
  // The # and exactly six hex digits are required, and the stored form is in capitals. The refused
  // cases are one digit short, one too many, no #, a letter beyond f and empty text.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"#abcdef", "#ABCDEF"}, {"#0e9F6e", "#0E9F6E"}, {"#12345", std::nullopt}, {"#1234567", std::nullopt},
      {"123456", std::nullopt}, {"#12345g", std::nullopt}, {"", std::nullopt}};
  for (const auto& [typed, stored] : cases) EXPECT_EQ(designColour(typed), stored) << typed;
  // Capitals, a dash in place of an underscore and spaces around the name make no difference.
  for (const char* type : {"receipt", "POS-Receipt", " till_receipt "}) EXPECT_TRUE(isReceiptDesignerType(type)) << type;
  EXPECT_FALSE(isReceiptDesignerType("invoice"));
}

TEST(DocumentDesignerTest, ControlsReadTheStoredValuesWithinTheirRanges) {
  // Values outside the range are pulled to its nearest end: 9 copies become 5 and 0 become 1,
  // while a scale of 2 becomes 1.3 and 0.5 becomes 0.8. A fraction of a copy is cut off, so 3.7
  // gives 3. The scale 1.125 stays as it is, and only its label is rounded, from 112.5 to 113%.
  // Missing settings give one copy at 100%.
  const std::tuple<json, int, double, const char*> cases[] = {
      {json{{"copies", 9}, {"font_scale", 2}}, 5, 1.3, "130%"},
      {json{{"copies", 0}, {"font_scale", 0.5}}, 1, 0.8, "80%"},
      {json{{"copies", 3.7}, {"font_scale", 1.125}}, 3, 1.125, "113%"},
      {json::object(), 1, 1.0, "100%"}};
  for (const auto& [settings, copies, scale, percent] : cases) {
    EXPECT_EQ(designCopies(settings), copies) << settings;
    EXPECT_DOUBLE_EQ(designFontScale(settings), scale) << settings;
    EXPECT_EQ(designPercent(designFontScale(settings)), percent) << settings;
  }
  // The tiny remainder that floating-point steps can leave is rounded away before the scale is
  // stored.
  EXPECT_DOUBLE_EQ(designStoredScale(1.0500000001), 1.05);
  // A stored colour is shown in capitals; with none stored, the default happens to be the same
  // colour.
  EXPECT_EQ(designCurrentColour(json{{"accent_color", "#0e9f6e"}}), "#0E9F6E");
  EXPECT_EQ(designCurrentColour(json::object()), "#0E9F6E");

  const std::vector<std::pair<std::string, std::string>> papers{{"a4", "A4"}, {"letter", "Letter"}};
  // A missing setting shows the first option, but a stored value that is not on the list shows
  // none, so "a3" is not passed off as A4.
  EXPECT_EQ(designShownOption(json::object(), "paper", papers), "a4");
  EXPECT_EQ(designShownOption(json{{"paper", "letter"}}, "paper", papers), "letter");
  EXPECT_EQ(designShownOption(json{{"paper", "a3"}}, "paper", papers), std::nullopt);
  // Changing one column keeps the others. When "columns" is not an object, as with "all" below, it
  // is replaced by one that holds just the changed column.
  EXPECT_EQ(designColumnsWith(json{{"columns", {{"sku", false}, {"tax", true}}}}, "sku", true),
            (json{{"sku", true}, {"tax", true}}));
  EXPECT_EQ(designColumnsWith(json{{"columns", "all"}}, "tax", false), (json{{"tax", false}}));
}

class DocumentDesignerScreenTest : public ScreenServicesTest {
 protected:
  DocumentDesignerScreenTest() : ScreenServicesTest({1280, 2600}) {  // tall enough for every control
    // Set up before any test body runs, because the designer asks for a preview as soon as it has
    // a template. A test that needs another answer registers its own before open().
    http->on(Method::post, kPreview).replyText(200, "%PDF-1.7 preview", {{"Content-Type", "application/pdf"}});
  }
  // The reply for the template list must be scripted before this call, since the designer loads
  // the list while it opens.
  void open() {
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<DocumentDesignerContent>()}));
    settle();
  }
  DocumentDesignerContent& designer() { return tester.view<DocumentDesignerContent>(); }
  // Counts from the start of the test, so the preview made on opening is included.
  std::size_t previews() const { return http->requestsTo(kPreview).size(); }
  // Stops after the tap on the entry. With unsaved changes the type has not switched yet: the
  // question about discarding them is on screen, and the caller has to answer it.
  void chooseType(const std::string& label) {
    tester.tap(find::key("design-document").first());
    tester.pumpAndSettle();
    // The label can be on screen more than once while the menu is open, so the last match is
    // tapped.
    tester.tap(find::text(label).last());
    settle();
  }
};

TEST_F(DocumentDesignerScreenTest, OpensOnTheFirstTemplateAndShowsControlsByTypeAndPaper) {
  http->on(Method::get, kTemplates).reply(200, templates());
  open();
  // No invoice: the first listed template, its heading in the field, its preview asked for at once.
  EXPECT_TRUE(tester.exists(find::text("Quote")));
  // The hint is built from the template's default title, "Quotation", and not from its label,
  // "Quote".
  EXPECT_TRUE(tester.exists(find::hint("Leave empty to use \"Quotation\"")));
  EXPECT_EQ(previews(), 1u);
  EXPECT_FALSE(designer().dirty());
  EXPECT_TRUE(tester.exists(find::text("PAGE AND STYLE")));
  EXPECT_FALSE(tester.exists(find::text("Direction")));  // a till roll has no direction
  EXPECT_TRUE(tester.exists(find::text("How to pay")));
  EXPECT_TRUE(tester.exists(find::text("Signature lines")));
  EXPECT_FALSE(tester.exists(find::text("AT THE TILL")));
  EXPECT_TRUE(tester.exists(find::text("EXTRAS")));
  EXPECT_FALSE(tester.exists(find::text("Not saved")));

  // A till receipt template that is not "receipt" itself: no till section, the invoice wording stays.
  chooseType("Till slip  \u2022  customised");
  // This template is set to a4, so the direction is offered again.
  EXPECT_TRUE(tester.exists(find::text("Direction")));
  EXPECT_FALSE(tester.exists(find::text("AT THE TILL")));
  EXPECT_TRUE(tester.exists(find::text("How to pay")));

  chooseType("Receipt");
  EXPECT_TRUE(tester.exists(find::text("AT THE TILL")));
  EXPECT_FALSE(tester.exists(find::text("How to pay")));
  EXPECT_FALSE(tester.exists(find::text("Signature lines")));
  EXPECT_TRUE(tester.exists(find::text("EXTRAS")));
  // Five copies: "More" is off, "Fewer" takes one away, and then both work.
  tester.tap(find::tooltip("More"));
  tester.pumpAndSettle();
  // The tap on "More" at the limit changed nothing, so the design does not count as edited.
  EXPECT_FALSE(designer().dirty());
  tester.tap(find::tooltip("Fewer"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("4")));
  EXPECT_TRUE(designer().dirty());
}

TEST_F(DocumentDesignerScreenTest, QuickTypingAsksForOnePreviewAfterTheLastLetter) {
  http->on(Method::get, kTemplates).reply(200, templates());
  open();
  // The later counts build on this one, so the test stops here if it is wrong.
  ASSERT_EQ(previews(), 1u);
  for (const char* typed : {"Our quoteA", "Our quoteAB", "Our quoteABC"}) {
    tester.enterText(find::key("design-title"), typed);
    // Shorter than the preview delay, so the next letter arrives while the delay is still running
    // and has to start it again.
    tester.pump(150ms);
  }
  EXPECT_EQ(previews(), 1u);
  tester.pump(500ms);  // 650 ms after the last letter
  // By now 950 ms have passed since the first letter. A delay that ran from there would already
  // have fired.
  EXPECT_EQ(previews(), 1u);
  // Brings the wait to 710 ms after the last letter, so the delay must end between 650 and 710 ms.
  tester.pump(60ms);
  settle();
  const auto sent = http->requestsTo(kPreview);
  // The first request is the one made on opening; the second carries the finished title and none
  // of the half-typed ones.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(json::parse(sent[1].body)["settings"]["title"], "Our quoteABC");
  EXPECT_TRUE(tester.exists(find::text("Not saved")));
}

TEST_F(DocumentDesignerScreenTest, ASwitchTurnedOnAndOffStaysUnsavedAndSavingLoadsTheAnswer) {
  // The server's answer to the successful save: the same template with the edits made below, now
  // marked as customised.
  json saved = templates()["results"][0];
  saved["settings"]["show_logo"] = false;
  saved["settings"]["accent_color"] = "#ABCDEF";
  saved["customized"] = true;
  http->on(Method::get, kTemplates).reply(200, templates());
  // The replies are used in order, so the first save is refused and the second one succeeds.
  http->on(Method::put, kTemplates + "quote/").reply(400, {{"detail", "Settings are not valid"}}).reply(200, saved);
  open();
  tester.tap(find::key("design-show_logo"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Logo position")));
  tester.tap(find::key("design-show_logo"));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::text("Logo position")));
  EXPECT_TRUE(designer().dirty());  // "show_logo" is now present, as false

  // Five digits are ignored; six lower-case ones are stored in capitals.
  tester.enterText(find::key("design-custom-colour"), "#abcde");
  // The colour field takes over what was typed when Enter is pressed.
  tester.sendKey(ui::keys::enter);
  tester.pumpAndSettle();
  tester.enterText(find::key("design-custom-colour"), "#abcdef");
  tester.sendKey(ui::keys::enter);
  tester.pumpAndSettle();
  // A preset tapped: the custom entry shows that colour, and its swatch carries the check mark.
  tester.tap(find::key("design-swatch-#1D4ED8"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("#1D4ED8")));
  EXPECT_TRUE(tester.exists(find::icon("check").inside(find::key("design-swatch-#1D4ED8"))));
  // Typed again because the preset replaced it, and the saved body below must hold this colour.
  tester.enterText(find::key("design-custom-colour"), "#abcdef");
  tester.sendKey(ui::keys::enter);
  tester.pumpAndSettle();

  // A refused save keeps the changes unsaved and says why.
  tester.tap(find::text("Save design"));
  // The answer arrives some time after the tap, so the test waits for the message before it looks
  // at the state.
  EXPECT_TRUE(waitFor(find::text("Settings are not valid")));
  settle();
  EXPECT_TRUE(designer().dirty());

  tester.tap(find::text("Save design"));
  EXPECT_TRUE(waitFor(find::text("Design saved")));
  settle();
  EXPECT_FALSE(designer().dirty());
  const auto puts = http->requestsTo(kTemplates + "quote/");
  ASSERT_EQ(puts.size(), 2u);
  // The second request is the accepted one. It still carries the edits, so the refusal in between
  // did not lose them.
  const json sent = json::parse(puts[1].body)["settings"];
  // The stored template had no such key, so false is sent explicitly and not left out.
  EXPECT_EQ(sent["show_logo"], false);
  EXPECT_EQ(sent["accent_color"], "#ABCDEF");
  // The list is read again after the save, and the designer stays on its type.
  EXPECT_GE(http->requestsTo(kTemplates).size(), 2u);
  EXPECT_TRUE(tester.exists(find::hint("Leave empty to use \"Quotation\"")));
}

TEST_F(DocumentDesignerScreenTest, SwitchingTypeWithChangesAsksFirst) {
  http->on(Method::get, kTemplates).reply(200, templates());
  open();
  tester.enterText(find::key("design-title"), "Changed");
  tester.pumpAndSettle();
  chooseType("Receipt");
  // The taps below need this dialog, so the test stops if it did not appear.
  ASSERT_TRUE(tester.exists(find::text("Discard your changes?")));
  tester.tap(find::text("Keep editing"));
  settle();
  // Keeping the edits leaves the old type selected with the typed title still in its field.
  EXPECT_TRUE(tester.exists(find::text("Changed")));
  chooseType("Receipt");
  tester.tap(find::text("Discard"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("AT THE TILL")));
  // The newly chosen template starts from its own stored settings, so the discarded title no
  // longer counts as a change.
  EXPECT_FALSE(designer().dirty());
}

TEST_F(DocumentDesignerScreenTest, AFailedListOffersARetryAndAFailedPreviewShowsWhy) {
  // The first load fails and the retry gets the list.
  http->on(Method::get, kTemplates).reply(500, {{"detail", "Server down"}}).reply(200, templates());
  // Takes the place of the PDF answer from the constructor, so the preview after the retry fails.
  http->on(Method::post, kPreview).reply(400, {{"detail", "Unknown document type"}});
  open();
  EXPECT_TRUE(tester.exists(find::text("Could not load document designs: Server down")));
  tester.tap(find::text("Retry"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Unknown document type")));
  // A preview that fails leaves the controls usable.
  EXPECT_TRUE(tester.exists(find::text("PAGE AND STYLE")));
}

TEST_F(DocumentDesignerScreenTest, NarrowWindowsToggleBetweenControlsAndPreview) {
  // Replaces the wide window from the constructor before the designer is built; at this width the
  // controls and the preview take turns.
  tester.setWindowSize({760, 900});
  http->on(Method::get, kTemplates).reply(200, templates());
  open();
  EXPECT_TRUE(tester.exists(find::text("PAGE AND STYLE")));
  tester.tap(find::text("Preview"));
  settle();
  EXPECT_FALSE(tester.exists(find::text("PAGE AND STYLE")));
  tester.tap(find::text("Design"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("PAGE AND STYLE")));
}

}  // namespace
