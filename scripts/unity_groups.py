#!/usr/bin/env python3
"""Writes the combined units a target is compiled from: each includes a few of its source files.

usage: unity_groups.py OUT_DIR GROUPS BATCH SOURCE...        (a build step; prints nothing)
       unity_groups.py --count OUT_DIR BATCH SOURCE...       (prints how many groups BATCH-sized batches need)

A combined unit reads the headers its files share once and compiles the inline and template code they all
use once, so a target builds in a fraction of the time its files take one by one. Files compiled together
share one anonymous namespace, so two files that both define a name of their own there (a colour, a helper,
a fixture) cannot share a unit: the names each file defines in its anonymous namespaces, and with `static`
at namespace scope, are read from its text, and files whose names meet go to different units. One file's
own name meets another file that looks that name up, unless a variable, parameter, member or local type of
the other file's hides it where it is used. A using-directive reaches the files after it: files share a
unit when one's directives include the other's, and the unit puts the files with fewer first. A file that
defines a macro is compiled alone (the macro would reach the files after it).

The unit reads every header of its files before their code, so a file also reads the headers of the
others. What such a header declares where the file's code looks (the global namespace, one the file's code
stands in or names in a using-directive, or one a header's using-directive brings there) must not meet the
file: not one of its own names, nor a function of a name it calls (another overload could be chosen), nor
a class, enumeration or variable of a name it uses that its own headers do not declare in that namespace.
A name a header merely uses was looked up before any file's code. Likewise a file does not share a unit
with one that defines, outside its anonymous namespaces, a function of a name the file calls and its own
headers do not declare.

OUT_DIR receives unity_0.cpp ... unity_<GROUPS-1>.cpp (a file is rewritten only when its list changed, so an
edit recompiles only its own unit) and groups.json, the assignment. A new build keeps every file in the unit
it had unless its names now meet another file's there: one edit moves at most that file.
"""
import json
import os
import re
import sys

FORMAT = 6  # of groups.json: a change in what is read of a file changes it
# What is kept of a file and of a header; an entry that lacks any is read again.
FILE_FIELDS = {"key", "names", "mentioned", "lookups", "defined", "alone", "includes", "directives", "spaces"}
HEADER_FIELDS = {"key", "includes", "declared", "functions", "entities", "aliases", "brought"}

KEYWORDS = {
    "alignas", "alignof", "auto", "bool", "char", "const", "constexpr", "consteval", "constinit", "decltype",
    "double", "extern", "float", "inline", "int", "long", "mutable", "noexcept", "short", "signed", "static",
    "thread_local", "unsigned", "void", "volatile", "typename", "template", "override", "final", "return",
    "sizeof", "this", "nullptr", "true", "false", "new", "delete", "requires", "throw", "static_assert",
    "struct", "class", "union", "enum", "using", "typedef", "namespace", "public", "protected", "private",
    "virtual", "explicit", "friend", "concept",
}
TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<pre>^[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<raw>R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<scope>::)
  | (?P<punct>.)
