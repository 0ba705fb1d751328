#!/usr/bin/env python3
"""Writes cmake/startup_order.txt: the functions of the program's own libraries that run from its start to
the sign-in page, which optimised builds lay side by side at the front of each library's code.

    python3 scripts/startup_order.py [build folder ...] [--seconds N]    (default: build-bench and build)

Runs each build's program once under callgrind (valgrind) with fresh data folders, a private session bus
with an unlocked keyring, a loopback server answering 404 to everything (the sign-in page needs nothing
from it) and the display of $DISPLAY (an Xvfb of its own when there is none), stops it once the sign-in
page has had time to show, and lists every function callgrind saw run in a library of the build's bin
folder: the list holds those of all the builds named (the optimised builds inline apart, so each runs
functions of its own), and each build moves the ones it has. Functions renamed since the list was made are simply not moved; run this again after large
changes to what start-up runs.
"""

import argparse
import http.server
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

ROOT = pathlib.Path(__file__).resolve().parent.parent
INNER = "TAVRIN_STARTUP_ORDER_INNER"
HEADER = """\
# The functions of the program's own libraries that run from its start to the sign-in page (mangled
# names, one a line), which optimised builds place first in each library's code. Made by
# scripts/startup_order.py from a run of the program; a name no library defines is passed over.
"""


class NotFound(http.server.BaseHTTPRequestHandler):
    def answer(self):
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = answer

    def log_message(self, *args):
        pass


def unlock_keyring(env):
    """Starts the secrets keyring of this session, unlocked, and adds what it prints to `env`."""
    if shutil.which("gnome-keyring-daemon") is None:
        return
    for arguments, password in ((["--unlock"], b"tavrin-startup-order"), (["--start"], None)):
        done = subprocess.run(["gnome-keyring-daemon", *arguments, "--components=secrets"], input=password,
                              capture_output=True, env=env)
        for line in done.stdout.decode().splitlines():
            key, _, value = line.partition("=")
            if key and value:
                env[key] = value


def functions_run(profile, bin_folder):
    """The mangled names of the functions callgrind's `profile` shows run in an object under `bin_folder`."""
    names = set()
    ours = False
    prefix = str(bin_folder.resolve()) + os.sep
    with open(profile, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("ob="):
                ours = line[3:].strip().startswith(prefix)
            elif line.startswith("fn=") and ours:
                # callgrind marks the levels of a recursive function with 'N, and names code it has no
                # symbol for by its address or in brackets
                name = re.sub(r"'\d+$", "", line[3:].strip())
                if re.fullmatch(r"[A-Za-z_][\w.$]*", name):
                    names.add(name)
    return sorted(names)


def defined_more_than_once(bin_folder, names):
    """The `names` some library of `bin_folder` defines more than once: local copies the compiler made in each
    file (of an inline function specialised for its callers there, say), which the linker moves all together."""
    wanted = set(names)
    repeated = set()
    for library in sorted(bin_folder.glob("lib/*.so")):
        listed = subprocess.run(["nm", "--defined-only", str(library)], capture_output=True, text=True).stdout
        seen = set()
        for line in listed.splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[2] in wanted:
                if fields[2] in seen:
                    repeated.add(fields[2])
                seen.add(fields[2])
    return repeated


def run(build, seconds):
    """The functions the program of `build` runs to the sign-in page, those defined once first."""
    program = build / "bin" / "tavrin"
    if not program.exists():
        sys.exit(f"no program at {program}: build it first")
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is needed (apt install valgrind)")
    with tempfile.TemporaryDirectory(prefix="tavrin-startup-order-") as scratch:
        scratch = pathlib.Path(scratch)
        env = dict(os.environ)
        for name in ("data", "config", "cache", "runtime"):
            (scratch / name).mkdir(mode=0o700)
            env[f"XDG_{name.upper()}_HOME" if name != "runtime" else "XDG_RUNTIME_DIR"] = str(scratch / name)
        unlock_keyring(env)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), NotFound)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        xvfb = None
        if not env.get("DISPLAY"):
            read, write = os.pipe()
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                                     "-nolisten", "tcp", "-extension", "GLX"], pass_fds=[write],
                                    stderr=subprocess.DEVNULL)
            os.close(write)
            with os.fdopen(read) as display:
                env["DISPLAY"] = ":" + display.readline().strip()
        env.update({"NO_AT_BRIDGE": "1", "GSETTINGS_BACKEND": "memory",
                    "TAVRIN_API_BASE_URL": f"http://127.0.0.1:{server.server_address[1]}"})
        # valgrind runs a copy without debug information (it cannot read split DWARF); the names it reports
        # come from the symbol tables, which stay
        copy = scratch / "bin"
        shutil.copytree(build / "bin", copy, symlinks=True)
        for binary in [copy / "tavrin", *sorted(copy.glob("lib/*.so*"))]:
            if binary.is_file() and not binary.is_symlink():
                subprocess.run(["objcopy", "--strip-debug", str(binary)], check=True)
        profile = scratch / "callgrind.out"
        started = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                                    "--dump-instr=no", f"--callgrind-out-file={profile}", str(copy / "tavrin")],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            started.wait(timeout=seconds)
            sys.exit("the program ended before the sign-in page had time to show")
        except subprocess.TimeoutExpired:
            started.send_signal(signal.SIGTERM)
            started.wait()
        finally:
            server.shutdown()
            if xvfb:
                xvfb.terminate()
        names = functions_run(profile, copy)
    if not names:
        sys.exit(f"callgrind saw no function of the libraries of {build} run")
    # A name defined once comes first: those functions then lie together, with the many copies of the
    # others (of which start-up runs one or two each) after them.
    repeated = defined_more_than_once(build / "bin", names)
    return [name for name in names if name not in repeated], [name for name in names if name in repeated]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("builds", nargs="*", default=["build-bench", "build"],
                        help="optimised build folders (default build-bench and build)")
    parser.add_argument("--seconds", type=float, default=60,
                        help="how long the program runs under callgrind (the sign-in page shows after the splash)")
    arguments = parser.parse_args()
    builds = [ROOT / build if not os.path.isabs(build) else pathlib.Path(build) for build in arguments.builds]
    if os.environ.get(INNER) is None and shutil.which("dbus-run-session"):
        # a session bus of its own, so that the keyring started here is the one the program finds
        env = dict(os.environ, **{INNER: "1"})
        os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable, __file__, *map(str, builds),
                                        "--seconds", str(arguments.seconds)], env)
    once, repeated = [], []
    for build in builds:
        single, many = run(build, arguments.seconds)
        once += [name for name in single if name not in once]
        repeated += [name for name in many if name not in repeated]
    names = once + [name for name in repeated if name not in once]
    target = ROOT / "cmake" / "startup_order.txt"
    target.write_text(HEADER + "".join(name + "\n" for name in names))
    print(f"{len(names)} functions of {len(builds)} builds -> {target.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
