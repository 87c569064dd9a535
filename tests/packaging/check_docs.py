#!/usr/bin/env python3
"""The user documentation names what the code knows, and says nothing the code disproves.

    check_docs.py <source folder>

Reads the lists from the sources themselves:
- every sensor type name the factory can make (the name table of
  Tracking/Framework/SensorTypes.cpp, for the type numbers some class
  registers with TRELVO_REGISTER_SENSOR) appears in docs/configuration.md;
- every keyword and keyword option of Tracking/Configuration/TrackingConfigurationKeywords.cpp
  appears there too;
- every "dorv://" call of World/DORV/DORVCallTable.cpp appears in docs/scenes.md;
- every error and warning code the SDK raises (logError/logWarning with a code,
  onError/onWarning with a number) has its section in docs/errors.md, in hex;
- none of the statements that said working features were missing is found in
  include/, docs/ or README.md.
Prints every miss and fails.
"""

import glob
import os
import re
import sys

# Statements that were once true and no longer are.
WRONG_STATEMENTS = [
    "is not available in this version",
    "whose sensor is not available yet",
    "(not available yet)",
    "are not part of this SDK yet",
    "so no pose is reported for them",
    "the camera's pose in the map",
]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def sources(root, pattern="**/*.cpp"):
    for path in glob.glob(os.path.join(root, pattern), recursive=True):
        relative = os.path.relpath(path, root)
        if relative.startswith(("tests" + os.sep, "build")):
            continue
        yield path


def strip_comments(text):
    """The text without its comments; string and character literals stay."""
    token = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*.*?\*/', re.S)
    return token.sub(lambda m: m.group(0) if m.group(0)[0] in "\"'" else " ", text)


def sensor_type_names(root):
    table = read(os.path.join(root, "Tracking/Framework/SensorTypes.cpp"))
    accepted = table[table.index("ACCEPTED_NAMES[]"):]
    accepted = accepted[:accepted.index("};")]
    names = re.findall(r'\{"(\w+)",\s*(\d+)\}', accepted)
    registered = set()
    for path in sources(os.path.join(root, "Tracking")):
        for number in re.findall(r"TRELVO_REGISTER_SENSOR\(\s*(\d+)\s*,", strip_comments(read(path))):
            registered.add(int(number))
    if len(names) < 20 or len(registered) < 15:
        sys.exit("the sensor name table or the registrations were not found (%d names, %d types)"
                 % (len(names), len(registered)))
    return sorted({name for name, number in names if int(number) in registered})


def keywords(root):
    text = strip_comments(read(os.path.join(root, "Tracking/Configuration/TrackingConfigurationKeywords.cpp")))
    found = set(re.findall(r'equalsKeyword\(text,\s*"(\w+)"\)', text))
    found |= set(re.findall(r'startsWith\(text,\s*"(\w+)"', text))
    options = set(re.findall(r'findOption\(text,\s*"(\w+=)"', text))
    options |= set(re.findall(r'text\.find\("(\w+)"\)', text))
    marker = re.search(r"kMarkerOptions\[\]\s*=\s*\{([^}]*)\}", text)
    if marker:
        options |= set(re.findall(r'"(\w+=?)"', marker.group(1)))
    if len(found) < 15 or len(options) < 8:
        sys.exit("the keyword parser's keywords were not found (%d keywords, %d options)" % (len(found), len(options)))
    return sorted(found), sorted(options)


def dorv_calls(root):
    text = strip_comments(read(os.path.join(root, "World/DORV/DORVCallTable.cpp")))
    calls = set(re.findall(r'"(dorv://[a-z]+)"', text))
    calls = {c for c in calls if not c.endswith("/")}
    families = re.findall(r'findCommand\(lower,\s*"(dorv://[a-z]+/)",\s*(k\w+)\)', text)
    for family, table in families:
        body = text[text.index(table + "[] = {"):]
        body = body[:body.index("};")]
        for word in re.findall(r'\{"([a-z0-9]+)(?:/\??)?",\s*\d+\}', body):
            calls.add(family + word)
    for prefix in re.findall(r'startsWith\(lower,\s*"(dorv://[a-z]+)/"\)', text):
        if not any(family.startswith(prefix + "/") for family, _ in families):
            calls.add(prefix)
    if len(calls) < 100:
        sys.exit("the call table's calls were not found (%d)" % len(calls))
    return sorted(calls)


def error_codes(root):
    codes = set()
    pattern = re.compile(r"\b(?:logError|logWarning|onError|onWarning|reportError|reportWarning)\(\s*"
                         r"(0x[0-9a-fA-F]+|\d{3,4})\s*,")
    for folder in ("TrelvoSDK", "World", "Tracking", "Rendering", "Android", "Unity", "Common", "platform"):
        for path in sources(os.path.join(root, folder)):
            for code in pattern.findall(strip_comments(read(path))):
                codes.add(int(code, 0))
    if len(codes) < 10:
        sys.exit("the error codes were not found (%d)" % len(codes))
    return sorted(codes)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    misses = []
    configuration = read(os.path.join(root, "docs/configuration.md"))
    for name in sensor_type_names(root):
        if "`" + name + "`" not in configuration:
            misses.append("docs/configuration.md does not name the sensor type `%s`" % name)
    found, options = keywords(root)
    for keyword in found:
        if not re.search(r"`" + re.escape(keyword) + r"[` ]", configuration):
            misses.append("docs/configuration.md does not name the keyword `%s`" % keyword)
    for option in options:
        if option not in configuration:
            misses.append("docs/configuration.md does not name the keyword option %s" % option)
    scenes = read(os.path.join(root, "docs/scenes.md"))
    for call in dorv_calls(root):
        if not re.search(re.escape(call) + r"(?![a-z0-9])", scenes):
            misses.append("docs/scenes.md does not name the call %s" % call)
    errors = read(os.path.join(root, "docs/errors.md"))
    for code in error_codes(root):
        if "### 0x%03x" % code not in errors:
            misses.append("docs/errors.md has no section \"### 0x%03x\"" % code)
    documents = [os.path.join(root, "README.md")]
    documents += glob.glob(os.path.join(root, "docs/*.md"))
    documents += glob.glob(os.path.join(root, "include/trelvo/**/*.h"), recursive=True)
    for path in documents:
        text = " ".join(read(path).replace("///", " ").split())
        for statement in WRONG_STATEMENTS:
            if statement in text:
                misses.append("%s says \"%s\"" % (os.path.relpath(path, root), statement))
    for miss in misses:
        print(miss)
    if misses:
        sys.exit(1)
    print("the documentation names every sensor type, keyword, scene call and error code")


if __name__ == "__main__":
    main()
