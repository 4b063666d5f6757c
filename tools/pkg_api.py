#!/usr/bin/env python3
"""Reads the binding descriptions (.pkg files, following their $pfile lists) and writes, for the
Lua language server, an annotation file of every class, method, field, free function and constant
they bind, or the Markdown reference of the same names with their arguments and results.

    pkg_api.py annotations [--extra FILE.lua] OUT.lua PKG...   (FILE.lua: hand-written, appended)
    pkg_api.py addon [--extra FILE.lua] FOLDER PKG...   (the same as a language-server addon:
        FOLDER/config.json and FOLDER/library/quarnel.lua)
    pkg_api.py luacheck [--extra FILE.lua] OUT.luacheckrc PKG...   (a luacheck configuration
        whose `quarnel` std reads every bound global and those FILE.lua declares)
    pkg_api.py reference OUT.md PKG...
    pkg_api.py reference --check FILE.md PKG...   (fails when FILE.md differs from what it would write)

Each PKG is a module's top file (engine/script/pkg/Engine.pkg, bindings/pkg/Quarnel.pkg); the
modules are written in the order given.
"""

import os
import re
import sys

NUMBER_TYPES = {"int", "float", "double", "long", "short", "char", "unsigned", "size_t", "lua_Number",
                "uint32_t", "int32_t", "int64_t", "uint64_t", "GLenum", "GLuint", "GLint", "GLfloat"}
STRING_TYPES = {"char*", "string", "std::string", "_cstring"}


class Function:
    def __init__(self, lua, result, args, static, const):
        self.lua, self.result, self.args, self.static, self.const = lua, result, args, static, const


class Class:
    def __init__(self, cpp, bases, module):
        self.cpp, self.bases, self.module = cpp, bases, module
        self.lua = cpp
        self.template = None
        self.members = []  # Function, in declaration order
        self.fields = []  # (name, type)
        self.index = None  # element type of operator[]
        self.constructors = []  # argument lists


class Module:
    def __init__(self, name):
        self.name = name
        self.classes = []
        self.functions = []
        self.constants = []  # (name, value or None); resolve_constants() gives every value it can
        self.enums = set()  # enum type names: numbers in Lua


def read_pkg(path, seen=None):
    """The text of a .pkg file with its $pfile inclusions expanded in place."""
    out = []
    here = os.path.dirname(path)
    with open(path) as f:
        for line in f:
            m = re.match(r'\s*\$pfile\s+"([^"]+)"', line)
            if m:
                out.append(read_pkg(os.path.join(here, m.group(1))))
            else:
                out.append(line)
    return "".join(out)


def clean(text):
    text = re.sub(r"\$\{.*?\$\}", "", text, flags=re.S)        # embedded C++ blocks
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"^\s*\$[^\n]*", "", text, flags=re.M)    # $#include, $using and the like
    return text


def split_args(text, angles=True):
    """The comma-separated items of `text`, commas inside brackets (and, with `angles`, inside
    template angle brackets) kept."""
    args, depth, cur = [], 0, ""
    for ch in text:
        if ch in ("(<[{" if angles else "([{"):
            depth += 1
        elif ch in (")>]}" if angles else ")]}"):
            depth -= 1
        if ch == "," and depth == 0:
            args.append(cur)
            cur = ""
        else:
            cur += ch
    if cur.strip():
        args.append(cur)
    return [a.strip() for a in args if a.strip() and a.strip() != "void"]


def parse_arg(text, i):
    default = None
    if "=" in text:
        text, default = [p.strip() for p in text.split("=", 1)]
    m = re.match(r"^(.*?[\s\*&])([A-Za-z_]\w*)$", text)
    type_only = m and m.group(2) in ("int", "char", "short", "long", "double") and \
        m.group(1).strip() in ("unsigned", "signed", "const", "const unsigned", "long")
    if m and m.group(1).strip() not in ("", "const") and not type_only:
        ctype, name = m.group(1).strip(), m.group(2)
    else:
        ctype, name = text, "arg%d" % i
    if name in LUA_KEYWORDS:
        name += "_"
    return {"type": ctype, "name": name, "optional": default is not None}


