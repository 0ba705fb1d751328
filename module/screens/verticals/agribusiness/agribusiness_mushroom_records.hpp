#pragma once
// The mushroom record kinds: rooms where bags sit, batches of bags made on one day, the work done on a
// batch, each picking and the bags thrown out. The server adds up a batch's figures (weight picked,
// efficiency, losses) and money (costs by kind, sales, what is left to sell); these only read them.
//
//   const AgriList pickings = mushroomHarvestsList().under("batch", batchId);
//   _batchMoneyText(row, "costs", "labour")   // the labour cost of the batch, in the business's money

#include <optional>
#include <string>

#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

const AgriRecordSource& mushroomRoomsSource();
// Growing batches only ("running": "true"); a new one is made with the batch form.
const AgriRecordSource& mushroomBatchesSource();
// Every batch; no add button.
const AgriRecordSource& mushroomAllBatchesSource();

// The batch is growing: "incubating" or "fruiting".
bool _growing(const AgriRow& row);
// The row's "figures" value under `key` as text; empty when it or "figures" is missing.
std::string _batchFigure(const AgriRow& row, const std::string& key);
// The row's "money" value under `key`, or under `key` then `inner` when that is an object; none when a
// step is missing.
std::optional<nlohmann::json> _batchMoney(const AgriRow& row, const std::string& key,
                                          const std::optional<std::string>& inner = std::nullopt);
// `_batchMoney` in the business's currency; empty when none or no number.
std::string _batchMoneyText(const AgriRow& row, const std::string& key,
                            const std::optional<std::string>& inner = std::nullopt);

AgriList mushroomBatchesList();
AgriList mushroomRoomsList();
AgriList mushroomWorkList();
AgriList mushroomHarvestsList();
AgriList mushroomLossesList();

AgriForm mushroomRoomForm();
AgriForm mushroomBatchForm();
AgriForm mushroomWorkForm();
AgriForm mushroomHarvestForm();
AgriForm mushroomLossForm();
