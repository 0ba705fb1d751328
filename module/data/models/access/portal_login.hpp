#pragma once
// The portal login a customer or supplier form may ask for along with its record: "create_user_account" and
// the "account_password" it is made with. The password is a secret: it goes to the server only with the
// online create, and never into a queued write or a copy kept on the device.

#include "core/utils/json.hpp"

// Whether the body asks for a portal login.
bool asksForPortalLogin(const nlohmann::json& body);
// The body without the portal login's keys.
nlohmann::json withoutPortalLogin(nlohmann::json body);
