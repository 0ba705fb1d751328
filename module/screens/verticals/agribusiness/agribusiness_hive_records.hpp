#pragma once
// The beekeeping record kinds: apiaries (where hives stand), hives, hive checks and honey harvests. The
// server numbers a hive saved without a number and puts harvested honey into stock.
//
//   const AgriList checks = inspectionsList().under("hive", hiveId);   // asks hive=<id>
//   hivesSource().label(row) == "H-3 (Forest edge)"

#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

const AgriRecordSource& apiariesSource();
// Hives labelled with their number and their apiary in brackets.
const AgriRecordSource& hivesSource();
AgriList apiariesList();
AgriForm apiaryForm();
AgriList hivesList();
AgriForm hiveForm();
AgriList inspectionsList();
AgriForm inspectionForm();
AgriList honeyList();
AgriForm honeyForm();