""", re.S | re.M | re.X)


def tokens(text):
    """The file's tokens (identifiers and punctuation), without comments, literals' contents or directives;
    a `#define` yields the token "#define"."""
    out = []
    for match in TOKEN.finditer(text):
        kind = match.lastgroup
        if kind in ("space", "comment"):
            continue
        if kind == "pre":
            if re.match(r"\s*#\s*define\b", match.group()):
                out.append("#define")
            continue
        if kind in ("raw", "string", "char", "number"):
            out.append('"')
            continue
        out.append(match.group())
    return out


IDENT = re.compile(r"[A-Za-z_]\w*$")
MACRO = re.compile(r"[A-Z][A-Z0-9_]*$")


def declared_name(statement):
    """The name a declaration at namespace scope introduces, from its tokens, or None. A macro invoked
    there (a test, say) is named by its arguments, as the class it expands to is."""
    i = 0
    if statement and statement[0] == "template":
        depth = 0
        i = 1
        while i < len(statement):
            depth += {"<": 1, ">": -1}.get(statement[i], 0)
            i += 1
            if depth == 0:
                break
    body = statement[i:]
    if len(body) > 1 and MACRO.match(body[0]) and body[1] == "(":
        return "_".join(t for t in body[2:] if IDENT.match(t)) or None
    for j, token in enumerate(body):
        if token in ("struct", "class", "union", "enum"):
            k = j + 1
            while k < len(body) and body[k] in ("class", "struct"):
                k += 1
            if k < len(body) and IDENT.match(body[k]) and body[k] not in KEYWORDS:
                if k + 1 >= len(body) or body[k + 1] in ("{", ":", ";", "final"):
                    return body[k]
        if token == "operator":
            return "operator" + "".join(body[j + 1:j + 3])
        if token in ("=", "(", "{", ";", "[", ":"):
            for back in range(j - 1, -1, -1):
                name = body[back]
                if IDENT.match(name) and name not in KEYWORDS:
                    # A member defined out of its class (Row::Row, Row::text) adds no name of its own.
                    return None if back > 0 and body[back - 1] == "::" else name
                if name not in ("*", "&", "&&", ">", "]"):
                    break
            return None
    return None


def namespace_brace(toks, i):
    """Where the brace of the namespace definition that token i (`namespace`) opens stands, or None (an
    alias, a using-directive)."""
    j = i + 1
    while j < len(toks) and toks[j] not in ("{", ";", "="):
        j += 1
    return j if j < len(toks) and toks[j] == "{" else None


def unqualified(toks, k):
    """Whether token k is a name looked up unqualified: not a member (`.x`, `->x`) nor qualified (`a::x`). A
    name qualified by the global namespace alone (`::x`) counts: that lookup also finds an anonymous
    namespace's names."""
    if not IDENT.match(toks[k]) or not k:
        return bool(IDENT.match(toks[k]))
    before = toks[k - 1]
    if before == "::":
        scope = toks[k - 2] if k > 1 else ""
        return not ((IDENT.match(scope) and scope not in KEYWORDS | EXPRESSION_WORDS) or scope == ">")
    return not (before == "." or (before == ">" and k > 1 and toks[k - 2] == "-"))


# Words before a name that make it an expression, not a declaration (`return x;`, `case x:`).
EXPRESSION_WORDS = {"return", "co_return", "co_await", "co_yield", "throw", "case", "new", "delete", "else",
                    "do", "goto", "sizeof", "alignof", "typename", "operator", "not", "and", "or", "decltype",
                    "namespace"}


def declares(toks, k):
    """Whether token k, an unqualified name, is the name a declaration introduces: after a type (a name, `>`,
    or `*`/`&` after one) and before what follows a declarator (`=`, `{`, `;`, `(`, `,`, `)`, `:`, `[`)."""
    if k < 1 or k + 1 >= len(toks) or toks[k + 1] not in ("=", "{", ";", "(", ",", ")", ":", "["):
        return False
    before = toks[k - 1]
    if before in ("*", "&", "&&") and k > 1:
        before = toks[k - 2]
        if before in ("*", "&") and k > 2:
            before = toks[k - 3]  # `char**`, `int*&`
    if before == ">":
        return not (k > 1 and toks[k - 2] == "-")  # not `p->x`
    return bool(IDENT.match(before)) and before not in EXPRESSION_WORDS


def members_seen(head, classes):
    """The members of the file's class that the block after `head` sees: the fixture of `TEST_F(Fixture, Name)`
    or `TEST_P`, or the class of a member function defined out of it (`Row::text() const`)."""
    if head[:2] in (["TEST_F", "("], ["TEST_P", "("]) and len(head) > 2:
        return classes.get(head[2], set())
    for p in range(len(head) - 3):
        if head[p] in classes and head[p + 1] == "::" and (IDENT.match(head[p + 2]) or head[p + 2] == "~") and (
                p == 0 or IDENT.match(head[p - 1]) or head[p - 1] in (">", "*", "&")):
            if "(" in head[p + 3:p + 5]:
                return classes[head[p]]
    return set()


