// The shared form components on the headless tester: the quick-create dialog, the barcode field and a
// test form with the country picker.

#include <gtest/gtest.h>

#include "data/services/barcode_service.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/country_dropdown_field.hpp"
#include "core/widgets/quick_add_field.hpp"
#include "screens/shared/quick_create_dialog.hpp"
#include "screens/shared/widgets/barcode_input_field.hpp"
#include "testing/tester.hpp"
#include "ui/keys.hpp"
#include "ui/pickers.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using namespace std::chrono_literals;

// ---- quick-create dialog ----

struct CreateLog {
  // The test writes the script here (`fields`, `failWith`, `answerNone`, `slow`) and the opener
  // writes back what happened (`calls`, `answered`, `result`).
  std::vector<QuickCreateField> fields;
  std::vector<json> calls;
  std::optional<std::string> failWith;
  bool answerNone = false;
  bool slow = false;
  // Needed beside `result`, which is empty both while the dialog is open and after it was answered
  // with nothing.
  bool answered = false;
  std::optional<std::string> result;
};

async::Task<std::optional<std::string>> recordCreate(CreateLog* log, json values) {
  // Logged before the sleep and the throw, so slow and failed calls count as well. The switches
  // are read at each call, which lets a test change them while the dialog stays open; a set
  // `failWith` wins over `answerNone`.
  log->calls.push_back(values);
  if (log->slow) co_await async::sleep(1s);
  if (log->failWith) throw std::runtime_error(*log->failWith);
  if (log->answerNone) co_return std::nullopt;
  // Needs a text under "name". The form that has only a department never gets this far, because
  // its submit is refused.
  co_return values["name"].get<std::string>();
}

class QuickCreateOpener final : public ui::StatefulViewOf<CreateLog*> {
 public:
  ui::Node build(ui::BuildContext&) override {
    return QuickAddField{.field = ui::Text{.text = "Unit field"}, .tooltip = "Add unit", .onPressed = [this] { open(); }};
  }

 private:
  void open() {
    // The pointer is taken out of the props once, so both callbacks work on the test's log and not
    // on the view.
    CreateLog* log = props();
    std::function<async::Task<std::optional<std::string>>(QuickCreateValues)> onCreate = [log](QuickCreateValues values) {
      return recordCreate(log, std::move(values));
    };
    ui::spawnFor(*this, showQuickCreateOptionDialog<std::string>(context(), log->fields, "straighten", onCreate, "Add Unit"),
                 [log](std::optional<std::string> answer) {
                   log->answered = true;
                   log->result = answer;
                 });
  }
};

// Covers each way a value can come about. Without a choice, "category" sends its first option,
// "quantity", while "parent" has no options and is sent as null.
const std::vector<QuickCreateField> kUnitFields{
    {.key = "name", .label = "Name", .required = true, .hint = "e.g. Carton"},
    {.key = "symbol", .label = "Symbol", .hint = "e.g. ctn",
     .validator = [](const std::string& text) -> std::optional<std::string> {
       // Turns down one text only, so an empty symbol passes and is sent as "".
       if (text == "x") return "Symbol is taken";
       return std::nullopt;
     }},
    {.key = "category", .label = "Category", .type = QuickCreateFieldType::dropdown,
     .options = {{"quantity", "Quantity"}, {"weight", "Weight"}}},
    {.key = "parent", .label = "Parent", .type = QuickCreateFieldType::dropdown},
    {.key = "decimal_places", .label = "Decimal places", .type = QuickCreateFieldType::number, .hint = "places",
     .initialValue = "0"},
    {.key = "is_active", .label = "Active", .type = QuickCreateFieldType::toggle, .hint = "Offered in forms"},
};

class QuickCreateDialog : public ::testing::Test {
 protected:
  // The ASSERT returns from this helper alone; the calling test still goes on after a failure
  // here.
  void open(std::vector<QuickCreateField> fields = kUnitFields) {
    log.fields = std::move(fields);
    tester.pumpView(ui::view<QuickCreateOpener>(&log));
    tester.tap(find::tooltip("Add unit"));
    tester.pumpAndSettle();
    ASSERT_TRUE(tester.exists(find::text("Add Unit")));
  }
  // Settles after the press, so an answer that comes at once has already closed the dialog when
  // this returns. For a slow answer a test taps "Create" itself.
  void submit() {
    tester.tap(find::text("Create"));
    tester.pumpAndSettle();
  }
  ui::testing::Tester tester{{1280, 720}};
  CreateLog log;
};

