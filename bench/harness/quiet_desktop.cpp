// Linked into every benchmark program: before main, and so before any toolkit start-up, the program asks
// the toolkit not to reach the desktop's accessibility bus, so that a run starts no bus of its own that
// outlives it, and a benchmark times no bus traffic.

#include <cstdlib>

namespace {

const bool quietDesktop = [] {
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GTK_A11Y", "none", 1);
  return true;
}();

}  // namespace
