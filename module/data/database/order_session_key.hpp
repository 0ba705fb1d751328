#pragma once
// The session an order belongs to, computed inside SQL from the order's stored JSON (`data_json` of
// `orders`): the first of its members "session_id", "session", "pos_session_id", "pos_session" and
// "_session_id" that is not null, an object standing for its id, cast to an integer. The index of a
// session's orders and the session filter use this very text, so that the filter runs on the index.

#include <string>

const std::string& orderSessionKeySql();