TEST_F(QuickCreateDialog, ValidatesThenSendsTrimmedTextsSelectionsAndToggles) {
  open();
  tester.tapAt({5, 5});  // a tap outside never closes it
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("Add Unit")));

  // Three blanks trim to nothing and count as missing. The symbol is wrong at the same time, and
  // both messages must show after one press: the check does not stop at the first bad field.
  tester.enterText(find::hint("e.g. Carton"), "   ");
  tester.enterText(find::hint("e.g. ctn"), "x");
  submit();
  EXPECT_TRUE(tester.exists(find::text("Name is required")));
  EXPECT_TRUE(tester.exists(find::text("Symbol is taken")));
  EXPECT_TRUE(log.calls.empty());

  tester.enterText(find::hint("e.g. Carton"), " Carton ");
  tester.enterText(find::hint("e.g. ctn"), "");
  tester.enterText(find::hint("places"), "3 ");
  submit();
  ASSERT_EQ(log.calls.size(), 1u);
  // The number field sends the text "3", trimmed but not turned into a number, and the untouched
  // toggle sends false.
  EXPECT_EQ(log.calls[0], (json{{"name", "Carton"}, {"symbol", ""}, {"category", "quantity"}, {"parent", nullptr},
                                {"decimal_places", "3"}, {"is_active", false}}));
  EXPECT_TRUE(log.answered);
  EXPECT_EQ(log.result, "Carton");
  EXPECT_FALSE(tester.exists(find::text("Add Unit")));
}

TEST_F(QuickCreateDialog, ARequiredDropDownWithoutOptionsBlocksTheSubmit) {
  // With no options nothing can be chosen, so a required drop-down has to refuse by itself instead
  // of sending null.
  open({{.key = "department", .label = "Department", .type = QuickCreateFieldType::dropdown, .required = true}});
  submit();
  EXPECT_TRUE(tester.exists(find::text("Department is required")));
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(QuickCreateDialog, AFailureStaysInTheBannerAndAPressWhileBusyIsIgnored) {
  // The banner shows the message without its leading "Exception: ", as checked below.
  log.failWith = "Exception: A unit with this name exists";
  log.slow = true;
  open();
  tester.enterText(find::hint("e.g. Carton"), "Carton");
  tester.tap(find::text("Create"));
  // 100 ms falls inside the one-second create, so the next tap meets a busy dialog. The 2 s pumped
  // afterwards take it past the failure.
  tester.pump(100ms);
  tester.tap(find::text("Add Unit"));  // nothing else to press: the submit shows its spinner
  tester.pump(2s);
  tester.pumpAndSettle();
  EXPECT_EQ(log.calls.size(), 1u);
  EXPECT_TRUE(tester.exists(find::text("A unit with this name exists")));
  EXPECT_TRUE(tester.exists(find::text("Add Unit")));
  EXPECT_TRUE(tester.exists(find::text("Carton")));

  // The dialog still holds "Carton", so a second submit needs no typing. This time the create
  // answers nothing, which closes the dialog with an empty result and is no failure.
  log.failWith.reset();
  log.slow = false;
  log.answerNone = true;
  submit();
  EXPECT_TRUE(log.answered);
  EXPECT_EQ(log.result, std::nullopt);
  EXPECT_FALSE(tester.exists(find::text("Add Unit")));
}

TEST(EnumerationText, IsTheEnumerationsNameAPointAndTheMember) {
  EXPECT_EQ(toString(QuickCreateFieldType::dropdown), "QuickCreateFieldType.dropdown");
  EXPECT_EQ(toString(AppSnackBarType::warning), "AppSnackBarType.warning");
}

// ---- barcode field ----

class BarcodeField : public ::testing::Test {
 protected:
  // The service is a single shared instance, so listeners or a last code left by another test
  // would upset the counts here.
  BarcodeField() { BarcodeService::reset(); }
  ~BarcodeField() override {
    // Takes the fields off the screen first, so they let go of the service before it is reset.
    tester.pumpView(ui::Box{});
    BarcodeService::reset();
  }

  // Both fields write to one `scans` list with their own prefix, so a code taken by the wrong
  // field shows up as "b:" instead of "a:". Only the first asks for the scanner hint, which 700 is
  // wide enough for and 400 is not.
  ui::Node twoFields(double width) {
    return ui::Align{.alignment = ui::alignment::topLeft,
                     .child = ui::SizedBox{.width = width,
                        .child = ui::Column{.gap = 16,
                                            .children = {
                                                BarcodeInputField{.key = "a", .controller = &first,
                                                                  .onScanned = [this](const std::string& code) { scans.push_back("a:" + code); },
                                                                  .hintText = "First", .showHidHint = true},
                                                BarcodeInputField{.key = "b", .controller = &second,
                                                                  .onScanned = [this](const std::string& code) { scans.push_back("b:" + code); },
                                                                  .hintText = "Second"},
                                            }}}};
  }

  // Focus comes from the native entry on screen; here the field's node asks for it.
  void focus(const std::string& hint) {
    tester.enterText(find::hint(hint), "");
    tester.pump();
  }

  ui::testing::Tester tester{{1280, 720}};
  ui::TextController first;
  ui::TextController second;
  std::vector<std::string> scans;
};

TEST_F(BarcodeField, OneScanFillsTheFocusedFieldOnce) {
  tester.pumpView(twoFields(700));
  EXPECT_TRUE(tester.exists(find::text("USB scanner ready")));
  focus("First");
  // Two fields are on screen but one listener is attached: only the field with the focus listens.
  EXPECT_EQ(BarcodeService::instance().attachedListeners(), 1);

  // The scanner types into the focused box and ends with Enter; the service publishes the same code.
  tester.typeText("5901234123457");
  tester.sendKey(ui::keys::enter);
  // The same code comes by a second road, with a line end. Trimmed, it equals the typed one and is
  // dropped, so the box and the list hold it once.
  BarcodeService::instance().publish("5901234123457\r\n");
  tester.pump(10ms);
  EXPECT_EQ(scans, (std::vector<std::string>{"a:5901234123457"}));
  EXPECT_EQ(first.text(), "5901234123457");
  EXPECT_EQ(second.text(), "");

  // Again within 500 ms: once; after 600 ms: again.
  tester.pump(390ms);
  // 10 ms and 390 ms have passed, so this repeat comes 400 ms after the scan and is dropped.
  BarcodeService::instance().publish("5901234123457");
  tester.pump(200ms);
  // Now 600 ms after the accepted scan but only 200 ms after the dropped one. It counts, so a
  // dropped repeat must not start the 500 ms anew.
  BarcodeService::instance().publish("5901234123457");
  tester.pump();
  EXPECT_EQ(scans.size(), 2u);
  BarcodeService::instance().publish(" \t\r\n ");
  tester.pump();
  EXPECT_EQ(scans.size(), 2u);
}

TEST_F(BarcodeField, FocusHoldsOneAttachmentAndRemovalReleasesIt) {
  tester.pumpView(twoFields(400));
  EXPECT_FALSE(tester.exists(find::text("USB scanner ready")));  // under 520
  EXPECT_TRUE(tester.exists(find::tooltip("Enter barcode manually")));
  // The focus changes hands several times. A field that attached without letting go would push the
  // count above 1.
  for (int i = 0; i < 3; ++i) {
    focus("First");
    focus("Second");
  }
  EXPECT_EQ(BarcodeService::instance().attachedListeners(), 1);
  tester.sendKey(ui::keys::enter);  // an empty box: nothing
  EXPECT_TRUE(scans.empty());
  tester.pumpView(ui::Box{});
  EXPECT_EQ(BarcodeService::instance().attachedListeners(), 0);
}

TEST_F(BarcodeField, TheManualSheetGivesACodeAndClosingItChangesNothing) {
  tester.pumpView(twoFields(700));
  // Set through the controller, which is no scan: `scans` must still be empty after the sheet is
  // closed.
  second.setText("typed");
  // Both fields have a button with this tooltip; the last one belongs to the second field.
  tester.tap(find::tooltip("Enter barcode manually").last());
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("Enter Barcode")));
  tester.tap(find::tooltip("Close"));
  tester.pumpAndSettle();
  EXPECT_EQ(second.text(), "typed");
  EXPECT_TRUE(scans.empty());

  tester.tap(find::tooltip("Enter barcode manually").last());
  tester.pumpAndSettle();
  tester.enterText(find::hint("Or type barcode manually"), "  0123 ");
  tester.tap(find::tooltip("Search"));
  tester.pumpAndSettle();
  // The code from the sheet is trimmed, replaces "typed" and is reported like a scan, leading zero
  // included.
  EXPECT_EQ(second.text(), "0123");
  EXPECT_EQ(scans, (std::vector<std::string>{"b:0123"}));
}

