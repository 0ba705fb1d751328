// The staff directory's rules: codes in words, the initials a card shows, the filter pickers' choices as
// filters, the headline strip by width, when the next page is asked for, the set-up rows' subtitles and a
// position's department, and the edit dialog's inputs as the body it sends or the errors it shows.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "screens/staff/departments_screen.hpp"
#include "screens/staff/staff_dialogs.hpp"
#include "screens/staff/staff_list_screen.hpp"
#include "ui/avatar.hpp"

namespace {

using json = nlohmann::json;

// Plain functions behind the staff directory are checked with tables of inputs and expected
// results, with no screen or server. The edit dialog gets the longest check: a profile is turned
// into input texts, one or more texts are changed, and the save step must return either a body
// with just the changed fields or a list of errors. Number texts are written and read under a
// convention passed in by the caller, so both steps have to be given the same one.
TEST(StaffDirectoryRules, CodesInWordsAndInitials) {
  // Underscores, hyphens and spaces all separate words, and runs of them count once, so "a__b"
  // gives "A B". Capitals inside a word are lowered, and a code with no letters left, such as "
  // _-_ ", becomes "Unknown".
  const std::vector<std::pair<std::string, std::string>> titles{
      {"full_time", "Full Time"}, {"on_leave", "On Leave"}, {"  PART-time ", "Part Time"},
      {"a__b", "A B"},            {"", "Unknown"},          {" _-_ ", "Unknown"}};
  for (const auto& [code, words] : titles) EXPECT_EQ(staffCodeTitle(code), words) << code;

  struct Case {
    std::string fullName, employeeId, initials;
  };
  // The name wins and gives at most two initials, so three words yield "AM". A missing name falls
  // back to the employee id, and with neither the result is "?".
  for (const Case& c : std::vector<Case>{{"ann  marie banda", "E-1", "AM"},
                                         {"chikondi", "E-2", "C"},
                                         {"", "emp-9", "E"},
                                         {"   ", "", "?"},
                                         {"", "", "?"}}) {
    StaffProfileListItem member;
    member.fullName = c.fullName;
    member.employeeId = c.employeeId;
    EXPECT_EQ(ui::initialsOf(staffShownName(member)), c.initials) << c.fullName << "/" << c.employeeId;
  }
}

TEST(StaffDirectoryRules, PickerChoicesAsFilters) {
  // "all" and no choice both mean no filter; any other code passes through unchanged.
  EXPECT_EQ(staffCodeFilter(std::string("all")), std::nullopt);
  EXPECT_EQ(staffCodeFilter(std::nullopt), std::nullopt);
  EXPECT_EQ(staffCodeFilter(std::string("on_leave")), "on_leave");
  // Departments use "-1" as the choice for no filter. Text that is not a number also gives no
  // filter instead of throwing.
  EXPECT_EQ(staffDepartmentFilter(std::string("-1")), std::nullopt);
  EXPECT_EQ(staffDepartmentFilter(std::nullopt), std::nullopt);
  EXPECT_EQ(staffDepartmentFilter(std::string("12")), 12);
  EXPECT_EQ(staffDepartmentFilter(std::string("x")), std::nullopt);
}

TEST(StaffDirectoryRules, StripByWidthAndNextPage) {
  // Card width is what remains after the gaps, shared by the columns: (1036 - 3 * 12) / 4 = 250.
  // Four columns need at least 820 and two at least 520; below that a single card takes the full
  // width with a gap of 10.
  EXPECT_EQ(staffStripLayout(1036), (StaffStripLayout{4, 250, 12}));
  EXPECT_EQ(staffStripLayout(820), (StaffStripLayout{4, 196, 12}));
  EXPECT_EQ(staffStripLayout(819), (StaffStripLayout{2, 403.5, 12}));
  EXPECT_EQ(staffStripLayout(520), (StaffStripLayout{2, 254, 12}));
  EXPECT_EQ(staffStripLayout(519), (StaffStripLayout{1, 519, 10}));

  // The next page is wanted when less than 420 remains, more pages exist and no load is running.
  // 420 itself is still too far.
  EXPECT_TRUE(staffListWantsNextPage(419, true, false));
  EXPECT_FALSE(staffListWantsNextPage(420, true, false));
  EXPECT_FALSE(staffListWantsNextPage(10, false, false)) << "the last page came";
  EXPECT_FALSE(staffListWantsNextPage(10, true, true)) << "a load runs";
}

TEST(StaffDirectoryRules, SetupRowsAndPositionBodies) {
  // Parts without data are left out of the subtitle along with their separator, but the staff
  // count is always written, as 0 when the reply lacks it.
  const auto bare = StaffDepartment::fromJson({{"id", 1}, {"name", "Kitchen"}, {"staff_count", 4}});
  EXPECT_EQ(departmentRowSubtitle(bare), "4 staff");
  const auto full = StaffDepartment::fromJson({{"id", 2}, {"name", "Front"}, {"code", "FR"}, {"manager_name", "Ann"}});
  EXPECT_EQ(departmentRowSubtitle(full), "FR - 0 staff - Manager: Ann");
  const auto position = StaffPosition::fromJson(
      {{"id", 3}, {"name", "Cook"}, {"code", "CK"}, {"department_name", "Kitchen"}, {"staff_count", 2}});
  EXPECT_EQ(positionRowSubtitle(position), "CK - Kitchen - 2 staff");

  // An empty department choice is sent as null, not as an empty string, while an empty description
  // stays an empty string.
  const json none = positionBody({{"name", " Cook "}, {"description", ""}, {"is_active", true}, {"department", ""}});
  EXPECT_EQ(none, json({{"name", "Cook"}, {"description", ""}, {"is_active", true}, {"department", nullptr}}));
  // The picker holds the id as text; the body must carry it as a number.
  EXPECT_EQ(positionBody({{"name", "Cook"}, {"department", "7"}, {"is_active", false}})["department"], 7);
  EXPECT_TRUE(positionBody({{"name", "Cook"}, {"department", nullptr}})["department"].is_null());
  EXPECT_EQ(departmentBody({{"name", "  Bar "}, {"description", " drinks "}, {"is_active", false}}),
            json({{"name", "Bar"}, {"description", "drinks"}, {"is_active", false}}));
}

// Shared starting profile. It mixes amounts given as numbers and as text, and leaves out
// pay_frequency, daily_rate and notes so that their defaults show up in the inputs.
StaffProfile staffMember() {
  return StaffProfile::fromJson({{"id", 5},
                                 {"full_name", "Ann Banda"},
                                 {"phone", "0999"},
                                 {"pay_type", "salary"},
                                 {"salary", 0},
                                 {"hourly_rate", "12.5"},
                                 {"overtime_multiplier", 2},
                                 {"bank_name", "Standard"}});
}

TEST(StaffDirectoryRules, EditInputsAsBodyOrErrors) {
  const NumberConvention comma{.decimal = ".", .grouping = ","};
  const StaffProfile profile = staffMember();
  const StaffEditInputs start = staffEditInputsOf(profile, comma);
  // Zero becomes an empty field, and the unchanged check below proves that this empty text is not
  // then taken for an edit.
  EXPECT_EQ(start.salary, "") << "a salary of 0 starts empty";
  EXPECT_EQ(start.hourlyRate, "12.50");
  EXPECT_EQ(start.payFrequency, "monthly");
  EXPECT_TRUE(staffEditSave(profile, start, comma).body.empty()) << "nothing changed, nothing sent";

  struct Case {
    const char* what;
    // Applies the user's typing to a fresh copy of the starting inputs.
    std::function<void(StaffEditInputs&)> type;
    json body;
    std::vector<std::string> errors;
  };
  const std::vector<Case> cases{
      {"a grouped salary", [](StaffEditInputs& i) { i.salary = "1,500"; }, {{"salary", 1500.0}}, {}},
      {"a salary with cents", [](StaffEditInputs& i) { i.salary = " 2,250.75 "; }, {{"salary", 2250.75}}, {}},
      // A comma that groups no thousands is no grouping: "1500,50" is never 150050.
      {"a decimal comma where the comma groups", [](StaffEditInputs& i) { i.salary = "1500,50"; }, json::object(), {"salary"}},
      {"a rate grouped short", [](StaffEditInputs& i) { i.hourlyRate = "12,5"; }, json::object(), {"hourly_rate"}},
      {"letters in a rate", [](StaffEditInputs& i) { i.dailyRate = "abc"; }, json::object(), {"daily_rate"}},
      {"a currency sign", [](StaffEditInputs& i) { i.salary = "$100"; }, json::object(), {"salary"}},
      {"one bad field blocks the rest",
       [](StaffEditInputs& i) {
         // A valid change made next to a bad one: the body must stay empty, so a save is never
         // partly sent.
         i.phone = "0888";
         i.commissionRate = "5%";
       },
       json::object(),
       {"commission_rate"}},
      {"an emptied rate", [](StaffEditInputs& i) { i.hourlyRate = ""; }, {{"hourly_rate", 0}}, {}},
      {"an emptied overtime multiplier", [](StaffEditInputs& i) { i.overtimeMultiplier = " "; }, {{"overtime_multiplier", 1.5}}, {}},
      {"texts trimmed, an emptied one sent empty",
       [](StaffEditInputs& i) {
         i.name = " Ann B ";
         i.bankName = "";
         // Blanks trim to nothing, which equals the profile's missing notes, so no notes key is
         // expected. The bank name had a value, so clearing it is a change and is sent as "".
         i.notes = "  ";
       },
       {{"name", "Ann B"}, {"bank_name", ""}},
       {}},
      {"a new pay type", [](StaffEditInputs& i) { i.payType = "daily"; }, {{"pay_type", "daily"}}, {}},
  };
  for (const Case& c : cases) {
    // Copying start keeps one case's typing out of the next.
    StaffEditInputs typed = start;
    c.type(typed);
    const StaffEditSave save = staffEditSave(profile, typed, comma);
    // Whole bodies are compared, so an unchanged field that slips in fails the case. An emptied
    // rate is expected as 0, but an emptied overtime multiplier falls back to 1.5.
    EXPECT_EQ(save.body, c.body) << c.what;
    std::vector<std::string> keys;
    for (const auto& [key, message] : save.errors) {
      keys.push_back(key);
      EXPECT_EQ(message, "Enter a number") << c.what;
    }
    EXPECT_EQ(keys, c.errors) << c.what;
  }

  // A business that writes "1.500,5" drops its "." grouping, never the decimal comma.
  const NumberConvention dotted{.decimal = ",", .grouping = "."};
  // The inputs are built again under the new convention. Texts written for the other one, such as
  // "12.50", would be read here with the dot as grouping.
  StaffEditInputs typed = staffEditInputsOf(profile, dotted);
  typed.salary = "1.500,5";
  // Salary being the sole key also shows that the untouched hourly rate survives being written and
  // read with a decimal comma.
  EXPECT_EQ(staffEditSave(profile, typed, dotted).body, json({{"salary", 1500.5}}));

  // The reason is trimmed and kept for a termination; for a suspension the typed text is dropped.
  EXPECT_EQ(staffStatusReason("terminated", "  left  "), "left");
  EXPECT_EQ(staffStatusReason("suspended", "left"), "");
}

}  // namespace
