// An audit library for the dynamic loader (LD_AUDIT) that records which pages of one library's read-only
// data a run reads; scripts/startup_order.py builds and uses it.
//
//   READ_TRACE_LIBRARY  a part of the library's path ("libtavrin_app.so")
//   READ_TRACE_START    where the data begins and ends, as addresses of the library's file (hexadecimal)
//   READ_TRACE_END
//   READ_TRACE_OUTPUT   the file that gets one line per page read: its address in the library (hexadecimal)
//
// When the library has been mapped, before its relocations and initialisers run, its data pages are made
// unreadable. The first read of each page faults; the handler writes the page down and makes it readable
// again, and the read goes on. A fault anywhere else is left to the handler that was there before.
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

enum { page_size = 4096 };

static uintptr_t base, low, high;
static int output = -1;
static struct sigaction previous;

static void onFault(int signal, siginfo_t* info, void* context) {
  (void)signal;
  (void)context;
  const uintptr_t at = (uintptr_t)info->si_addr;
  if (at < low || at >= high) {
    sigaction(SIGSEGV, &previous, NULL);  // returning faults again, the ordinary way
    return;
  }
  const uintptr_t page = at & ~(uintptr_t)(page_size - 1);
  // The line is formatted by hand: a signal handler may call write but not the formatting functions.
  char line[2 * sizeof(uintptr_t) + 1];
  size_t length = sizeof line;
  line[--length] = '\n';
  uintptr_t offset = page - base;
  do {
    line[--length] = "0123456789abcdef"[offset & 15];
    offset >>= 4;
  } while (offset);
  if (write(output, line + length, sizeof line - length) < 0) {
    // nothing to do about it here: the page is still made readable, so the run goes on
  }
  mprotect((void*)page, page_size, PROT_READ);
}

unsigned int la_version(unsigned int version) { return version; }

unsigned int la_objopen(struct link_map* map, Lmid_t namespace_id, uintptr_t* cookie) {
  (void)namespace_id;
  (void)cookie;
  const char* wanted = getenv("READ_TRACE_LIBRARY");
  const char* start = getenv("READ_TRACE_START");
  const char* end = getenv("READ_TRACE_END");
  const char* file = getenv("READ_TRACE_OUTPUT");
  if (output >= 0 || !wanted || !start || !end || !file || !map->l_name || !strstr(map->l_name, wanted)) return 0;
  output = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) return 0;
  base = map->l_addr;
  // Whole pages only: a page the data shares with the next section stays readable.
  low = (base + strtoul(start, NULL, 16) + page_size - 1) & ~(uintptr_t)(page_size - 1);
  high = (base + strtoul(end, NULL, 16)) & ~(uintptr_t)(page_size - 1);
  if (high <= low) return 0;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = onFault;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &previous);
  mprotect((void*)low, high - low, PROT_NONE);
  return 0;
}
