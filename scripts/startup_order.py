#!/usr/bin/env python3
"""Writes cmake/startup_functions.order: the functions of the program's own libraries that run from exec
until the sign-in page is drawn, one mangled name a line, for the link to put next to each other (see
cmake/TavrinStartupLayout.cmake).

usage: scripts/startup_order.py [BUILD_DIR ...]     (default: build, as `make build` makes it)
       scripts/startup_order.py --check NM LIBRARY ...

With --check (the optimised build runs it after linking the libraries the list lays out) it reports how many
of the listed functions none of the libraries defines any more, and warns when the list has gone stale.

With several build folders (say build and build-bench, optimised differently) the list covers the names
each build's compiler gave its functions.

The program runs under valgrind's call-graph tool on an Xvfb display of its own, with a session bus of its
own, fresh data folders and a loopback server that answers 404 to everything (the sign-in page needs
nothing from it); its counts are dumped every few seconds until the sign-in page has been built and drawn,
then the program is stopped. A constructor or destructor is listed under both the name the tool gives (the complete-object
one) and the base-object one, whose body the compiler emits in a section of that name. Rerun it after
large changes to what runs at start; the list only steers the layout, so a stale one costs memory, never
correctness. Needs valgrind.

"""
import contextlib
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
OUTPUT = SOURCE / "cmake" / "startup_functions.order"
# The tool's counts are dumped every DUMP_SECONDS; a start is over one dump after the one in which the
# sign-in page was first built (so that page's first frames are in). The list is the union of STARTS starts.
SIGN_IN_PAGE = "_ZN11LoginScreen5buildERN2ui12BuildContextE"
DUMP_SECONDS = 8
STARTS = 2
START_TIMEOUT = 300


def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                             "-extension", "GLX"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as answer:
        number = answer.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return xvfb, f":{number}"


class NotFound(BaseHTTPRequestHandler):
    def answer(self):
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_HEAD = do_POST = do_PUT = do_PATCH = do_DELETE = answer

    def log_message(self, *args):
        pass


def start_server():
    server = ThreadingHTTPServer(("127.0.0.1", 0), NotFound)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def with_base_object_variant(name):
    """`name`, then its base-object twin when it is a complete-object constructor or destructor."""
    twin = re.sub(r"C1(?=[EI])|D1(?=E)", lambda marker: marker.group(0)[0] + "2", name, count=1)
    return [name] if twin == name else [name, twin]


def start_bus(env):
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                         env=env, check=True, capture_output=True, text=True).stdout.split()
    return bus[0], int(bus[1])


def executed_functions(dump, libraries):
    """The functions of `libraries` (file names) that the dump counts, in the order it first names them (a
    dict used as an ordered set)."""
    objects, functions, order = {}, {}, {}
    current = None
    line_pattern = re.compile(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$")
    with open(dump, errors="replace") as text:
        for line in text:
            match = line_pattern.match(line.rstrip("\n"))
            if not match:
                continue
            kind, number, name = match.groups()
            table = objects if kind.endswith("ob") else functions
            if name is not None:
                table[number] = name
            if kind == "ob":
                current = Path(objects[number]).name
            elif kind == "fn" and current in libraries and not functions[number].startswith("0x"):
                order.update(dict.fromkeys(with_base_object_variant(re.sub(r"'\d+$", "", functions[number]))))
    return order


@contextlib.contextmanager
def sign_in_session():
    """A scratch folder and the environment of a start that reaches the sign-in page and goes no further: an
    Xvfb display and a session bus of its own, fresh data folders and a loopback server that answers 404."""
    scratch = Path(tempfile.mkdtemp(prefix="startup-order-"))
    xvfb = None
    bus_pid = None
    server = None
    try:
        xvfb, display = start_display()
        server = start_server()
        home = scratch / "home"
        env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / ".local/share"),
                   XDG_CONFIG_HOME=str(home / ".config"), XDG_CACHE_HOME=str(home / ".cache"),
                   XDG_RUNTIME_DIR=str(scratch), DISPLAY=display, NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory",
                   TAVRIN_API_BASE_URL=f"http://127.0.0.1:{server.server_address[1]}")
        env.pop("WAYLAND_DISPLAY", None)
        env["DBUS_SESSION_BUS_ADDRESS"], bus_pid = start_bus(env)
        yield scratch, env
    finally:
        if server:
            server.shutdown()
        if bus_pid:
            subprocess.run(["kill", str(bus_pid)], stderr=subprocess.DEVNULL)
        if xvfb:
            xvfb.terminate()
        shutil.rmtree(scratch, ignore_errors=True)


