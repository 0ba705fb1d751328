// The desktop host. Until the host is built this only proves the executable links and runs.
#include <cstdio>

int main() {
  std::puts("tavrin");
  return 0;
}
