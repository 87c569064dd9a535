#!/usr/bin/env python3
"""Every operation of the public headers carries a Doxygen comment.

    check_header_docs.py <include/trelvo folder>

An operation is a function declaration (virtual, static, exported or inline)
and an enumeration or class of the public boundary. Its documentation is a
block of "///" lines right above it, a "///<" comment behind it, or the
comment of a "/// @{" ... "/// @}" group it stands in. Special
members (constructors, destructors, copies, assignments, comparison and
arithmetic operators) and private members need none. Prints every undocumented one and fails.
"""

import os
import re
import sys

SPECIAL = re.compile(r"~|operator\s*[=!<>+\-*/\[\]]|operator\s*\(|=\s*default|=\s*delete")
DECLARATION = re.compile(r"^\s*(?:(?:virtual|static|inline|explicit|TRELVO_API|template\s*<[^>]*>)\s+)*"
                         r"[A-Za-z_][\w:<>,\s\*&]*?\b([A-Za-z_]\w*)\s*\(")
TYPE = re.compile(r"^\s*(?:class|struct|enum)\s+(?:TRELVO_API\s+)?([A-Za-z_]\w*)\s*(?::[^;{]*)?\{?\s*$")


def documented_above(lines, i):
    """Whether a /// block ends right above line i (a template line between counts)."""
    j = i - 1
    while j >= 0:
        previous = lines[j].strip()
        if previous.startswith("///"):
            return True
        if previous.startswith("template") or previous.endswith(",") or previous.endswith("(") or \
                (previous.startswith("//") and not previous.startswith("///")):
            j -= 1  # a template head, the start of a declaration, or a plain note above the block
            continue
        return False
    return False


def undocumented(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    depth_paren = 0
    classes = []
    scopes = []  # "scope" for namespaces and classes, "body" for function bodies
    in_group = False  # between "/// @{" and "/// @}" one comment serves all
    in_private = False  # private members are not part of the documented interface
    for i, line in enumerate(lines):
        stripped = line.strip()
        if stripped.startswith("/// @{"):
            in_group = True
        elif stripped.startswith("/// @}"):
            in_group = False
        code = stripped.split("//")[0]
        in_body = "body" in scopes
        opens = code.count("{")
        closes = code.count("}")
        kind = "scope" if re.match(r"^(namespace|class|struct|enum|union)\b|^(template\s*<.*>\s*)?(class|struct)\b|.*\benum\b", code) else "body"
        for _ in range(opens):
            scopes.append(kind)
        for _ in range(closes):
            if scopes:
                scopes.pop()
        if in_body:
            continue
        if stripped == "private:":
            in_private = True
        elif stripped in ("public:", "protected:") or stripped.startswith("};"):
            in_private = False
        if in_private:
            continue
        if depth_paren > 0:
            depth_paren += line.count("(") - line.count(")")
            continue
        if not stripped or stripped.startswith("//") or stripped.startswith("#"):
            continue
        m = TYPE.match(line)
        if m:
            name = m.group(1)
            classes.append(name)
            if not documented_above(lines, i):
                found.append((i + 1, "type " + name))
            continue
        m = DECLARATION.match(line)
        if not m or stripped.startswith(("return", "if ", "for ", "while ", "case ", "else", ":")):
            continue
        name = m.group(1)
        qualified = re.search(r"::\s*~?" + re.escape(name) + r"\s*\(", line) is not None
        if name in classes or SPECIAL.search(line) or qualified:
            depth_paren = line.count("(") - line.count(")")
            continue
        if not ("///<" in line or in_group or documented_above(lines, i)):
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