def parse(pkg, module_name):
    module = Module(module_name)
    text = clean(read_pkg(pkg))
    stack = []
    pos = 0
    n = len(text)
    while pos < n:
        rest = text[pos:]
        ws = re.match(r"\s+", rest)
        if ws:
            pos += ws.end()
            continue
        m = re.match(r"#\s*define\s+(\w+)[ \t]+([^\n]*)", rest)
        if m:
            value = m.group(2).strip()
            module.constants.append((m.group(1), value or None))
            pos += m.end()
            continue
        m = re.match(r"#[^\n]*", rest)
        if m:
            pos += m.end()
            continue
        m = re.match(r"(class|struct)\s+(\w+)\s*(:\s*([^{]*))?\{", rest)
        if m:
            bases = [re.sub(r"^(public|protected|private)\s+", "", b.strip()) for b in (m.group(4) or "").split(",")
                     if b.strip()]
            cls = Class(m.group(2), bases, module_name)
            module.classes.append(cls)
            stack.append(cls)
            pos += m.end()
            continue
        m = re.match(r"(typedef\s+)?enum\s*(\w+)?\s*\{(.*?)\}\s*(\w+)?\s*;", rest, flags=re.S)
        if m:
            module.enums.update(name for name in (m.group(2), m.group(4)) if name)
            previous = None  # the enumerator before, as an expression: one without a value follows it
            for item in split_args(m.group(3), angles=False):  # values may shift: 1 << 2
                name, _, value = item.partition("=")
                name, value = name.strip(), value.strip()
                if not name:
                    continue
                if not value:
                    value = "0" if previous is None else "(%s) + 1" % previous
                module.constants.append((name, value))
                previous = name
            pos += m.end()
            continue
        m = re.match(r"\}\s*;", rest)
        if m:
            stack.pop()
            pos += m.end()
            continue
        m = re.match(r"TOLUA_TEMPLATE_BIND\s*\(\s*(\w+)\s*,\s*([^)]*)\)", rest)
        if m:
            cls = stack[-1]
            cls.template = (m.group(1), m.group(2).strip())
            cls.lua = "%s_%s_" % (cls.cpp, re.sub(r"\W", "_", cls.template[1]))
            pos += m.end()
            continue
        end = rest.find(";")
        if end < 0:
            break
        declaration(rest[:end].strip(), stack[-1] if stack else None, module)
        pos += end + 1
    return module


def constant_value(expression, known):
    """The integer value of a C constant expression over integers and the constants in `known`,
    or None when it is something else (a string, a cast, a call)."""
    import ast
    text = re.sub(r"\b(0[xX][0-9a-fA-F]+|\d+)[uUlL]+\b", r"\1", expression.strip())
    text = text.replace("/", "//")
    try:
        tree = ast.parse(text, mode="eval")
    except SyntaxError:
        return None

    def value(node):
        if isinstance(node, ast.Expression):
            return value(node.body)
        if isinstance(node, ast.Constant) and isinstance(node.value, int) and not isinstance(node.value, bool):
            return node.value
        if isinstance(node, ast.Name):
            if known.get(node.id) is None:
                raise ValueError(node.id)
            return known[node.id]
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, (ast.USub, ast.UAdd, ast.Invert)):
            v = value(node.operand)
            return -v if isinstance(node.op, ast.USub) else v if isinstance(node.op, ast.UAdd) else ~v
        if isinstance(node, ast.BinOp):
            ops = {ast.Add: lambda a, b: a + b, ast.Sub: lambda a, b: a - b, ast.Mult: lambda a, b: a * b,
                   ast.FloorDiv: lambda a, b: int(a / b), ast.Mod: lambda a, b: a % b, ast.LShift: lambda a, b: a << b,
                   ast.RShift: lambda a, b: a >> b, ast.BitOr: lambda a, b: a | b, ast.BitAnd: lambda a, b: a & b,
                   ast.BitXor: lambda a, b: a ^ b}
            op = ops.get(type(node.op))
            if op:
                return op(value(node.left), value(node.right))
        raise ValueError(ast.dump(node))

    try:
        return value(tree)
    except (ValueError, ZeroDivisionError):
        return None