def block_mentions(toks):
    """The names the file's code looks up unqualified, leaving out the uses of a variable, parameter, member
    or local type that a block or class around the use declared before it: those hide any namespace's name,
    so another file's own name of that spelling cannot change what they mean. A test of a fixture and a
    member function defined out of its class see the members of the file's class of that name. Apart, as
    they look nothing up: the names it declares in named namespaces or the global one, and of those the
    functions."""
    found = set()
    declared = set()
    defined = set()
    classes = {}  # the members the file's classes declare, by class name
    start = 0  # where the tokens before the next brace begin
    scopes = []  # per open brace, what it declares (None: a namespace's brace, whose names do not hide)
    hidden = []  # per open brace, the names hidden in it: its own and its enclosing blocks'
    pending = set()  # what the parentheses before the next brace declare (a function's parameters)
    depth = 0  # the parentheses and brackets open in the current brace
    depths = []
    namespace_braces = set()
    kinds = []  # per open brace: "anonymous" for an anonymous namespace's
    for k, token in enumerate(toks):
        if token == "namespace":
            j = namespace_brace(toks, k)
            if j is not None:
                namespace_braces.add(j)
        if token == "{":
            kinds.append("anonymous" if k in namespace_braces and toks[k - 1] == "namespace" else "")
            if k in namespace_braces or toks[k - 2:k] == ["extern", '"']:
                scopes.append(None)
                hidden.append(set())
            else:
                head = toks[start:k]
                scopes.append(set(pending))
                hidden.append(set(hidden[-1] if hidden else ()) | pending | members_seen(head, classes))
                for p in range(len(head) - 1):
                    if head[p] in ("class", "struct") and IDENT.match(head[p + 1]) and (
                            p + 2 == len(head) or head[p + 2] in (":", "final")):
                        classes[head[p + 1]] = scopes[-1]
            pending = set()
            depths.append(depth)
            depth = 0
        elif token == "}":
            if scopes:
                scopes.pop()
                hidden.pop()
                depth = depths.pop()
                kinds.pop()
            pending = set()
        elif token in ("(", "["):
            depth += 1
        elif token in (")", "]"):
            depth = max(0, depth - 1)
        elif token == ";" and depth == 0:
            pending = set()
        if token in ("{", "}", ";"):
            start = k + 1
        elif unqualified(toks, k):
            if declares(toks, k):
                if depth:
                    pending.add(token)  # a parameter: hidden in the body that follows
                elif scopes and scopes[-1] is not None:
                    scopes[-1].add(token)
                    hidden[-1].add(token)
                elif "anonymous" not in kinds:
                    declared.add(token)
                    if toks[k + 1] == "(":
                        defined.add(token)
            elif not (hidden and token in hidden[-1] and toks[k - 1] != "::"):
                found.add(token)
    return found, declared, defined


def alias_text(statement):
    """What a type alias or using-declaration at namespace scope (`using json = nlohmann::json;`, `using
    nlohmann::json;`) names, written alike for the two forms: two of them for one name may stand in one unit
    when they name the same thing."""
    target = statement[3:-1] if statement[2:3] == ["="] else statement[1:-1]
    return "using " + "".join(target)


