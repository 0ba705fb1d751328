#pragma once
// Which register a cashier may sell on: the rules the till's session gate, the till's start-up and the
// open-session screen share. Plain functions of a register and the signed-in user.
//
// A register is open when it says so, names a current session, or reports the status "open" or
// "paused". It is the user's when it is open and its current cashier text (trimmed, lower-cased) equals
// the user's e-mail or name, or holds one of them (a full name followed by an e-mail in brackets). A
// register may be chosen when it is not open or is the user's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/models/auth/user.hpp"
#include "data/models/pos_session/register.hpp"

namespace register_rules {

bool isOpen(const Register& value);
bool belongsToUser(const Register& value, const User* user);
bool canBeSelected(const Register& value, const User* user);

// The register to propose first: the user's, else the first selectable one bound to a device, else the
// first one not open, else the first of the list; none for an empty list. With a preferred id, the
// register of that id (or the first of the list when none has it) comes first when it can be selected.
const Register* bestRegisterForUser(const std::vector<Register>& registers, const User* user,
                                    std::optional<std::int64_t> preferredId = std::nullopt);

// "Code • Branch: … • Stock: … • Location • <status>", the parts that are not blank.
std::string subtitle(const Register& value, const User* user);
// "Name (Code) - Your session", "Name (Code) - In use" or "Name (Code)".
std::string optionLabel(const Register& value, const User* user);
// The words a register picker searches.
std::string searchText(const Register& value);

// The opening float as an opening-cash text, in the business's convention: whole numbers without
// decimals, others with two.
std::string floatText(double openingFloat);
// A typed opening cash (`readTypedNumber`); 0 for a blank text, none for one that does not read.
std::optional<double> readOpeningCash(const std::string& text);

}  // namespace register_rules