def resolve_constants(modules):
    """Turns every constant's expression into its integer value (None where it has none), in order:
    an enumerator may name the ones before it, also those of an earlier module."""
    known = {}
    for mod in modules:
        resolved = []
        for name, expression in mod.constants:
            v = constant_value(expression, known) if expression is not None else None
            known[name] = v
            resolved.append((name, v))
        mod.constants = resolved


def declaration(text, cls, module):
    text = re.sub(r"\b(tolua_outside|virtual|inline|explicit|extern)\b", "", text).strip()
    if not text:
        return
    if "(" not in text:
        if cls is None:
            return
        m = re.match(r"^(.*?[\s\*&])(\w+)\s*(\[[^\]]*\])?$", text)
        if m:
            ctype = m.group(1).strip()
            if m.group(3) and ctype == "char":
                ctype = "char*"
            cls.fields.append((m.group(2), ctype))
        return
    head, _, tail = text.partition("(")
    depth, args_text, after = 1, "", ""
    for i, ch in enumerate(tail):
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth == 0:
                args_text, after = tail[:i], tail[i + 1:]
                break
        args_text += ""
    static = bool(re.match(r"^static\b", head))
    head = re.sub(r"^static\s+", "", head).strip()
    lua = None
    if "@" in head:
        head, lua = [p.strip() for p in head.split("@", 1)]
    args = [parse_arg(a, i + 1) for i, a in enumerate(split_args(args_text))]
    const = "const" in after
    if cls is not None and re.match(r"^operator\s*\[\s*\]$", re.sub(r"^.*?(operator)", r"\1", head)):
        result = re.sub(r"operator.*$", "", head).strip()
        cls.index = result
        return
    if "operator" in head:
        return  # comparison operators: Lua's == on the values
    m = re.match(r"^(.*?)(~?\w+)$", head)
    if not m:
        return
    result, cname = m.group(1).strip(), m.group(2)
    if cls is not None:
        if cname == cls.cpp and not result:
            cls.constructors.append(args)
            for name in ("new", "new_local"):
                cls.members.append(Function(name, cls.cpp + "*", args, True, False))
            return
        if cname == "~" + cls.cpp:
            cls.members.append(Function("delete", "void", [], False, False))
            return
        cls.members.append(Function(lua or cname, result, args, static, const))
    else:
        module.functions.append(Function(lua or cname, result, args, False, False))


class Types:
    def __init__(self, modules):
        self.lua = {}
        self.enums = set()
        for mod in modules:
            self.enums |= mod.enums
        for mod in modules:
            for cls in mod.classes:
                key = cls.cpp if not cls.template else "%s<%s>" % (cls.cpp, cls.template[1])
                self.lua[key] = cls.lua
                self.lua.setdefault(cls.cpp, cls.lua)

    def of(self, ctype, cls=None):
        t = ctype.replace("const ", "").replace("&", "").strip()
        if cls is not None and cls.template and t.rstrip("* ") == cls.template[0]:
            t = cls.template[1] + ("*" if t.endswith("*") else "")
        pointer = t.endswith("*")
        base = t.rstrip("* ").strip()
        base = re.sub(r"^(unsigned|signed)\s+", "", base) if base not in ("unsigned",) else base
        if base in ("void", "") and not pointer:
            return None
        if base == "bool":
            return "boolean"
        if base == "LUA_FUNCTION":
            return "function"
        if base == "LUA_STRING_OR_NIL":
            return "string|nil"
        if base in ("lua_Object", "void"):
            return "any"
        if (base == "char" and pointer) or base in STRING_TYPES:
            return "string"
        if base in NUMBER_TYPES or base.split()[-1] in NUMBER_TYPES or base.split("::")[-1] in self.enums:
            return "number"
        base = base.replace("std::", "")
        if base in self.lua:
            return self.lua[base]
        return "any"


