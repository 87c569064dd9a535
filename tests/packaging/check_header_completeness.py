#!/usr/bin/env python3
"""Every public header makes complete the interfaces it names.

    check_header_completeness.py <C++ compiler> <include folder>

For each header of <include folder>/trelvo, every interface of the public
headers (a class named I...) that the header names (an application may get a
pointer to it from there and call it) must be complete after including that
header alone. Names that
cannot be complete there are listed in ALLOWED with the reason. Compiles one
translation unit per header (syntax only) and fails on the first that does
not compile.
"""

import os
import re
import subprocess
import sys
import tempfile

# header -> classes it may leave incomplete
ALLOWED = {
    # GeometryHit and RenderEvent carry an IGeometry*; IGeometry.h includes
    # TrelvoTypes.h, so the reverse would be a cycle.
    "TrelvoTypes.h": {"IGeometry"},
}


def public_interfaces(folder):
    """Qualified names of the interfaces (classes named I...) the headers define."""
    names = {}
    for name in os.listdir(folder):
        if not name.endswith(".h"):
            continue
        spaces = []
        for line in open(os.path.join(folder, name), encoding="utf-8"):
            m = re.match(r"^namespace\s+(\w+)\s*\{", line)
            if m:
                spaces.append(m.group(1))
                continue
            if re.match(r"^\}\s*//\s*namespace", line) and spaces:
                spaces.pop()
                continue
            m = re.match(r"^(?:class|struct)\s+(?:TRELVO_API\s+)?(I[A-Z]\w*)\s*(?::[^;{]*)?\{", line)
            if m:
                names[m.group(1)] = "::".join(spaces + [m.group(1)])
    return names


def main(compiler, include):
    folder = os.path.join(include, "trelvo")
    interfaces = public_interfaces(folder)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for header in sorted(os.listdir(folder)):
            if not header.endswith(".h"):
                continue
            text = open(os.path.join(folder, header), encoding="utf-8").read()
            text = re.sub(r"//.*", "", text)
            named = sorted(n for n in set(re.findall(r"\b[A-Za-z_]\w*\b", text)) & set(interfaces)
                           if n not in ALLOWED.get(header, set()))
            source = os.path.join(work, "check.cpp")
            with open(source, "w") as f:
                f.write("#include <trelvo/%s>\n" % header)
                for n in named:
                    f.write('static_assert(sizeof(%s) > 0, "%s");\n' % (interfaces[n], n))
            result = subprocess.run([compiler, "-std=c++17", "-fsyntax-only", "-I", include, source],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                failures += 1
                print("%s leaves incomplete what it names:" % header)
                print("\n".join(l for l in result.stderr.splitlines() if "error" in l))
    if failures:
        return 1
    print("every public header makes complete the interfaces it names")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
