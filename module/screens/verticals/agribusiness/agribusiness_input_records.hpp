#pragma once
// The farm's own costs as record kinds: farm inputs (each one of the business's products), input uses (a
// quantity applied on a planting, a mushroom batch, a field or a farm, taken out of stock) and labour (who
// worked, on what, and what they are owed). The server keeps the stock and the wages; the labour form only
// previews what is to pay.
//
//   const AgriList uses = inputUsesList().under("crop_cycle", plantingId);   // asks crop_cycle=<id>
//   labourForm().note({{"number_of_workers", "3"}, {"units", "2"}, {"rate", "1500"}})   // "To pay: " + 9,000

#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

// "farm-inputs", labelled with their name; a new one is made with the input form.
const AgriRecordSource& inputsSource();

AgriList inputsList();
// Added and removed, never edited.
AgriList inputUsesList();
AgriList labourList();

AgriForm inputForm();
AgriForm inputUseForm();
AgriForm labourForm();
