#!/usr/bin/env python3
"""The functions of the program's module that run from its start to the sign-in page, which optimised builds
place side by side at the front of the module's code (module/startup_order/<build type>.txt).

    python3 scripts/startup_order.py write BUILD...   lists them anew from runs of each build's program
    python3 scripts/startup_order.py check BUILD...   fails when two starts call a function its list lacks

BUILD is an optimised build folder (build, build-bench); each build type has its list, as the builds
inline apart. Each run starts the build's program under callgrind (valgrind) with fresh data folders, a
private session bus with an unlocked keyring, a loopback server answering 404 to everything (the sign-in
page needs nothing from it) and the display of $DISPLAY (an Xvfb of its own when there is none), and stops
it once the sign-in page has had time to show. The module's link fails on a name of its list the build does
not define (module/CMakeLists.txt), so together the two tell when the list has gone stale.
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
MODULE = "libtavrin_app.so"
INNER = "TAVRIN_STARTUP_ORDER_INNER"
SIGN_IN_PAGE = "11LoginScreen5build"  # in the mangled name of LoginScreen::build
HEADER = """\
# The functions of the program's module that run from its start to the sign-in page (mangled names, one a
# line), which this build type places first in the module's code. Made by scripts/startup_order.py write;
# the module's link fails on a name here that it does not define.
"""


class NotFound(http.server.BaseHTTPRequestHandler):
    def answer(self):
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = answer

    def log_message(self, *args):
        pass


def build_type(build):
    cache = build / "CMakeCache.txt"
    if not cache.exists():
        sys.exit(f"{build} is not a configured build folder")
    found = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", cache.read_text(), re.MULTILINE)
    kind = found.group(1).strip().lower() if found else ""
    if kind in ("", "debug"):
        sys.exit(f"{build} is not an optimised build: only those order the module's functions")
    return kind


def list_file(build):
    return ROOT / "module" / "startup_order" / f"{build_type(build)}.txt"


def read_list(path):
    if not path.exists():
        return []
    return [line.strip() for line in path.read_text().splitlines() if line.strip() and not line.startswith("#")]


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


def module_functions(module):
    """The names of the functions `module` defines (its code's symbols, local ones included)."""
    listed = subprocess.run(["nm", "--defined-only", str(module)], capture_output=True, text=True, check=True)
    return {fields[2] for fields in map(str.split, listed.stdout.splitlines())
            if len(fields) == 3 and fields[1] in "tTwW"}


def functions_run(profile):
    """The mangled names of the functions callgrind's `profile` shows run in the module."""
    names = set()
    ours = False
    with open(profile, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("ob="):
                ours = pathlib.Path(line[3:].strip()).name == MODULE
            elif line.startswith("fn=") and ours:
                # callgrind marks the levels of a recursive function with 'N, and names code it has no
                # symbol for by its address or in brackets
                name = re.sub(r"'\d+$", "", line[3:].strip())
                if re.fullmatch(r"[A-Za-z_][\w.$]*", name):
                    names.add(name)
    return names


def run(build, seconds):
    """The functions of the module the program of `build` runs to its sign-in page."""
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
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x720x24",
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
        names = functions_run(profile)
    if not any(SIGN_IN_PAGE in name for name in names):
        return None
    return names & module_functions(build / "bin" / "lib" / MODULE)


def start(build, seconds):
    """What `run` finds, given twice the time once where a busy machine kept the sign-in page from showing."""
    for allowed in (seconds, 2 * seconds):
        names = run(build, allowed)
        if names is not None:
            return names
    sys.exit(f"the program of {build} did not build its sign-in page within {2 * seconds:g} s under callgrind: "
             "give it more --seconds")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["write", "check"])
    parser.add_argument("builds", nargs="+", help="optimised build folders (build, build-bench)")
    parser.add_argument("--seconds", type=float, default=60,
                        help="how long the program runs under callgrind (the sign-in page shows after the splash)")
    parser.add_argument("--runs", type=int, default=2, help="runs a list is written from (what each run calls)")
    arguments = parser.parse_args()
    builds = [ROOT / build if not os.path.isabs(build) else pathlib.Path(build) for build in arguments.builds]
    if os.environ.get(INNER) is None and shutil.which("dbus-run-session"):
        # a session bus of its own, so that the keyring started here is the one the program finds
        env = dict(os.environ, **{INNER: "1"})
        os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable, __file__, arguments.mode,
                                        *map(str, builds), "--seconds", str(arguments.seconds),
                                        "--runs", str(arguments.runs)], env)
    failed = False
    for build in builds:
        target = list_file(build)
        if arguments.mode == "write":
            names = set()
            for _ in range(max(1, arguments.runs)):
                names |= start(build, arguments.seconds)
            target.parent.mkdir(exist_ok=True)
            target.write_text(HEADER + "".join(name + "\n" for name in sorted(names)))
            print(f"{len(names)} functions of {build.name} -> {target.relative_to(ROOT)}")
            continue
        listed = set(read_list(target))
        missing = start(build, arguments.seconds) - listed
        if missing:
            # A function that only some starts call (a callback that races the first frame) is no sign of a
            # stale list: a missing one counts where a second start calls it too.
            missing &= start(build, arguments.seconds)
        missing = sorted(missing)
        if missing:
            failed = True
            print(f"{build.name}: the start calls {len(missing)} functions of {MODULE} that "
                  f"{target.relative_to(ROOT)} does not list, e.g.:")
            for name in missing[:20]:
                print("  " + name)
            print(f"run: python3 scripts/startup_order.py write {build.name}")
        else:
            print(f"{build.name}: {target.relative_to(ROOT)} lists every function the start calls")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