def local_names(text):
    """What the file defines in its anonymous namespaces and with `static` at namespace scope (each name with
    its alias text, or None); the names it mentions unqualified where nothing of its own hides them (looks
    up, or declares at namespace scope); whether it defines a macro; the namespaces its using-directives at
    namespace scope name; the named namespaces its code stands in; of the names it mentions, those it looks
    up; and the functions it declares outside anonymous namespaces."""
    toks = tokens(text)
    names = set()
    defines = "#define" in toks
    stack = []  # the open braces: "anon" and "named" namespaces, or "block" (any other brace)
    statement = []  # the tokens at namespace scope of the declaration being read
    directives = set()  # the namespaces its using-directives at namespace scope name
    spaces = set()  # the named namespaces its code stands in, and the namespaces around them
    named = []  # the names of the open named namespaces

    def at_namespace_scope():
        return all(kind != "block" for kind in stack)

    def end_statement():
        if statement[:2] == ["using", "namespace"]:
            directive = "".join(statement[2:-1])
            if "literals" not in directive:  # a namespace of literal operators only adds suffixes
                directives.add(directive)
        if statement and ("anon" in stack or "static" in statement[:3]):
            if not (statement[0] in ("using", "typedef") and statement[1:2] == ["namespace"]):
                if statement[0] == "namespace" and statement[2:3] == ["="]:
                    names.add((statement[1], " ".join(statement)))  # a namespace alias, like a type alias
                elif statement[0] == "using":
                    # An alias or a using-declaration may be declared again as it stands; anything else
                    # that declares its name is an error.
                    alias = statement[2:3] == ["="]
                    name = statement[1] if alias else next(
                        (t for t in reversed(statement) if IDENT.match(t)), None)
                    if name:
                        names.add((name, alias_text(statement)))
                else:
                    name = declared_name(statement)
                    if name:
                        names.add((name, None))
        statement.clear()

    i = 0
    while i < len(toks):
        token = toks[i]
        nxt = toks[i + 1] if i + 1 < len(toks) else ""
        if not at_namespace_scope():
            if token == "{":
                stack.append("block")
            elif token == "}":
                stack.pop()
                if at_namespace_scope():
                    # A function body ends its declaration; a class body or an initialiser goes on to ";".
                    kind = statement[0] if statement else ""
                    if nxt not in (";", ",") and not (IDENT.match(nxt) and kind in ("struct", "class", "union",
                                                                                        "enum", "typedef")):
                        end_statement()
            i += 1
            continue
        if token == "namespace" and not statement:
            j = namespace_brace(toks, i)
            if j is not None:
                stack.append("anon" if j == i + 1 else "named")
                if j > i + 1:
                    named.append("".join(toks[i + 1:j]))
                    parts = "::".join(named).split("::")
                    spaces.update("::".join(parts[:k]) for k in range(1, len(parts) + 1))
                i = j + 1
                continue
        if token == "enum" and nxt not in ("class", "struct") and "anon" in stack:
            # An unscoped enumeration's enumerators are names of the namespace.
            j = i + 1
            while j < len(toks) and toks[j] not in ("{", ";"):
                j += 1
            if j < len(toks) and toks[j] == "{":
                depth = 0
                for k in range(j, len(toks)):
                    depth += {"{": 1, "}": -1}.get(toks[k], 0)
                    if depth == 1 and IDENT.match(toks[k]) and toks[k + 1] in (",", "=", "}"):
                        names.add((toks[k], None))
                    if depth == 0:
                        break
        if token == "{":
            if statement and statement[0] == "extern":
                stack.append("extern")  # extern "C" { ... }
                statement.clear()
            else:
                statement.append(token)
                stack.append("block")
        elif token == "}":
            if stack and stack.pop() == "named":
                named.pop()
            statement.clear()
        elif token == ";":
            statement.append(token)
            end_statement()
        else:
            statement.append(token)
        i += 1
    end_statement()  # a static function's body that ends the file
    lookups, declared, defined = block_mentions(toks)
    return names, lookups | declared, defines, directives, spaces, lookups, defined


