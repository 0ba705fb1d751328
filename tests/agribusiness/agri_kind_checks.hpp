#pragma once
// What the record-kind tests ask of a description: the row actions a row is offered, a field by its key,
// a cell's text by its column title, the fields that values show, and the body a save sends (settings
// steps all on, every submodule on).
//
//   EXPECT_EQ(agriOffered(plansList({}), {{"id", 7}, {"status", "closed"}}), std::vector<std::string>{});
//   agriBodyFor(labourForm(), values, /*editing=*/false)

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/verticals/agribusiness/agribusiness_form_sheet.hpp"
#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

inline std::vector<std::string> agriOffered(const AgriList& list, const nlohmann::json& row) {
  std::vector<std::string> labels;
  for (const auto& action : list.actions) {
    if (action.offeredFor(row)) labels.push_back(action.label);
  }
  return labels;
}

// The first field of the key, or the first the values show when `values` is given.
inline const AgriField& agriFieldNamed(const AgriForm& form, const std::string& key, const AgriValues* values = nullptr) {
  for (const auto& step : form.steps) {
    for (const auto& field : step.fields) {
      if (field.key == key && (!values || field.shown(*values))) return field;
    }
  }
  throw std::runtime_error("no field " + key);
}

// Every field the values show, as "key label".
inline std::vector<std::string> agriShownLabels(const AgriForm& form, const AgriValues& values) {
  std::vector<std::string> shown;
  for (const auto& step : form.steps) {
    for (const auto& field : step.fields) {
      if (field.shown(values)) shown.push_back(field.key + " " + field.label);
    }
  }
  return shown;
}

inline std::string agriCell(const AgriList& list, const std::string& title, const nlohmann::json& row) {
  for (const auto& column : list.allColumns()) {
    if (column.title == title) return column.textOf(row);
  }
  throw std::runtime_error("no column " + title);
}

// What a save of the values sends, the fields they hide left out; an edit started from the same values.
inline nlohmann::json agriBodyFor(const AgriForm& form, const AgriValues& values, bool editing, const AgriValues& initial = {}) {
  return agriFormBody(form, values, values, [&values](const AgriField& field) { return field.shown(values); }, editing,
                      initial, Timestamp{});
}
