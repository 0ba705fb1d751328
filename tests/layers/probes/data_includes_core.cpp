// Compiled as a file of the data layer: the core layer below it is on its include path.
#include "core/utils/money.hpp"