def lua_args(fn, types, cls):
    return [(a["name"] + ("?" if a["optional"] else ""), types.of(a["type"], cls) or "any") for a in fn.args]


def member_groups(cls):
    groups, order = {}, []
    for fn in cls.members:
        if fn.lua not in groups:
            groups[fn.lua] = []
            order.append(fn.lua)
        groups[fn.lua].append(fn)
    return [(name, groups[name]) for name in order]


def write_annotations(modules, out):
    types = Types(modules)
    lines = ["---@meta",
             "-- Lua names of the engine and of the Quarnel module, for the Lua language server. Generated",
             "-- from the binding descriptions at build time; do not edit.", ""]
    for mod in modules:
        lines.append("-- %s" % mod.name)
        lines.append("")
        for cls in mod.classes:
            bases = [types.lua.get(b, b) for b in cls.bases[:1]]
            lines.append("---@class %s%s" % (cls.lua, (": " + bases[0]) if bases else ""))
            for name, ctype in cls.fields:
                lines.append("---@field %s %s" % (name, types.of(ctype, cls) or "any"))
            for base in cls.bases[1:]:
                lines.append("---@field __%s__ %s" % (base, types.lua.get(base, base)))
            if cls.index:
                lines.append("---@field [integer] %s" % (types.of(cls.index, cls) or "any"))
            for args in cls.constructors:
                params = ", ".join("%s: %s" % (a["name"], types.of(a["type"], cls) or "any") for a in args)
                lines.append("---@overload fun(%s): %s" % (params, cls.lua))
            lines.append("%s = {}" % cls.lua)
            lines.append("")
            for name, forms in member_groups(cls):
                first = forms[0]
                for other in forms[1:]:
                    params = ", ".join(["self: %s" % cls.lua] + ["%s: %s" % p for p in lua_args(other, types, cls)])
                    result = types.of(other.result, cls)
                    lines.append("---@overload fun(%s)%s" % (params, (": " + result) if result else ""))
                for pname, ptype in lua_args(first, types, cls):
                    lines.append("---@param %s %s" % (pname, ptype))
                result = types.of(first.result, cls)
                if result:
                    lines.append("---@return %s" % result)
                argnames = ", ".join(a["name"] for a in first.args)
                if re.match(r"^[A-Za-z_]\w*$", name) and name not in LUA_KEYWORDS:
                    lines.append("function %s:%s(%s) end" % (cls.lua, name, argnames))
                else:
                    lines.append('%s[%s] = function(self%s) end' % (cls.lua, lua_string(name),
                                                                   (", " + argnames) if argnames else ""))
                lines.append("")
        for name, forms in member_groups_of(mod.functions):
            first = forms[0]
            for other in forms[1:]:
                params = ", ".join("%s: %s" % p for p in lua_args(other, types, None))
                result = types.of(other.result)
                lines.append("---@overload fun(%s)%s" % (params, (": " + result) if result else ""))
            for pname, ptype in lua_args(first, types, None):
                lines.append("---@param %s %s" % (pname, ptype))
            result = types.of(first.result)
            if result:
                lines.append("---@return %s" % result)
            lines.append("function %s(%s) end" % (name, ", ".join(a["name"] for a in first.args)))
            lines.append("")
        for name, value in mod.constants:
            lines.append("---@type integer")
            lines.append("%s = %s" % (name, value if value is not None else "nil"))
        lines.append("")
    out.write("\n".join(lines))


LUA_KEYWORDS = {"and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in", "local",
                "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"}


