// Compiled as a file of the data layer: the screens layer above it is not on its include path.
#include "screens/shared/screen_registry.hpp"