def stop(run):
    if run and run.poll() is None:
        run.terminate()
        try:
            run.wait(30)
        except subprocess.TimeoutExpired:
            run.kill()


QUIET = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


def record_once(program, libraries):
    """The functions of `libraries` one start of `program` runs until its sign-in page is drawn."""
    with sign_in_session() as (scratch, env):
        run = None
        try:
            run = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no",
                                    f"--callgrind-out-file={scratch / 'callgrind.out'}", str(program)], env=env,
                                   **QUIET)
            deadline = time.monotonic() + START_TIMEOUT
            functions = {}
            sign_in_page_built = False
            for number in itertools.count(1):
                time.sleep(DUMP_SECONDS)
                if run.poll() is not None:
                    raise SystemExit("the program ended before its sign-in page")
                if time.monotonic() > deadline:
                    raise SystemExit("the program built no sign-in page")
                subprocess.run(["callgrind_control", "--dump", str(run.pid)], check=True, **QUIET)
                part = scratch / f"callgrind.out.{number}"
                while not part.exists():
                    if time.monotonic() > deadline:
                        raise SystemExit("the call-graph tool wrote no counts")
                    time.sleep(0.5)
                functions.update(executed_functions(part, libraries))
                if sign_in_page_built:
                    return functions
                sign_in_page_built = SIGN_IN_PAGE in functions
        finally:
            stop(run)


# A list of which more than this share names no function of the libraries is reported as stale (a few
# missing names are normal: the list covers more than one build's optimisation).
STALE_SHARE = 0.1


def check(nm, libraries):
    listed = [line.strip() for line in OUTPUT.read_text().splitlines() if line.strip()]
    defined = set()
    for library in libraries:
        listing = subprocess.run([nm, "--defined-only", library], capture_output=True, text=True)
        if listing.returncode != 0 or not listing.stdout.strip():
            listing = subprocess.run([nm, "-D", "--defined-only", library], check=True, capture_output=True, text=True)
        defined.update(fields[-1].split("@", 1)[0] for fields in map(str.split, listing.stdout.splitlines())
                       if len(fields) == 3)
    missing = [name for name in listed if name not in defined]
    where = OUTPUT.relative_to(SOURCE)
    if listed and len(missing) > STALE_SHARE * len(listed):
        print(f"warning: {where} is stale: {len(missing)} of its {len(listed)} functions no longer exist "
              f"(first: {missing[0]}); run scripts/startup_order.py build to rewrite it")
    else:
        print(f"{where}: {len(listed) - len(missing)} of its {len(listed)} functions are in the libraries")


def readable_copy(folder, into):
    """A copy of the program's folder whose programs and libraries keep their symbols but not their debug
    information: the call-graph tool needs only the symbols, and its reader gives up on the split debug
    information the LLVM linker writes."""
    copy = into / folder.name
    shutil.copytree(folder, copy, symlinks=True)
    for path in copy.rglob("*"):
        if path.is_file() and not path.is_symlink():
            with open(path, "rb") as head:
                elf = head.read(4) == b"\x7fELF"
            if elf:
                subprocess.run(["objcopy", "--strip-debug", str(path)], check=True)
    return copy


def main():
    if sys.argv[1:2] == ["--check"]:
        check(sys.argv[2], sys.argv[3:])
        return
    builds = [Path(b).resolve() for b in (sys.argv[1:] or ["build"])]
    order = {}
    for build in builds:
        program = build / "bin" / "tavrin"
        if not program.exists():
            raise SystemExit(f"{program} is not built")
        libraries = {p.name for p in (build / "bin" / "lib").glob("libtavrin_*.so")}
        with tempfile.TemporaryDirectory(prefix="startup-order-bin-") as scratch:
            copy = readable_copy(build / "bin", Path(scratch))
            for _ in range(STARTS):
                order.update(record_once(copy / "tavrin", libraries))
    OUTPUT.write_text("".join(f"{name}\n" for name in order))
    print(f"{OUTPUT.relative_to(SOURCE)}: {len(order)} functions")

if __name__ == "__main__":
    main()
