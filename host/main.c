/* The program: a launcher that links the C library alone. It chooses how GLib takes its small blocks, which
   GLib reads once as it loads, then loads the desktop host (lib/libtavrin_host.so beside the executable, as
   the other libraries) and runs it with the command line. */
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Non-zero when this launcher put G_SLICE in the environment: the host takes it out again once GLib has
   read it, so the programs the client starts get the user's environment. */
__attribute__((visibility("default"))) int tavrin_launcher_set_g_slice = 0;

typedef int (*HostMain)(int argc, char** argv);

static const char kHost[] = "lib/libtavrin_host.so";

/* `<folder of the executable>/lib/libtavrin_host.so`, found from /proc/self/exe (the folder of the file itself
   where the program was started through a link): the loader's own search would look from the caller of
   dlopen, which is not this executable where a tool wraps dlopen. */
static const char* hostPath(char* path, size_t size) {
  const ssize_t length = readlink("/proc/self/exe", path, size - 1);
  if (length <= 0) return kHost + strlen("lib/");
  path[length] = '\0';
  char* slash = strrchr(path, '/');
  if (slash == NULL || (size_t)(slash + 1 - path) + sizeof kHost > size) return kHost + strlen("lib/");
  memcpy(slash + 1, kHost, sizeof kHost);
  return path;
}

int main(int argc, char** argv) {
  /* GLib's small blocks come from malloc, which gives the freed ones back to the other allocations, where
     GLib's own chunks keep them for its blocks of each size. A setting of the environment's own is kept. */
  if (getenv("G_SLICE") == NULL && setenv("G_SLICE", "always-malloc", 1) == 0) tavrin_launcher_set_g_slice = 1;
  char path[PATH_MAX];
  void* host = dlopen(hostPath(path, sizeof path), RTLD_LAZY | RTLD_GLOBAL);
  if (host == NULL) {
    fprintf(stderr, "tavrin: the desktop host could not be loaded: %s\n", dlerror());
    return 127;
  }
  HostMain entry = (HostMain)dlsym(host, "tavrin_host_main");
  if (entry == NULL) {
    fprintf(stderr, "tavrin: the desktop host has no entry: %s\n", dlerror());
    return 127;
  }
  return entry(argc, argv);
}
