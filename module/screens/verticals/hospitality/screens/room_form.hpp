#pragma once
// The room dialog: a room's number, room type and floor, added, changed or removed. A room names its floor
// by the floor's name. When the hotel has no room types or no floors yet, the dialog offers the way to the
// configuration page instead.
//
//   co_await openRoomForm(deskPage(context(), lifetime()));            // a new room
//   co_await openRoomForm(deskPage(context(), lifetime()), room);      // change or remove this one

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "data/models/restaurant/named_place.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"

// The room type the dialog shows and saves: the one picked (or stored), else the first of the list, else none.
std::optional<std::int64_t> roomFormType(std::optional<std::int64_t> picked, const std::vector<RoomTypeInfo>& types);

// The floor names offered after "Not set": each floor's name once, in list order, then the room's own floor
// when it is not empty and not among them.
std::vector<std::string> roomFormFloors(const std::vector<NamedPlace>& floors, const std::string& current);

// What Save sends for the typed number (trimmed), the room type and the floor ("" for none): always active.
RoomInfo roomFormRecord(std::optional<std::int64_t> id, const std::string& typedNumber, std::int64_t roomType,
                        std::string floor);

// Opens the dialog for `room` (none: a new room) and waits for it. A saved or removed room reloads the hotel's
// lists; the configuration link opens "/verticals/hospitality/configuration" over the page.
async::Task<void> openRoomForm(DeskPage page, std::optional<RoomInfo> room = std::nullopt);