def lua_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def member_groups_of(functions):
    groups, order = {}, []
    for fn in functions:
        if fn.lua not in groups:
            groups[fn.lua] = []
            order.append(fn.lua)
        groups[fn.lua].append(fn)
    return [(name, groups[name]) for name in order]


def signature(fn, types, cls):
    args = ", ".join("%s%s: %s" % (a["name"], "?" if a["optional"] else "", types.of(a["type"], cls) or "any")
                     for a in fn.args)
    result = types.of(fn.result, cls)
    return "(%s)" % args, result or "—"


def write_reference(modules, out):
    types = Types(modules)
    lines = ["# Reference of Lua names (generated)", "",
             "Every class, method, field, free function and constant that the engine and the `Quarnel`",
             "module bind, with its arguments and results, generated from the binding descriptions",
             "(`tools/pkg_api.py reference`; a test fails when this page and the descriptions differ).",
             "What the names do is on the other pages of `docs/api/` and in `docs/lua-api.md`.",
             "Argument types: `number`, `string`, `boolean`, `function` (a Lua function), or a class;",
             "`string\\|nil` a string or nil (nil standing for none); a `?` marks an argument that may be",
             "left out. Several rows of one name are its overloaded",
             "forms, tried from the last to the first. Static functions are called on the class table",
             "with a colon (`Node:create()`), methods on an instance.", ""]
    for mod in modules:
        lines.append("## %s" % mod.name)
        lines.append("")
        for cls in mod.classes:
            bases = [types.lua.get(b, b) for b in cls.bases]
            lines.append("### %s%s" % (cls.lua, (" (base %s)" % ", ".join(bases)) if bases else ""))
            lines.append("")
            lines.append("| name | kind | arguments | result |")
            lines.append("|---|---|---|---|")
            if cls.constructors:
                for args in cls.constructors:
                    fn = Function(cls.lua, cls.cpp + "*", args, True, False)
                    a, r = signature(fn, types, cls)
                    lines.append("| %s | call form | %s | %s |" % (cls.lua, a, r))
            for name, ctype in cls.fields:
                lines.append("| %s | field | | %s |" % (name, types.of(ctype, cls) or "any"))
            for base in cls.bases[1:]:
                lines.append("| __%s__ | read-only field | | %s |" % (base, types.lua.get(base, base)))
            if cls.index:
                lines.append("| [i] | element (.geti/.seti) | i: number | %s |" % (types.of(cls.index, cls) or "any"))
            for name, forms in member_groups(cls):
                for fn in forms:
                    a, r = signature(fn, types, cls)
                    kind = "static" if fn.static else "method"
                    if name in ("new", "new_local"):
                        kind = "constructor"
                    elif name == "delete":
                        kind = "destructor"
                    lines.append("| %s | %s | %s | %s |" % (name, kind, a, r))
            lines.append("")
        if mod.functions:
            lines.append("### Free functions (%s)" % mod.name)
            lines.append("")
            lines.append("| name | arguments | result |")
            lines.append("|---|---|---|")
            for fn in mod.functions:
                a, r = signature(fn, types, None)
                lines.append("| %s | %s | %s |" % (fn.lua, a, r))
            lines.append("")
        if mod.constants:
            lines.append("### Constants (%s)" % mod.name)
            lines.append("")
            lines.append(", ".join(name for name, _ in mod.constants) + " (values on the pages of their classes)")
            lines.append("")
    # a "|" inside a cell (string|nil) would end the cell
    out.write("\n".join(re.sub(r"(?<=\w)\|(?=\w)", r"\\|", line) for line in lines))


# The script-test globals (player/script_globals.lua declares them too): a std of their own, for
# test files only.
TEST_GLOBALS = ["test", "frame", "logs", "host", "expectScreenshot"]


