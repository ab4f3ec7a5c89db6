"""The module's ctypes prototypes against morvane.h: each function the
module declares exists in the header with the same result and arguments,
so the two cannot drift apart."""

import ctypes
import os
import re
import unittest

from morvane import _library

HEADER = os.path.join(os.path.dirname(__file__), "..", "..", "sdk", "include", "morvane.h")

# C types as the header writes them, and the ctypes the module must use.
_C_TYPES = {
    "MV_HANDLE": ctypes.c_void_p,
    "const char *": ctypes.c_char_p,
    "char *": ctypes.c_char_p,
    "const unsigned char *": ctypes.c_char_p,
    "unsigned char *": ctypes.c_char_p,
    "const MV_WCHAR *": ctypes.c_char_p,  # UTF-16 units the module encodes itself
    "int": ctypes.c_int,
    "unsigned int": ctypes.c_uint,
    "unsigned short": ctypes.c_ushort,
    "unsigned char": ctypes.c_ubyte,
    "int *": ctypes.POINTER(ctypes.c_int),
    "unsigned int *": ctypes.POINTER(ctypes.c_uint),
    "uint64_t *": ctypes.POINTER(ctypes.c_uint64),
    "int64_t *": ctypes.POINTER(ctypes.c_int64),
    "void *": ctypes.c_void_p,
    "double": ctypes.c_double,
}
# Results that differ from the argument form: a pointer to read bytes from.
_RESULT_TYPES = dict(_C_TYPES, **{"unsigned char *": ctypes.POINTER(ctypes.c_ubyte)})


def header_functions():
    """name: (result text, [argument type texts]) for every MV_API function."""
    with open(HEADER, encoding="utf-8") as file:
        text = re.sub(r"/\*.*?\*/", " ", file.read(), flags=re.S)
    functions = {}
    for match in re.finditer(r"MV_API\s+([^;(]*?)\b(MV_\w+)\s*\(([^)]*)\)\s*;", text):
        result, name, arguments = match.groups()
        types = []
        for argument in arguments.split(","):
            argument = " ".join(argument.split())
            if argument in ("", "void"):
                continue
            # The type is all but the last word; stars belong to the type.
            words = re.match(r"(.*?)(\**)\s*(\w+)$", argument.replace("*", " * ").strip())
            kind = " ".join((words.group(1) + words.group(2)).split()).replace(" *", " *")
            types.append(re.sub(r"\s*\*", " *", kind).replace("  ", " "))
        functions[name] = (re.sub(r"\s*\*", " *", " ".join(result.split())), types)
    return functions


class HeaderAgreementTest(unittest.TestCase):
    def test_every_prototype_matches_the_header(self):
        declared = header_functions()
        self.assertGreater(len(declared), 100)
        for name, (result, arguments) in _library._PROTOTYPES.items():
            with self.subTest(function=name):
                self.assertIn(name, declared)
                c_result, c_arguments = declared[name]
                self.assertEqual(len(arguments), len(c_arguments), c_arguments)
                for position, (ours, theirs) in enumerate(zip(arguments, c_arguments)):
                    if theirs.startswith("MV_On") or "Callback" in theirs:
                        # A callback type: the module's own CFUNCTYPE.
                        self.assertTrue(issubclass(ours, ctypes._CFuncPtr), position)
                        continue
                    self.assertIn(theirs, _C_TYPES, f"argument {position}")
                    self.assertIs(ours, _C_TYPES[theirs], f"argument {position}: {theirs}")
                self.assertIn(c_result, _RESULT_TYPES)
                self.assertIs(result, _RESULT_TYPES[c_result], c_result)


class LibraryLoadTest(unittest.TestCase):
    def test_a_library_that_cannot_load_names_the_variable(self):
        import subprocess
        import sys
        rows = ["/nonexistent/libmorvane.so.1", "/bin/true"]
        for path in rows:
            with self.subTest(path=path):
                run = subprocess.run(
                    [sys.executable, "-c", "import morvane"], capture_output=True, text=True,
                    env=dict(os.environ, MORVANE_LIBRARY=path), timeout=60)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(f"MorvaneError: libmorvane cannot be loaded from MORVANE_LIBRARY={path}",
                              run.stderr)
