#pragma once
// The fish-farming record kinds: ponds, stockings (fingerlings put in a pond), pond records (feed, deaths,
// weighings, water checks, treatments) and fish harvests. The server keeps each pond's fish count and the
// stock from them.
//
//   const AgriList checks = pondRecordsList().under("pond", pondId);   // asks pond=<id>
//   AgriField pond{.key = "pond", .kind = AgriFieldKind::record, .source = pondsSource()};

#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

// "aquaculture-ponds", labelled with their name; a new one is made with the pond form.
const AgriRecordSource& pondsSource();
AgriList pondsList();
AgriForm pondForm();
AgriList stockingsList();
AgriForm stockingForm();
AgriList pondRecordsList();
AgriForm pondRecordForm();
AgriList fishHarvestsList();
AgriForm fishHarvestForm();
