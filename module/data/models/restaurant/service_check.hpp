#pragma once
// What the kitchen slip reads of a restaurant or bar check, of its items and of the service settings.

#include <string>
#include <vector>

struct ServiceCheck {
  std::string number = {};
  std::string checkType = {};   // "table", "takeaway" or "tab"
  std::string tableName = {};   // empty when the check has no table
  std::string label = {};       // empty when none
  std::string serverName = {};  // empty when none

  bool isTab() const { return checkType == "tab"; }
  // The table name; else the label ("Tab: " before it on a tab); else the number.
  std::string title() const;
};

struct CheckItemModifier {
  std::string name = {};
};

struct CheckItem {
  std::string name = {};
  double quantity = 1;
  std::vector<CheckItemModifier> modifiers = {};
  std::string notes = {};  // empty for none
  int course = 1;
};

struct ServiceSettings {
  std::vector<std::string> courseNames;
  // The n-th configured course name for n from 1 to their number, else "Course " and n.
  std::string course(int n) const;
};