def declarations_by_namespace(text):
    """What a header declares, by the named namespace it stands in ("" for the global namespace, "a::b" for
    a nested one): four views of its declarations and the namespaces its using-directives bring into one ("a"
    for `using namespace b;` in a: names of b then stand in a too).
    - Generously, every unqualified name of a declaration at namespace scope outside its parentheses and
      braces (a function's parameters and body, a class's members declare nothing there), the enumerators of
      an unscoped enumeration, a macro invocation's arguments and a header's macros: what can meet a file's
      own names. (The unit reads every header before any file, so a name a header merely uses was looked up
      before a file's own names were declared.)
    - The functions it declares, with the names of its using-declarations (which may name overloads).
    - The other names it declares: classes, enumerations and their unscoped enumerators, variables, and a
      macro invocation's arguments.
    - Its type aliases (name -> their texts)."""
    toks = [token for token in tokens(text) if token != "#define"]
    found = {}
    functions = {}
    entities = {}
    aliases = {}
    brought = {}
    path = []  # the enclosing named namespaces (None for an anonymous or inline one, "extern" for extern "C")
    blocks = 0  # the braces open inside a declaration at namespace scope
    statement = []  # the tokens at namespace scope of the declaration being read, outside its braces
    enum = []  # the enumerators of an unscoped enumeration being read
    enum_open = False  # whether the brace open at namespace scope is an unscoped enumeration's

    def here():
        return "::".join(name for name in path if name and name != "extern")

    def declare(names):
        found.setdefault(here(), set()).update(names)

    def end_statement():
        if statement[:2] == ["using", "namespace"]:
            directive = "".join(statement[2:-1])
            if "literals" not in directive:  # a namespace of literal operators only adds suffixes
                brought.setdefault(here(), set()).add(directive)
        elif statement and MACRO.match(statement[0]) and statement[1:2] == ["("]:
            named = [t for t in statement if IDENT.match(t)]  # a macro's expansion may declare anything
            declare(named)
            entities.setdefault(here(), set()).update(named)
        elif statement[:1] == ["using"] and statement[2:3] == ["="]:
            # A type alias: a file's own alias of the name with the same text names the same type.
            aliases.setdefault(here(), {}).setdefault(statement[1], set()).add(alias_text(statement))
        else:
            depth = 0
            for k, token in enumerate(statement):
                depth += {"(": 1, "[": 1, ")": -1, "]": -1}.get(token, 0)
                if depth == 0 and unqualified(statement, k) and token not in KEYWORDS:
                    declare([token])
            if statement[:1] == ["using"] and statement[-2:-1] and IDENT.match(statement[-2]):
                declare([statement[-2]])  # a using-declaration declares the name it qualifies
                functions.setdefault(here(), set()).add(statement[-2])  # perhaps a function's overloads
            name = declared_name(statement)
            if name and name in statement and statement[statement.index(name) + 1:][:1] == ["("]:
                functions.setdefault(here(), set()).add(name)
            elif name:
                entities.setdefault(here(), set()).add(name)
        declare(enum)
        if enum:
            entities.setdefault(here(), set()).update(enum)
        enum.clear()
        statement.clear()

    i = 0
    while i < len(toks):
        token = toks[i]
        nxt = toks[i + 1] if i + 1 < len(toks) else ""
        if blocks:
            if token == "{":
                blocks += 1
            elif token == "}":
                blocks -= 1
                if not blocks and nxt not in (";", ",") and not (
                        IDENT.match(nxt) and statement[:1] in (["struct"], ["class"], ["union"], ["enum"],
                                                               ["typedef"])):
                    end_statement()  # a function body ends its declaration; a class body goes on to ";"
            elif blocks == 1 and enum_open and IDENT.match(token) and nxt in (",", "=", "}"):
                enum.append(token)
            i += 1
            continue
        j = namespace_brace(toks, i) if token == "namespace" and not statement[:1] == ["using"] else None
        if j is not None:
            if statement[:1] == ["inline"]:
                name = None  # an inline namespace's names are its enclosing namespace's
            else:
                name = "".join(toks[i + 1:j]) or None  # an anonymous namespace's are too
                end_statement()  # a macro invocation without its ";" before it
            path.append(name)
            statement.clear()
            i = j + 1
            continue
        if token == "{":
            if statement[:1] == ["extern"]:
                path.append("extern")  # extern "C" { ... }
                statement.clear()
            else:
                enum_open = "enum" in statement and not ({"class", "struct"} & set(statement))
                blocks = 1
        elif token == "}":
            end_statement()  # a macro invocation without its ";" closes the namespace
            if path:
                path.pop()
        elif token == ";":
            statement.append(token)
            end_statement()
        else:
            statement.append(token)
        i += 1
    end_statement()  # the file's last declaration, a function's body that ends it say
    for macro in re.findall(r"^[ \t]*#[ \t]*define[ \t]+(\w+)", text, re.M):
        found.setdefault("", set()).add(macro)
    return found, functions, entities, aliases, brought


def includes_of(text, directory):
    """The file's #include lines outside any #if, with a quoted header that lies beside the file written as
    its full path."""
    out = []
    depth = 0
    for line in text.splitlines():
        directive = re.match(r"\s*#\s*(\w+)\s*(.*)", line)
        if not directive:
            continue
        word, rest = directive.groups()
        if word in ("if", "ifdef", "ifndef"):
            depth += 1
        elif word == "endif":
            depth -= 1
        elif word == "include" and depth == 0:
            quoted = re.match(r'"([^"]+)"', rest)
            if quoted and os.path.exists(os.path.join(directory, quoted.group(1))):
                rest = '"' + os.path.normpath(os.path.join(directory, quoted.group(1))) + '"'
            out.append("#include " + rest.split("//")[0].strip())
    return out


def read_info(path, cache):
    """What the grouping needs of a file: its local names, the names it mentions, whether it must be compiled
    alone (it defines a macro, or includes the X11 headers, whose macros reach what follows), and its
    includes. Read again only when the file changed."""
    stat = os.stat(path)
    key = [stat.st_mtime_ns, stat.st_size]
    entry = cache.get(path)
    if not (isinstance(entry, dict) and entry.get("key") == key and FILE_FIELDS <= entry.keys()):
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        names, mentioned, defines, directives, spaces, lookups, defined = local_names(text)
        alone = defines or bool(re.search(r"#\s*include\s*<(X11/|gdk/gdkx)", text))
        entry = cache[path] = {"key": key, "names": sorted(names, key=str), "mentioned": sorted(mentioned),
                               "lookups": sorted(lookups), "defined": sorted(defined), "alone": alone,
                               "includes": includes_of(text, os.path.dirname(path)),
                               "directives": sorted(directives), "spaces": sorted(spaces)}
    return Info({tuple(name) for name in entry["names"]}, set(entry["mentioned"]), set(entry["lookups"]),
                set(entry["defined"]), entry["alone"], entry["includes"], path, tuple(entry["directives"]),
                set(entry["spaces"]))


