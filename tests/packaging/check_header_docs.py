#!/usr/bin/env python3
"""Every operation of the public headers carries a Doxygen comment.

    check_header_docs.py <include/trelvo folder>

An operation is a function declaration (virtual, static, exported or inline)
and an enumeration or class of the public boundary. Its documentation is a
block of "///" lines right above it, a "///<" comment behind it, or the
comment of a "/// @{" ... "/// @}" group it stands in. Special
members (constructors, destructors, copies, assignments, comparison and
arithmetic operators) need none. Prints every undocumented one and fails.
"""

import os
import re
import sys

SPECIAL = re.compile(r"~|operator\s*[=!<>+\-*/\[\]]|operator\s*\(|=\s*default|=\s*delete")
DECLARATION = re.compile(r"^\s*(?:(?:virtual|static|inline|explicit|TRELVO_API|template\s*<[^>]*>)\s+)*"
                         r"[A-Za-z_][\w:<>,\s\*&]*?\b([A-Za-z_]\w*)\s*\(")
TYPE = re.compile(r"^\s*(?:class|struct|enum)\s+(?:TRELVO_API\s+)?([A-Za-z_]\w*)\s*(?::[^;{]*)?\{?\s*$")


def undocumented(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    depth_paren = 0
    classes = []
    in_group = False  # between "/// @{" and "/// @}" one comment serves all
    for i, line in enumerate(lines):
        stripped = line.strip()
        if stripped.startswith("/// @{"):
            in_group = True
        elif stripped.startswith("/// @}"):
            in_group = False
        if depth_paren > 0:
            depth_paren += line.count("(") - line.count(")")
            continue
        if not stripped or stripped.startswith("//") or stripped.startswith("#"):
            continue
        m = TYPE.match(line)
        if m:
            name = m.group(1)
            classes.append(name)
            documented = i > 0 and lines[i - 1].strip().startswith("///")
            if not documented:
                found.append((i + 1, "type " + name))
            continue
        m = DECLARATION.match(line)
        if not m or stripped.startswith(("return", "if ", "for ", "while ", "case ", "else", ":")):
            continue
        name = m.group(1)
        if name in classes or SPECIAL.search(line) or name in ("TRELVO_API",):
            depth_paren = line.count("(") - line.count(")")
            continue
        j = i - 1
        documented = "///<" in line or in_group
        while j >= 0 and not documented:
            previous = lines[j].strip()
            if previous.startswith("///"):
                documented = True
            elif previous.endswith(",") or previous.endswith("(") or previous.startswith("//"):
                j -= 1  # the start of a declaration or a plain note above the comment block
                continue
            break
        if not documented:
            found.append((i + 1, name))
        depth_paren = line.count("(") - line.count(")")
    return found


def main(folder):
    failures = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".h"):
            continue
        for line, what in undocumented(os.path.join(folder, name)):
            print("%s:%d: %s has no /// comment" % (name, line, what))
            failures += 1
    if failures:
        print("%d undocumented operations" % failures)
        return 1
    print("every operation of %s is documented" % folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