// ---- a test form with the country picker ----

TEST(TestForm, FindsACountryByDiallingCodeAndKeepsAnUnknownStoredValue) {
  ui::testing::Tester tester({1280, 720});
  std::vector<std::string> chosen;
  // Builds the field around any stored text; `chosen` collects what it reports, so a report nobody
  // asked for would show up as an extra entry.
  auto form = [&](std::string stored) {
    return CountryDropdownField{.value = stored, .onChanged = [&](const std::string& code) { chosen.push_back(code); },
                                .labelText = "Country"};
  };
  tester.pumpView(form("Nyasaland"));
  EXPECT_TRUE(tester.exists(find::text("Nyasaland")));  // the stored text, selected as the first option
  tester.tap(find::text("Nyasaland"));
  tester.pumpAndSettle();
  // 265 is Malawi's dialling code and not part of its name, so a match proves that the search
  // looks at the codes too.
  tester.enterText(find::hint("Search countries"), "265");
  ASSERT_TRUE(tester.exists(find::tooltip("Clear search")));
  EXPECT_TRUE(tester.exists(find::text("Malawi")));
  tester.tap(find::text("Malawi"));
  tester.pumpAndSettle();
  // The field reports the two-letter code, not the name. With one entry in the list, showing and
  // opening it on an unknown value reported nothing.
  EXPECT_EQ(chosen, (std::vector<std::string>{"MW"}));
}

}  // namespace