class Info:
    def __init__(self, names, mentioned, lookups, defined, alone, includes, path, directives, spaces):
        self.names, self.mentioned, self.alone, self.includes, self.path = names, mentioned, alone, includes, path
        # A using-directive at namespace scope stays in force for the files after it: files share a unit
        # only when one's directives include the other's, and the unit writes them in that order.
        self.directives = directives
        # The namespaces whose names the file's code finds unqualified: the global one, those its
        # using-directives name and those its code stands in.
        self.visible = {""} | set(directives) | spaces
        # The names its code looks up, and the functions it declares outside anonymous namespaces.
        self.lookups, self.defined = lookups, defined
        # The project headers it reads, each with what it declares of the target's lookups (see Headers);
        # the namespaces those headers' using-directives bring into another ({"": {"a"}}: a's names are found
        # in the global namespace); and the texts of the type aliases it knows by each name, its own and
        # those of its headers where its code looks.
        self.headers = {}
        self.header_brought = {}
        self.alias_texts = {}
        self.known = {}  # by namespace, the names other than functions and aliases its headers declare
        self.declared_by_headers = set()  # every name its headers declare, in any namespace

    def meets_headers_of(self, other):
        """Whether a header that `other` reads and this file does not declares, where this file's code would
        find it in a unit with `other`, one of this file's own names or a name it looks up: the name would
        be ambiguous there, or call another overload. A class, enumeration or variable is no other
        declaration when this file's headers declare that name in the same namespace, nor a type alias when
        this file knows the name only as an alias of the same type."""
        visible = self.visible_with(other)
        own = {name for name, _ in self.names}
        # The functions the other file itself declares come before this file's code when it comes first in
        # the unit.
        if any(name not in self.declared_by_headers and name not in self.defined for name in
               self.lookups & other.defined):
            return True
        for header, (declared, functions, entities, aliases) in other.headers.items():
            if header in self.headers:
                continue
            for space in visible:
                if not own.isdisjoint(declared.get(space, ())) or not self.lookups.isdisjoint(
                        functions.get(space, ())):
                    return True
                if any(name in self.lookups and name not in self.known.get(space, ())
                       for name in entities.get(space, ())):
                    return True
                for name, texts in aliases.get(space, {}).items():
                    if (name in self.lookups or name in own) and not texts <= self.alias_texts.get(name, set()):
                        return True
        return False

    def visible_with(self, other):
        """The namespaces this file's code looks in when compiled in a unit with `other`: those it sees,
        and those the two files' headers bring into these."""
        visible = set(self.visible)
        pending = list(visible)
        while pending:
            space = pending.pop()
            for brought in (self.header_brought, other.header_brought):
                for extra in brought.get(space, ()):
                    if extra not in visible:
                        visible.add(extra)
                        pending.append(extra)
        return visible


# Where a quoted include is looked for after the including file's folder.
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE_ROOTS = [os.path.join(REPO, root) for root in ("module", "engine", "platform", "tests", "")]


