#!/usr/bin/env python3
"""Writes a C++ program that calls every public operation declared in the
public headers once: every public constructor and member function of every
class and struct, the members of every extern template instantiation, and every
free function. The declarations come from clang's AST of the headers, so a new
operation is called without a change here.

    api_calls.py <include folder> <output .cpp>

Arguments are plain values: zero, empty strings, default-constructed objects,
null for pointers to value types, scratch memory for pointers to numbers. Objects
of the library's interfaces come from the library (the SDK from its factory,
geometries, lights, radars and groups from the SDK); interfaces without such a
source are the application's and get an implementation that answers defaults.
Calls on value types each run on a fresh object; a vector holds one element.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

# Interfaces the library hands out: the expression naming the object the calls
# run on, and the expression that makes one more when a call takes one.
LIBRARY_OBJECTS = {
    "trelvo::ITrelvoSDK": ("sdkBase", "sdkBase"),
    "trelvo::ITrelvoSDKWin32": ("sdk", "sdk"),
    "trelvo::IGeometry": ("geometry", "freshGeometry()"),
    "trelvo::ILight": ("light", "sdk->createLight()"),
    "trelvo::IRadar": ("radar", "sdk->createRadar(100)"),
    "trelvo::IAnnotatedGeometriesGroup": ("group", "sdk->createAnnotatedGeometriesGroup()"),
    "trelvo::ISensorsComponent": ("sensors", "sensors"),
}
# The SDK's calls run last: they may replace the renderer that owns the others.
LAST_OBJECTS = ["trelvo::ITrelvoSDK", "trelvo::ITrelvoSDKWin32"]

ARITHMETIC = {
    "bool", "char", "signed char", "unsigned char", "short", "unsigned short", "int", "unsigned int", "long",
    "unsigned long", "long long", "unsigned long long", "float", "double", "wchar_t", "int32_t", "uint32_t",
    "int64_t", "uint64_t", "uint8_t", "int8_t", "int16_t", "uint16_t", "size_t",
}


def decode_stream(text):
    decoder = json.JSONDecoder()
    i = 0
    while True:
        while i < len(text) and text[i].isspace():
            i += 1
        if i >= len(text):
            return
        node, i = decoder.raw_decode(text, i)
        yield node


def dump_ast(include):
    headers = sorted(h for h in os.listdir(os.path.join(include, "trelvo")) if h.endswith(".h"))
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as tu:
        for h in headers:
            tu.write("#include <trelvo/%s>\n" % h)
        name = tu.name
    try:
        out = subprocess.run(
            ["clang++", "-std=c++17", "-fsyntax-only", "-I", include, "-Xclang", "-ast-dump=json", "-Xclang",
             "-ast-dump-filter=trelvo", name],
            check=True, stdout=subprocess.PIPE).stdout.decode()
    finally:
        os.unlink(name)
    return headers, list(decode_stream(out))


def extern_instantiations(include):
    found = set()
    folder = os.path.join(include, "trelvo")
    for h in os.listdir(folder):
        with open(os.path.join(folder, h)) as f:
            for m in re.finditer(r"extern\s+template\s+class\s+(\w+)\s*<\s*(.+?)\s*>\s*;", f.read()):
                found.add((m.group(1), re.sub(r"\s+", "", m.group(2)).split("::")[-1]))
    return found


class Function:
    def __init__(self, node, owner):
        self.name = node["name"]
        self.owner = owner
        self.kind = node["kind"]
        self.qual = node["type"]["qualType"]
        self.static = node.get("storageClass") == "static"
        self.virtual = node.get("virtual", False)
        self.pure = node.get("pure", False)
        self.params = [p["type"]["qualType"] for p in node.get("inner", []) if p["kind"] == "ParmVarDecl"]
        self.const = bool(re.search(r"\)\s*const(\s|$)", self.qual))

    def result_type(self):
        depth = 0
        for i in range(len(self.qual) - 1, -1, -1):
            c = self.qual[i]
            if c == ")":
                depth += 1
            elif c == "(":
                depth -= 1
                if depth == 0:
                    return self.qual[:i].strip()
        return "void"


class Record:
    def __init__(self, qname, node):
        self.qname = qname
        self.node = node
        self.methods = []
        self.ctors = []
        self.has_pure = False
        self.has_default_ctor = True
        self.has_user_ctor = False
        self.bases = [b["type"]["qualType"] for b in node.get("bases", [])]


def collect(objects, externs):
    records = {}
    functions = []
    seen = set()

    def walk(node, scope, in_record=None, access="public"):
        if node.get("id") in seen:
            return
        seen.add(node.get("id"))
        kind = node.get("kind")
        if kind == "NamespaceDecl":
            for c in node.get("inner", []):
                walk(c, scope + [node["name"]])
            return
        if kind == "FunctionDecl" and in_record is None:
            if not node.get("isImplicit") and not node.get("explicitlyDeleted"):
                functions.append(Function(node, "::".join(scope)))
            return
        name = node.get("name")
        if kind == "ClassTemplateSpecializationDecl":
            args = [c["type"]["qualType"] for c in node.get("inner", []) if c["kind"] == "TemplateArgument" and "type" in c]
            if not args or (name, re.sub(r"\s+", "", args[0]).split("::")[-1]) not in externs:
                return
            name = "%s<%s>" % (name, args[0])
        elif kind != "CXXRecordDecl" or not node.get("completeDefinition") or not name or node.get("isImplicit"):
            return
        qname = "::".join(scope + [name])
        if qname in records:
            return
        record = Record(qname, node)
        records[qname] = record
        current = "public" if node.get("tagUsed") in ("struct", "union") else "private"
        for c in node.get("inner", []):
            k = c.get("kind")
            if k == "AccessSpecDecl":
                current = c["access"]
                continue
            if k in ("CXXMethodDecl", "CXXConversionDecl", "CXXConstructorDecl") and c.get("pure"):
                record.has_pure = True
            if k == "CXXConstructorDecl" and not c.get("isImplicit"):
                record.has_user_ctor = True
            if current != "public" or c.get("isImplicit") or c.get("explicitlyDeleted"):
                continue
            if k in ("CXXMethodDecl", "CXXConversionDecl"):
                record.methods.append(Function(c, qname))
            elif k == "CXXConstructorDecl":
                record.ctors.append(Function(c, qname))
            elif k == "CXXRecordDecl" and c.get("completeDefinition") and c.get("name"):
                seen.discard(c.get("id"))
                walk(c, scope + [name], record)
        if record.has_user_ctor:
            record.has_default_ctor = any(len(f.params) == 0 for f in record.ctors)
        if node.get("tagUsed") == "union":
            del records[qname]

    for o in objects:
        walk(o, [])
    return records, functions


def unqualify_const(t):
    t = t.strip()
    return t[6:].strip() if t.startswith("const ") else t


class Writer:
    def __init__(self, records):
        self.records = records
        self.counter = 0
        self.app = sorted(q for q, r in records.items()
                          if (r.has_pure or self.abstract_by_base(r)) and q not in LIBRARY_OBJECTS)

    def abstract_by_base(self, r):
        return any(b in self.records and self.records[b].has_pure and b not in LIBRARY_OBJECTS for b in r.bases)

    def fresh(self):
        self.counter += 1
        return "a%d" % self.counter

    def impl(self, q):
        return "impl_" + q.replace("::", "_")

    # (statements before the call, argument expression)
    def arg(self, t):
        t = t.strip()
        if "(*)" in t or "(&)" in t:
            return [], "nullptr"
        if t.endswith("&&"):
            base = unqualify_const(t[:-2])
            v = self.fresh()
            return ["%s %s = make<%s>();" % (base, v, base)], "std::move(%s)" % v
        if t.endswith("&"):
            inner = t[:-1].strip()
            base = unqualify_const(inner)
            if base in LIBRARY_OBJECTS:
                return [], "*" + LIBRARY_OBJECTS[base][1]
            if base in self.app:
                return [], self.impl(base)
            if base in ("std::ostream", "std::basic_ostream<char>"):
                return [], "sink"
            v = self.fresh()
            qual = "const " if inner.startswith("const ") else ""
            return ["%s%s %s = make<%s>();" % (qual, base, v, base)], v
        if t.endswith("*"):
            pointee = t[:-1].strip()
            base = unqualify_const(pointee)
            if base == "char":
                return [], ('static_cast<const char*>("")' if pointee.startswith("const ") else "scratchChars()")
            if base in ARITHMETIC:
                return [], "reinterpret_cast<%s*>(scratch)" % pointee
            if base in LIBRARY_OBJECTS:
                return [], "static_cast<%s*>(%s)" % (base, LIBRARY_OBJECTS[base][1])
            if base in self.app:
                return [], "static_cast<%s*>(&%s)" % (base, self.impl(base))
            return [], "static_cast<%s*>(nullptr)" % pointee
        base = unqualify_const(t)
        return [], "make<%s>()" % base

    def call(self, f, target):
        pre = []
        args = []
        for p in f.params:
            s, e = self.arg(p)
            pre += s
            args.append(e)
        if f.kind == "CXXConversionDecl":
            obj = "*" + target[:-2] if target.endswith("->") else target[:-1]
            expr = "static_cast<%s>(%s)" % (f.result_type(), obj)
        else:
            expr = "%s%s(%s)" % (target, f.name, ", ".join(args))
        return pre, expr

    def statement(self, label, pre, expr):
        body = " ".join(pre + ["(void)(%s);" % expr, "called(\"%s\");" % label.replace('"', '\\"')])
        return "    { %s }" % body

    def write_impls(self, out):
        for q in self.app:
            r = self.records[q]
            pures = []
            chain = [r] + [self.records[b] for b in r.bases if b in self.records]
            for rec in chain:
                for c in rec.node.get("inner", []):
                    if c.get("kind") == "CXXMethodDecl" and c.get("pure"):
                        pures.append(Function(c, rec.qname))
            out.append("struct Impl_%s : %s {" % (q.replace("::", "_"), q))
            for f in pures:
                params = ", ".join("%s p%d" % (p, i) for i, p in enumerate(f.params))
                result = f.result_type()
                body = "" if result == "void" else " return answer<%s>();" % result
                out.append("    %s %s(%s)%s override {%s }" % (result, f.name, params, " const" if f.const else "",
                                                                  body))
            out.append("};")
            out.append("Impl_%s %s;" % (q.replace("::", "_"), self.impl(q)))

    def make_specialisations(self, out):
        declarations = []
        definitions = []
        for q, r in sorted(self.records.items()):
            if r.has_pure or self.abstract_by_base(r) or q in LIBRARY_OBJECTS:
                continue
            if "<" in q:
                element = q[q.index("<") + 1:-1]
                body = "%s v; v.push_back(make<%s>()); return v;" % (q, element)
            elif r.has_default_ctor or not r.ctors:
                continue
            else:
                s = self.call(r.ctors[0], "")
                body = " ".join(s[0]) + " return %s%s;" % (q, s[1][len(r.ctors[0].name):])
            declarations.append("template <> %s make<%s>();" % (q, q))
            definitions.append("template <> %s make<%s>() { %s }" % (q, q, body))
        out += declarations + definitions

    def program(self, headers, functions):
        out = ["// Generated by tests/packaging/api_calls.py: every public operation once.",
               "#include <cstdio>", "#include <cstdlib>", "#include <sstream>", "#include <string>",
               "#include <utility>"]
        out += ["#include <trelvo/%s>" % h for h in headers]
        out += [
            "using namespace trelvo;",
            "using namespace trelvo::stlcompat;",
            "namespace {",
            "int calls = 0;",
            "const bool verbose = std::getenv(\"API_CALLS_VERBOSE\") != nullptr;",
            "void called(const char* what) { ++calls; if (verbose) std::fprintf(stderr, \"called %s\\n\", what); }",
            "alignas(64) unsigned char scratch[1 << 16];",
            "char* scratchChars() { static char text[4096]; text[0] = 0; return text; }",
            "std::ostringstream sink;",
            "template <class T> T make() { return T(); }",
            "template <class T> T answer() { return T(); }",
            "ITrelvoSDKWin32* sdk = nullptr;",
            "ITrelvoSDK* sdkBase = nullptr;",
            "ISensorsComponent* sensors = nullptr;",
            "IGeometry* geometry = nullptr;",
            "ILight* light = nullptr;",
            "IRadar* radar = nullptr;",
            "IAnnotatedGeometriesGroup* group = nullptr;",
            "unsigned char pixels[4 * 4 * 4];",
            "IGeometry* freshGeometry()",
            "{",
            "    ImageStruct image(pixels, 4, 4, common::ECF_RGBA8, true, 1.0, nullptr, 0);",
            "    return sdk->createGeometryFromImage(String(\"api-call\"), image);",
            "}",
        ]
        self.make_specialisations(out)
        self.write_impls(out)
        out.append("}  // namespace")
        out.append("int main()")
        out.append("{")
        out += [
            "    sdk = CreateTrelvoSDKWin32(64, 48, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_WINDOW, nullptr);",
            "    if (!sdk) {",
            "        std::fprintf(stderr, \"the library handed out no SDK\\n\");",
            "        return 1;",
            "    }",
            "    sdkBase = sdk;",
            "    sensors = CreateSensorsComponent();",
            "    geometry = freshGeometry();",
            "    light = sdk->createLight();",
            "    radar = sdk->createRadar(100);",
            "    group = sdk->createAnnotatedGeometriesGroup();",
            "    if (!sensors || !geometry || !light || !radar || !group) {",
            "        std::fprintf(stderr, \"the library handed out no %s\\n\", !sensors ? \"sensors component\" : "
            "!geometry ? \"geometry\" : !light ? \"light\" : !radar ? \"radar\" : \"group\");",
            "        return 1;",
            "    }",
        ]
        # Library shutdown runs after everything else.
        late = []
        order = sorted(self.records, key=lambda q: (q in LAST_OBJECTS, q in LIBRARY_OBJECTS, q))
        for q in order:
            r = self.records[q]
            library = q in LIBRARY_OBJECTS
            app = q in self.app
            if not library and not app:
                for c in r.ctors:
                    pre, expr = self.call(c, "")
                    v = self.fresh()
                    out.append("    { %s %s %s%s; called(\"%s::%s\"); }" % (
                        " ".join(pre), q, v, expr[len(c.name):] if c.params else "", q, c.name))
            for f in r.methods:
                if f.static:
                    s = self.call(f, q + "::")
                    (late if f.name.startswith("shutdown") else out).append(self.statement(q + "::" + f.name, *s))
                    continue
                if library:
                    target = LIBRARY_OBJECTS[q][0]
                    if f.const:
                        target = "static_cast<const %s*>(%s)" % (q, target)
                    s = self.call(f, target + "->")
                elif app:
                    target = "static_cast<%s%s&>(%s)" % ("const " if f.const else "", q, self.impl(q))
                    s = self.call(f, target + ".")
                else:
                    v = self.fresh()
                    s = self.call(f, "static_cast<%s%s&>(%s)." % ("const " if f.const else "", q, v))
                    s = (["%s %s = make<%s>();" % (q, v, q)] + s[0], s[1])
                out.append(self.statement(q + "::" + f.name, *s))
        for f in functions:
            pre, expr = self.call(f, f.owner + "::")
            result = f.result_type()
            label = f.owner + "::" + f.name
            if result.endswith("*") and unqualify_const(result[:-1]) in self.records:
                line = "    { %s delete %s; called(\"%s\"); }" % (" ".join(pre), expr, label)
            else:
                line = self.statement(label, pre, expr)
            (late if f.name.startswith("shutdown") else out).append(line)
        out += ["    delete sdk;", "    delete sensors;"]
        out += late
        out.append("    std::printf(\"%d public operations called\\n\", calls);")
        out.append("    return 0;")
        out.append("}")
        return out


def main():
    include, target = sys.argv[1], sys.argv[2]
    headers, objects = dump_ast(include)
    records, functions = collect(objects, extern_instantiations(include))
    program = Writer(records).program(headers, functions)
    with open(target, "w") as f:
        f.write("\n".join(program) + "\n")


if __name__ == "__main__":
    main()
