// The one copy of the JSON library's code that the module's units call (see json.hpp).
#define TAVRIN_JSON_INSTANTIATE
#include "core/utils/json.hpp"
