// Compiled as a file of the core layer: the data layer above it is not on its include path.
#include "data/services/api_service.hpp"