def top_level_names(modules, extra_text):
    """Every global the modules bind (classes, free functions, constants) and those `extra_text`
    (Lua annotations written by hand) declares, in order, without repeats."""
    names = []
    for mod in modules:
        names += [cls.lua for cls in mod.classes]
        names += [name for name, _ in member_groups_of(mod.functions)]
        names += [name for name, _ in mod.constants]
    for line in extra_text.splitlines():
        m = re.match(r"^function ([A-Za-z_]\w*)\(", line) or re.match(r"^([A-Za-z_]\w*) = ", line)
        if m:
            names.append(m.group(1))
    seen, out = set(), []
    for name in names:
        if name not in seen:
            seen.add(name)
            out.append(name)
    return out


def write_luacheck(modules, extra_text, out):
    names = top_level_names(modules, extra_text)
    game = [n for n in names if n not in TEST_GLOBALS]
    tests = [n for n in names if n in TEST_GLOBALS]

    def listing(items):
        return "\n".join("    %s," % lua_string(n) for n in items)

    out.write("\n".join([
        "-- luacheck configuration for Quarnel games, generated from the binding descriptions; do not edit.",
        "--   luacheck --config quarnel.luacheckrc script/",
        "-- The std `quarnel` holds every global the engine, the Quarnel module and the host define; test",
        "-- files of `quarnel test` also use `quarnel_test`: luacheck --config quarnel.luacheckrc",
        "-- --std luajit+quarnel+quarnel_test tests/",
        "stds.quarnel = {",
        "  read_globals = {",
        listing(game + ["tolua"]),
        "  },",
        "  -- a game may set the handler that sees its Lua errors",
        "  globals = { \"__G__TRACKBACK__\" },",
        "}",
        "stds.quarnel_test = {",
        "  read_globals = {",
        listing(tests),
        "  },",
        "}",
        "std = \"luajit+quarnel\"",
        "-- The engine calls handlers with arguments a handler need not use (dt, the node, the event).",
        "unused_args = false",
        "",
    ]))


def write_addon_config(out):
    import json
    config = {
        "name": "Quarnel",
        "words": ["Director:getInstance%(", "XEventCenter", "script/Main%.lua"],
        "settings": {
            "Lua.runtime.version": "LuaJIT",
            "Lua.diagnostics.globals": TEST_GLOBALS,
        },
    }
    out.write(json.dumps(config, indent=2) + "\n")


def main(argv):
    if len(argv) < 3 or argv[0] not in ("annotations", "reference", "addon", "luacheck"):
        sys.stderr.write(__doc__)
        return 2
    kind, rest = argv[0], argv[1:]
    check, extra = False, None
    while rest and rest[0] in ("--check", "--extra"):
        if rest[0] == "--check":
            check, rest = True, rest[1:]
        else:
            extra, rest = rest[1], rest[2:]
    target, pkgs = rest[0], rest[1:]
    modules = [parse(p, os.path.splitext(os.path.basename(p))[0]) for p in pkgs]
    resolve_constants(modules)
    import io
    extra_text = ""
    if extra:
        with open(extra) as f:
            extra_text = f.read()
    buffer = io.StringIO()
    if kind == "luacheck":
        write_luacheck(modules, extra_text, buffer)
        text = buffer.getvalue()
    else:
        (write_reference if kind == "reference" else write_annotations)(modules, buffer)
        text = buffer.getvalue() + "\n"
        if extra_text:
            text += "\n" + extra_text
    if kind == "addon":
        folder = target
        os.makedirs(os.path.join(folder, "library"), exist_ok=True)
        config = io.StringIO()
        write_addon_config(config)
        for path, content in ((os.path.join(folder, "config.json"), config.getvalue()),
                              (os.path.join(folder, "library", "quarnel.lua"), text)):
            with open(path + ".tmp", "w") as f:
                f.write(content)
            os.replace(path + ".tmp", path)
        return 0
    if check:
        with open(target) as f:
            if f.read() != text:
                sys.stderr.write("%s differs from the binding descriptions: run\n  %s %s %s %s\n" % (
                    target, sys.argv[0], kind, target, " ".join(pkgs)))
                return 1
        return 0
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    tmp = target + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