class Headers:
    """The project headers a file reads, each read once: the names it declares and the headers it includes."""

    def __init__(self, cache):
        self.cache = cache
        self.memo = {}
        self.changed = False

    def resolve(self, line, directory):
        quoted = re.match(r'#include\s*"([^"]+)"', line)
        if not quoted:
            return None
        name = quoted.group(1)
        for root in [directory] + INCLUDE_ROOTS:
            candidate = os.path.normpath(os.path.join(root, name))
            if os.path.isfile(candidate):
                return candidate
        return None

    def entry(self, path):
        stat = os.stat(path)
        key = [stat.st_mtime_ns, stat.st_size]
        entry = self.cache.get(path)
        if not (isinstance(entry, dict) and entry.get("key") == key and HEADER_FIELDS <= entry.keys()):
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            directory = os.path.dirname(path)
            found = [self.resolve(line, directory) for line in includes_of(text, directory)]
            declared, functions, entities, aliases, brought = declarations_by_namespace(text)
            entry = self.cache[path] = {
                "key": key, "includes": [header for header in found if header],
                "declared": {space: sorted(names) for space, names in declared.items()},
                "functions": {space: sorted(names) for space, names in functions.items()},
                "entities": {space: sorted(names) for space, names in entities.items()},
                "aliases": {space: {name: sorted(texts) for name, texts in found.items()}
                            for space, found in aliases.items()},
                "brought": {space: sorted(spaces) for space, spaces in brought.items()}}
            self.changed = True
        return entry

    def read(self, includes, directory, own, wanted):
        """The headers behind these include lines, through every header they include: each with, by the
        namespace they stand in, the names of `own` it declares, the functions and the other names of
        `wanted` it declares, and its type aliases of `wanted` (name -> texts); and the namespaces their
        using-directives bring into one."""
        read = {}
        brought = {}
        pending = [h for h in (self.resolve(line, directory) for line in includes) if h]
        while pending:
            header = pending.pop()
            if header in read:
                continue
            if header not in self.memo:
                entry = self.entry(header)
                declared = {space: own.intersection(found) for space, found in entry["declared"].items()}
                functions = {space: wanted.intersection(found) for space, found in entry["functions"].items()}
                entities = {space: wanted.intersection(found) for space, found in entry["entities"].items()}
                aliases = {space: {name: set(texts) for name, texts in found.items() if name in wanted}
                           for space, found in entry["aliases"].items()}
                self.memo[header] = (tuple({space: found for space, found in kind.items() if found}
                                           for kind in (declared, functions, entities, aliases)),
                                     entry["brought"], entry["includes"])
            read[header], directives, included = self.memo[header]
            for space, spaces in directives.items():
                brought.setdefault(space, set()).update(spaces)
            pending.extend(included)
        return read, brought


def read_all(sources, cache, header_cache):
    infos = {path: read_info(path, cache) for path in sources}
    own = {name for info in infos.values() for name, _ in info.names}
    wanted = own.union(*(info.lookups | info.mentioned for info in infos.values()))
    headers = Headers(header_cache)
    for info in infos.values():
        info.headers, info.header_brought = headers.read(info.includes, os.path.dirname(info.path), own, wanted)
        for name, text in info.names:
            if text is not None:
                info.alias_texts.setdefault(name, set()).add(text)
        for _, functions, entities, aliases in info.headers.values():
            for space in info.visible:
                for name, texts in aliases.get(space, {}).items():
                    info.alias_texts.setdefault(name, set()).update(texts)
            for space, names in entities.items():
                info.known.setdefault(space, set()).update(names)
            for kind in (functions, entities, aliases):
                info.declared_by_headers.update(*kind.values())
    return infos, headers.changed


def assign(sources, infos, groups, batch, previous):
    """Each source's group: the one it had if it still fits there, else the first with room and no shared
    name; a file that defines a macro gets a group of its own."""
    members = [[] for _ in range(groups)]
    declared = [{} for _ in range(groups)]  # the members' local names -> their alias text (None: not an alias)
    mentioned = [set() for _ in range(groups)]
    alone = [False] * groups
    result = {}

    def ordered(a, b):
        # The unit writes its files in order of their using-directives, fewest first: each file then reads
        # only directives it has itself, as when it is compiled alone, so the directives must nest.
        return set(a) <= set(b) or set(b) <= set(a)

    def meets(g, info):
        # A name of one file's own that another file of the unit mentions would mean something else there,
        # or clash; only the same alias or using-declaration may stand in both. The unit reads every header
        # of its files before their code, so a file's own name must also not be one that a header of
        # another file declares where the file's code would find it (and its own headers do not).
        for name, text in info.names:
            if (name in mentioned[g] or name in declared[g]) and (text is None or declared[g].get(name) != text):
                return True
        for member in members[g]:
            other = infos[member]
            if info.meets_headers_of(other) or other.meets_headers_of(info):
                return True
        own = {name: text for name, text in info.names}
        return any(name in declared[g] and (own.get(name) is None or own[name] != declared[g][name])
                   for name in info.mentioned)

    def fits(g, path, limit):
        info = infos[path]
        if info.alone:
            return not members[g]
        if not all(ordered(infos[member].directives, info.directives) for member in members[g]):
            return False
        return not alone[g] and len(members[g]) < limit and not meets(g, info)

    def place(g, path):
        info = infos[path]
        members[g].append(path)
        for name, text in info.names:
            if declared[g].get(name, text) != text:
                text = None
            declared[g][name] = text
        mentioned[g] |= info.mentioned
        alone[g] = alone[g] or info.alone
        result[path] = g

    pending = []
    for path in sources:
        g = previous.get(path)
        if g is not None and g < groups and fits(g, path, batch):
            place(g, path)
        else:
            pending.append(path)
    for path in pending:
        for limit in (batch, len(sources)):
            g = next((g for g in range(groups) if fits(g, path, limit)), None)
            if g is not None:
                place(g, path)
                break
        else:
            return None
    return result


