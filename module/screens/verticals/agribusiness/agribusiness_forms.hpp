#pragma once
// The record sources and forms of the farm records: what a record field picks from, and how each kind is
// entered. Sources are made once, at first use, and shared by every form that picks such a record; forms
// are built when they open.
//
//   AgriField field{.key = "farm", .label = "Farm", .kind = AgriFieldKind::record, .source = farmsSource()};
//   const AgriForm form = plantingForm();   // three steps: the crop, where, dates and yield

#include <string>

#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

// True when the form's value under `key` is missing, null or the empty text (0 and a blank count as
// values).
bool _no(const AgriValues& values, const std::string& key);

// ---- field builders ----

// A listed field whose options come from the farm settings list `list`.
AgriField agriListed(std::string key, std::string label, std::string list, bool pickFirst = true, bool required = false);
AgriField agriInput(std::string key, std::string label, AgriFieldKind kind, bool required = false,
                    std::optional<std::string> hint = std::nullopt);
AgriField agriRecord(std::string key, std::string label, const AgriRecordSource& source,
                     std::optional<std::string> hint = std::nullopt);
// "Notes", several lines.
AgriField agriNotes();

// ---- crop farming ----

// "farms": active farms, labelled with their name.
const AgriRecordSource& farmsSource();
// "fields": active fields, of the chosen farm once the form has one; "Top field (Home farm)".
const AgriRecordSource& fieldsSource();
// "seasons", labelled with their name.
const AgriRecordSource& seasonsSource();
// "crop-cycles": "Maize - Top field", the farm when there is no field, the crop alone without either.
const AgriRecordSource& plantingsSource();

// The record field that ties a record to a planting (key "crop_cycle"), offered to a business with crops
// switched on, and hidden once a mushroom batch is chosen.
AgriField _plantingField(std::string label);
// The record field that ties a record to a mushroom batch (key "mushroom_batch"), offered to a business
// with mushrooms switched on, and hidden once a planting is chosen.
AgriField agriMushroomBatchField();
// "Farm", asked only while the record is for neither a planting nor a mushroom batch.
AgriField agriOtherwiseFarmField();

AgriForm farmForm();
AgriForm fieldForm();
AgriForm seasonForm();
AgriForm plantingForm();
AgriForm fieldWorkForm();
// Marks a piece of field work done, asking what it cost; the body always says "status" "done".
AgriForm finishWorkForm();
AgriForm harvestForm();
