#!/usr/bin/env python3
"""Cases of the module's link launcher and of the reading of a start-up run, with a stand-in linker, a few
small compiled objects and a small callgrind profile."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import link_checking_order  # noqa: E402
import startup_order  # noqa: E402


def link(stderr_lines, code=0):
    """Runs the launcher over a linker that writes `stderr_lines` and ends with `code`."""
    linker = f"import sys; sys.stderr.write({''.join(line + chr(10) for line in stderr_lines)!r}); sys.exit({code})"
    return subprocess.run([sys.executable, str(HERE / "link_checking_order.py"), sys.executable, "-c", linker],
                          capture_output=True, text=True)


class LinkCheckingOrder(unittest.TestCase):
    def test_a_name_the_build_does_not_define_fails_the_link(self):
        done = link(["ld.lld: warning: symbol ordering file: no such symbol: _ZN3old4goneEv",
                     "ld.lld: warning: symbol ordering file: no such symbol: _ZN3old5otherEv"])
        self.assertEqual(done.returncode, 1)
        self.assertIn("names 2 functions the build does not define", done.stderr)
        self.assertIn("  _ZN3old4goneEv\n", done.stderr)
        self.assertIn("  _ZN3old5otherEv\n", done.stderr)

    def test_other_copies_are_left_out_and_the_rest_passes_through(self):
        cases = {
            "a linked module": 0,
            "a failed link": 3,
        }
        lines = ["ld.lld: warning: a.o: unable to order discarded symbol: _ZNKSs7compareERKSs.isra.0",
                 "ld.lld: warning: /usr/lib/libstdc++.so: unable to order shared symbol: _ZNSs6appendEPKc",
                 "ld.lld: error: undefined symbol: _ZN4some5thingEv"]
        for name, code in cases.items():
            with self.subTest(name):
                done = link(lines, code)
                self.assertEqual(done.returncode, code)
                self.assertEqual(done.stderr, "ld.lld: error: undefined symbol: _ZN4some5thingEv\n")


@unittest.skipUnless(shutil.which("c++"), "needs a C++ compiler")
class StartupData(unittest.TestCase):
    SOURCES = {
        # its own start-up function, and an inline one every file may keep
        "started.cpp": 'inline const char* shared() { return "both"; }\n'
                       'const char* startsUp() { return shared(); }\n'
                       'namespace { __attribute__((noinline)) int helper(int x) { return x * 3; } }\n'
                       'int startedHelper(int x) { return helper(x); }\n',
        # the inline one only, and a file-local function of the same name as another file's
        "inlined.cpp": 'inline const char* shared() { return "both"; }\n'
                       'const char* later() { return shared(); }\n'
                       'namespace { __attribute__((noinline)) int helper(int x) { return x * 3; } }\n'
                       'int laterHelper(int x) { return helper(x); }\n',
        "unrelated.cpp": 'const char* elsewhere() { return "elsewhere"; }\n',
    }
    LISTED = ["_Z8startsUpv", "_Z6sharedv", "_ZN12_GLOBAL__N_16helperEi"]

    def test_the_script_names_the_files_whose_own_functions_the_start_runs(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            objects = []
            for name, source in self.SOURCES.items():
                (root / name).write_text(source)
                objects.append(str(root / (name + ".o")))
                subprocess.run(["c++", "-c", "-O0", "-ffunction-sections", "-fdata-sections", str(root / name),
                                "-o", objects[-1]], check=True)
            listing = root / "order.txt"
            listing.write_text("# the start's functions\n" + "\n".join(self.LISTED) + "\n")
            script = root / "startup_data.ld"
            done = subprocess.run([sys.executable, str(HERE / "link_checking_order.py"), f"--startup-data={script}",
                                   sys.executable, "-c", "pass", *objects, f"-Wl,-O2,--symbol-ordering-file={listing}"],
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            text = script.read_text()
            self.assertIn(f"*{objects[0]}(.rodata .rodata.*)", text)
            self.assertNotIn(objects[1], text)
            self.assertNotIn(objects[2], text)
            self.assertIn("*(.rodata._Z41__static_initialization_and_destruction_0ii* .rodata._GLOBAL__sub_I_*)", text)
            # every file's pooled constants, whether or not the start runs its functions
            self.assertIn("*(.rodata.cst2 .rodata.cst4 .rodata.cst8 .rodata.cst16 .rodata.cst32)", text)
            self.assertIn(".rodata.startup : ALIGN(0x10000) {", text)
            self.assertTrue(text.rstrip().endswith("INSERT AFTER .gcc_except_table;"))


class TypeNames(unittest.TestCase):
    def test_the_classes_of_the_starts_members_and_the_templates_over_them(self):
        cases = {
            "a class's member": ("_ZN11LoginScreen5buildERN2ui12BuildContextE",
                                 {".rodata._ZTS11LoginScreen", ".rodata._ZTS*I11LoginScreenE*"}),
            "a const member of a template in a namespace": (
                "_ZNK2ui6NodeOfINS_8ViewNodeI11LoginScreenEEE13createElementEv",
                {".rodata._ZTSN2ui6NodeOfINS_8ViewNodeI11LoginScreenEEEE"}),
            "a template class's member": (
                "_ZN18ScreenRegistrationI11LoginScreenE9buildViewERK13ScreenRequest",
                {".rodata._ZTS18ScreenRegistrationI11LoginScreenE",
                 ".rodata._ZTS*I18ScreenRegistrationI11LoginScreenEE*"}),
            "a constructor": ("_ZN5sales9OrderListC2Ev",
                              {".rodata._ZTSN5sales9OrderListE", ".rodata._ZTS*IN5sales9OrderListEE*"}),
            "a function of no class": ("_Z8startsUpv", set()),
            "a ref-qualified member of a standard library class": (
                "_ZNKRSt8optionalINSt6chrono8durationIlSt5ratioILl1ELl1000EEEEE8value_orIRKS4_EES4_OT_", set()),
        }
        for name, (function, sections) in cases.items():
            with self.subTest(name):
                found = link_checking_order.class_of(function)
                self.assertEqual(link_checking_order.type_name_sections({found} if found else set()), sections)


class FunctionsRun(unittest.TestCase):
    def test_only_the_modules_named_functions(self):
        profile = """\
version: 1
ob=/tmp/x/bin/lib/libtavrin_app.so
fn=_ZN11LoginScreen5buildERN2ui12BuildContextE
cfn=_ZN2ui4Text5buildEv
calls=1 0
fn=_ZN5Splash4tickEv'2
fn=0x00000000001234ab
fn=(below main)
ob=/tmp/x/bin/lib/libtavrin_engine.so
fn=_ZN2ui4Text5buildEv
ob=/tmp/x/bin/lib/libtavrin_app.so
fn=_ZL9helperFori.isra.0
"""
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "callgrind.out"
            path.write_text(profile)
            self.assertEqual(startup_order.functions_run(path),
                             {"_ZN11LoginScreen5buildERN2ui12BuildContextE", "_ZN5Splash4tickEv",
                              "_ZL9helperFori.isra.0"})


if __name__ == "__main__":
    unittest.main()