def count_groups(sources, infos, batch):
    """How many groups a first assignment of BATCH-sized batches needs: the first file that fits none of
    the groups opened so far opens the next, as it would find no room with one group fewer."""
    result = assign(sources, infos, max(1, len(sources)), batch, {})
    return 1 + max(result.values(), default=0)


def load(out_dir):
    """The assignment and the names read at the last build of OUT_DIR, and the headers read by any target."""
    state_path = os.path.join(out_dir, "groups.json")
    header_path = os.path.join(os.path.dirname(os.path.abspath(out_dir)), "headers.json")
    loaded = []
    for path in (state_path, header_path):
        try:
            with open(path, encoding="utf-8") as file:
                data = json.load(file)
        except (OSError, ValueError):
            data = {}
        if data.get("format") != FORMAT:
            data = {}  # written by another version of this script
        data.pop("format", None)
        loaded.append(data)
    return state_path, loaded[0], header_path, loaded[1]


def main(argv):
    if argv[1] == "--count":
        out_dir, batch, sources = argv[2], int(argv[3]), argv[4:]
        state_path, state, header_path, header_cache = load(out_dir)
        cache = state.get("names", {})
        infos, headers_changed = read_all(sources, cache, header_cache)
        print(count_groups(sources, infos, batch))
        # What was read serves the build's grouping, and the next target's count reads only its own files.
        save(state_path, state.get("groups", {}), {path: cache[path] for path in sources}, header_path,
             header_cache if headers_changed else None)
        return 0
    out_dir, groups, batch, sources = argv[1], int(argv[2]), int(argv[3]), argv[4:]
    os.makedirs(out_dir, exist_ok=True)
    state_path, state, header_path, header_cache = load(out_dir)
    cache = state.get("names", {})
    infos, headers_changed = read_all(sources, cache, header_cache)
    result = assign(sources, infos, groups, batch, state.get("groups", {}))
    if result is None:
        sys.exit(f"unity_groups.py: the files of {out_dir} no longer fit in {groups} combined units "
                 "(their local names meet); run cmake again to count them anew")
    for g in range(groups):
        # A using-directive stays in force for the files after it: the files with fewer come first.
        files = sorted((path for path in sources if result[path] == g), key=lambda path: len(infos[path].directives))
        # Every header the files include comes first: none is then read after a file's own names or its
        # using-directives, which could change what the header means.
        headers = list(dict.fromkeys(line for path in files for line in infos[path].includes))
        lines = headers + [f'#include "{path}"' for path in files]
        text = "// Generated by scripts/unity_groups.py.\n" + "".join(line + "\n" for line in lines)
        unit = os.path.join(out_dir, f"unity_{g}.cpp")
        try:
            with open(unit, encoding="utf-8") as old:
                if old.read() == text:
                    continue
        except OSError:
            pass
        with open(unit + ".new", "w", encoding="utf-8") as new:
            new.write(text)
        os.replace(unit + ".new", unit)
    for stale in os.listdir(out_dir):
        number = re.fullmatch(r"unity_(\d+)\.cpp", stale)
        if number and int(number.group(1)) >= groups:
            os.remove(os.path.join(out_dir, stale))
    save(state_path, result, {path: cache[path] for path in sources}, header_path,
         header_cache if headers_changed else None)
    return 0


def save(state_path, result, cache, header_path, header_cache):
    """Keeps the assignment and the names read of the files, and the headers read when any was new."""
    os.makedirs(os.path.dirname(state_path), exist_ok=True)
    with open(state_path + ".new", "w", encoding="utf-8") as state_file:
        json.dump({"format": FORMAT, "groups": result, "names": cache}, state_file)
    os.replace(state_path + ".new", state_path)
    if header_cache is not None:
        # Shared by the targets' groupings; whichever writes last keeps what it read.
        temporary = f"{header_path}.{os.getpid()}"
        with open(temporary, "w", encoding="utf-8") as header_file:
            json.dump({"format": FORMAT, **header_cache}, header_file)
        os.replace(temporary, header_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
