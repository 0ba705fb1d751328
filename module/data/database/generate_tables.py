#!/usr/bin/env python3
"""Generates the table classes of the local database from tables.def.

For each table: <name>_table.hpp / .cpp with the descriptor (FooTable), the row record (FooTableData) and
the companion (FooTableCompanion); plus all_tables.hpp / .cpp with the table list in creation order, the
upgrade plan (the tables and columns each schema version added) and `GeneratedTables`, the database's
lazily made descriptor of every table. Usage: generate_tables.py <tables.def> <out dir>.
Files are rewritten only when their text changes, so an unchanged declaration rebuilds nothing.
"""

import os
import re
import sys

KINDS = {
    "integer": ("std::int64_t", "sql::ColumnKind::integer", "0"),
    "text": ("std::string", "sql::ColumnKind::text", None),
    "real": ("double", "sql::ColumnKind::real", "0.0"),
    "boolean": ("bool", "sql::ColumnKind::boolean", "false"),
    "datetime": ("sql::DateTime", "sql::ColumnKind::dateTime", None),
}
FLAGS = {"no-record", "no-reader", "no-companion", "no-insert-form"}


class Column:
    def __init__(self, sql, kind, nullable, default, since=1, key_part=False):
        self.since = since
        self.sql = sql
        self.kind = kind
        self.nullable = nullable
        self.default = default
        self.key_part = key_part  # a column of the primary key beside `id`
        self.sole_key = False  # `id` is the whole primary key (set once the table is read)
        parts = sql.split("_")
        self.member = parts[0] + "".join(p[:1].upper() + p[1:] for p in parts[1:])
        self.base_type = KINDS[kind][0]

    @property
    def key(self):
        return self.sql == "id"

    @property
    def in_key(self):
        return self.key or self.key_part

    @property
    def required(self):
        # An integer `id` that is the whole key is SQLite's row number: a row written without it gets one.
        row_number = self.key and self.sole_key and self.kind == "integer"
        return not self.nullable and self.default is None and not row_number

    @property
    def type(self):
        return f"std::optional<{self.base_type}>" if self.nullable else self.base_type


class Table:
    def __init__(self, sql, name, flags, since=1):
        self.since = since
        self.sql = sql
        self.name = name
        self.flags = flags
        self.columns = []

    record = property(lambda self: "no-record" not in self.flags)
    reader = property(lambda self: self.record and "no-reader" not in self.flags)
    companion = property(lambda self: self.record and "no-companion" not in self.flags)
    insert_form = property(lambda self: self.companion and "no-insert-form" not in self.flags)
    data = property(lambda self: self.name + "Data")
    comp = property(lambda self: self.name + "Companion")

    @property
    def text_key(self):
        return self.key_column.kind == "text"

    @property
    def key_column(self):
        return next(c for c in self.columns if c.key)

    @property
    def composite_key(self):
        return any(c.key_part for c in self.columns)

    @property
    def key_mask(self):
        """The primary key's columns as bits of their indexes; 0 when `id` alone is the key."""
        if not self.composite_key:
            return 0
        return sum(1 << index for index, c in enumerate(self.columns) if c.in_key)

    @property
    def file(self):
        return self.sql + "_table"

    @property
    def getter(self):
        return self.name[:1].lower() + self.name[1:]


def take_since(words, where):
    """Removes "since <version>" from `words`; the version (1 when absent)."""
    if "since" not in words:
        return 1
    at = words.index("since")
    if at + 1 >= len(words) or not words[at + 1].isdigit() or int(words[at + 1]) < 1:
        sys.exit(f"{where}: 'since' needs a schema version from 1")
    version = int(words[at + 1])
    del words[at:at + 2]
    return version


def parse(path):
    """The tables of `path` and the versions it declares for index changes alone ("version <n>" lines)."""
    tables = []
    versions = []
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            words = line.split()
            where = f"{path}:{number}"
            if words[0] == "version" and not raw[0].isspace():
                if len(words) != 2 or not words[1].isdigit() or int(words[1]) < 2:
                    sys.exit(f"{where}: expected 'version <schema version from 2>'")
                versions.append(int(words[1]))
                continue
            if not raw[0].isspace():
                since = take_since(words, where)
                if words[0] != "table" or len(words) < 3 or not set(words[3:]) <= FLAGS:
                    sys.exit(f"{where}: expected 'table <sql name> <class> [flags] [since <version>]'")
                tables.append(Table(words[1], words[2], set(words[3:]), since))
                continue
            if not tables:
                sys.exit(f"{where}: column outside a table")
            since = take_since(words, where)
            sql, kind, rest = words[0], words[1], words[2:]
            if kind not in KINDS:
                sys.exit(f"{where}: unknown kind {kind}")
            nullable = "null" in rest
            default = None
            if "default" in rest:
                at = rest.index("default")
                if at + 1 >= len(rest):
                    sys.exit(f"{where}: default without a literal")
                default = rest[at + 1]
            if since > 1 and since <= tables[-1].since:
                sys.exit(f"{where}: a column's 'since' must be later than its table's")
            if since > 1 and not nullable and default is None:
                sys.exit(f"{where}: a column added later needs 'null' or a default")
            key_part = "key" in rest
            if key_part and (nullable or since > 1 or sql == "id"):
                sys.exit(f"{where}: a key column is not null, comes with its table and is not the id")
            tables[-1].columns.append(Column(sql, kind, nullable, default, since, key_part))
    for table in tables:
        if sum(1 for c in table.columns if c.key) != 1:
            sys.exit(f"{path}: table {table.sql} needs exactly one id column")
        for column in table.columns:
            column.sole_key = not table.composite_key
        if len(table.columns) > 64:
            sys.exit(f"{path}: table {table.sql} has more than 64 columns")
    return tables, versions


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def header(table):
    n = len(table.columns)
    out = []
    w = out.append
    w("#pragma once")
    w(f"// Generated by generate_tables.py from tables.def (table {table.sql}); do not edit.")
    w("")
    for inc in ["<array>", "<cstddef>", "<cstdint>", "<functional>", "<optional>", "<span>", "<string>",
                "<string_view>", "<vector>"]:
        w(f"#include {inc}")
    w("")
    w("#include <nlohmann/json_fwd.hpp>")
    w("")
    for inc in ["sql/expression.hpp", "sql/operations.hpp", "sql/row.hpp", "sql/statement.hpp", "sql/table.hpp",
                "sql/value.hpp"]:
        w(f'#include "{inc}"')
    w("")
    w("namespace sql {")
    w("class Database;")
    w("}  // namespace sql")
    w("")
    if table.record:
        w(f"// One row of {table.sql}.")
        w(f"struct {table.data} {{")
        for c in table.columns:
            default = KINDS[c.kind][2]
            init = "{}" if c.nullable or default is None else f" = {default}"
            w(f"  {c.type} {c.member}{init};")
        if table.reader:
            w("")
            w("  static const sql::TableInfo& tableInfo();")
            w("  // Reads the columns of a typed select (every declared column, in column order).")
            w(f"  static {table.data} read(const sql::Statement& statement);")
            w("")
            w("  // SQL column name → value; a nullable column is left out while it holds null.")
            w("  sql::ColumnMap toColumns() const;")
            w("  // Member name → value in column order; a date-time as milliseconds since the epoch.")
            w("  nlohmann::ordered_json toJson() const;")
            w(f"  // {table.data}(id: 1, ...)")
            w("  std::string toString() const;")
            w("  std::size_t hash() const;")
            w(f"  bool operator==(const {table.data}&) const = default;")
            w("")
            w("  // Writing a row record: the columns of its column map.")
            w(f"  std::array<sql::Presence, {n}> presence() const;")
            w("  void bind(sql::Statement& statement) const;")
        w("};")
        w("")
    if table.companion:
        w(f"// A row to write into {table.sql}: each member absent, or present (a present nullable member may")
        w("// hold null, which writes NULL). Absent means the SQL default on insert and the stored value on update.")
        w(f"struct {table.comp} {{")
        for c in table.columns:
            w(f"  sql::Value<{c.type}> {c.member}{{}};")
        if table.text_key:
            w("  // SQLite's hidden row number beside the text key; never written.")
            w("  sql::Value<std::int64_t> rowid{};")
        if table.insert_form:
            required = [c for c in table.columns if c.required]
            params = ", ".join(f"{c.type} {c.member}" for c in required)
            sep = ", " if params else ""
            w("")
            w("  // The insert form: the columns required on insert, then any others.")
            w(f"  static {table.comp} insert({params});")
            w(f"  static {table.comp} insert({params}{sep}{table.comp} others);")
        w("")
        w("  static const sql::TableInfo& tableInfo();")
        w("  sql::ColumnMap toColumns() const;")
        w("  std::string toString() const;")
        w(f"  bool operator==(const {table.comp}&) const = default;")
        w(f"  std::array<sql::Presence, {n}> presence() const;")
        w("  void bind(sql::Statement& statement) const;")
        w("};")
        w("")
    w(f"// The descriptor of {table.sql}.")
    w(f"class {table.name} {{")
    w(" public:")
    if table.record:
        w(f"  using Data = {table.data};")
    if table.companion:
        w(f"  using Companion = {table.comp};")
    w("  static const sql::TableInfo& info();")
    w("")
    w(f"  explicit {table.name}(sql::Database* database, std::optional<std::string> alias = std::nullopt);")
    w("")
    w("  sql::Database* attachedDatabase() const { return database_; }")
    w("  const std::optional<std::string>& alias() const { return alias_; }")
    w("  std::span<const sql::ColumnInfo> columnList() const;")
    w("  std::vector<std::string_view> primaryKey() const;")
    w(f"  // The name under alias: the alias when set, else {table.sql}.")
    w("  std::string_view nameUnderAlias() const;")
    if table.companion:
        w(f"  std::string_view sqlName() const {{ return {cpp_string(table.sql)}; }}")
        w(f"  {table.name} createAlias(std::string alias) const;")
        w("  // The integrity check; throws sql::InvalidDataError.")
        w(f"  void validateIntegrity(const {table.comp}& row, bool isInserting) const;")
        if table.reader:
            w(f"  void validateIntegrity(const {table.data}& row, bool isInserting) const;")
    if table.reader:
        w("  // The row reader: the column values under their SQL names (or prefix.name).")
        w(f"  {table.data} map(const sql::Row& row, std::string_view prefix = {{}}) const;")
    w("")
    for c in table.columns:
        w(f"  sql::Column<{c.base_type}> {c.member};")
    w("")
    w(" private:")
    w("  sql::Database* database_;")
    w("  std::optional<std::string> alias_;")
    w("};")
    if table.reader:
        w("")
        w("template <>")
        w(f"struct std::hash<{table.data}> {{")
        w(f"  std::size_t operator()(const {table.data}& row) const {{ return row.hash(); }}")
        w("};")
    w("")
    return "\n".join(out)


def text_form(w, class_name, members):
    w(f"std::string {class_name}::toString() const {{")
    w(f"  std::string text = \"{class_name}(\";")
    for i, member in enumerate(members):
        w(f"  text += \"{', ' if i else ''}{member}: \";")
        w(f"  text += sql::textOf({member});")
    w("  text += ')';")
    w("  return text;")
    w("}")


def source(table):
    n = len(table.columns)
    out = []
    w = out.append
    w(f"// Generated by generate_tables.py from tables.def (table {table.sql}); do not edit.")
    w(f'#include "data/database/tables/{table.file}.hpp"')
    w("")
    w("#include <nlohmann/json.hpp>")
    w("")
    w("namespace {")
    w("")
    w(f"constexpr sql::ColumnInfo kColumns[] = {{")
    for c in table.columns:
        default = cpp_string(c.default) if c.default is not None else '""'
        w(f"    {{{cpp_string(c.sql)}, {cpp_string(c.member)}, {KINDS[c.kind][1]}, "
          f"{'true' if c.nullable else 'false'}, {default}, {'true' if c.required else 'false'}}},")
    w("};")
    key_index = table.columns.index(table.key_column)
    w(f"const sql::TableInfo kTable{{{cpp_string(table.sql)}, {cpp_string(table.data)}, {cpp_string(table.comp)}, "
      f"kColumns, {key_index}, {table.key_mask}ull}};")
    w("")
    w("}  // namespace")
    w("")
    if table.record and table.reader:
        d = table.data
        w(f"const sql::TableInfo& {d}::tableInfo() {{ return kTable; }}")
        w("")
        w(f"{d} {d}::read(const sql::Statement& statement) {{")
        w(f"  return {d}{{")
        for i, c in enumerate(table.columns):
            w(f"      sql::readColumn<{c.type}>(statement, {i}, kTable),")
        w("  };")
        w("}")
        w("")
        w(f"sql::ColumnMap {d}::toColumns() const {{")
        w("  sql::ColumnMap columns;")
        w(f"  columns.reserve({n});")
        for c in table.columns:
            if c.nullable:
                w(f"  if ({c.member}) sql::addColumn(columns, {cpp_string(c.sql)}, *{c.member});")
            else:
                w(f"  sql::addColumn(columns, {cpp_string(c.sql)}, {c.member});")
        w("  return columns;")
        w("}")
        w("")
        w(f"nlohmann::ordered_json {d}::toJson() const {{")
        w("  nlohmann::ordered_json json = nlohmann::ordered_json::object();")
        for c in table.columns:
            if c.kind == "datetime":
                if c.nullable:
                    w(f"  json[{cpp_string(c.member)}] = {c.member} ? nlohmann::ordered_json(sql::toEpochMilliseconds(*{c.member})) : nlohmann::ordered_json(nullptr);")
                else:
                    w(f"  json[{cpp_string(c.member)}] = sql::toEpochMilliseconds({c.member});")
            elif c.nullable:
                w(f"  json[{cpp_string(c.member)}] = {c.member} ? nlohmann::ordered_json(*{c.member}) : nlohmann::ordered_json(nullptr);")
            else:
                w(f"  json[{cpp_string(c.member)}] = {c.member};")
        w("  return json;")
        w("}")
        w("")
        text_form(w, d, [c.member for c in table.columns])
        w("")
        w(f"std::size_t {d}::hash() const {{")
        w("  std::size_t seed = 0;")
        for c in table.columns:
            w(f"  sql::hashCombine(seed, {c.member});")
        w("  return seed;")
        w("}")
        w("")
        w(f"std::array<sql::Presence, {n}> {d}::presence() const {{")
        items = ", ".join(f"sql::presenceOf({c.member})" if c.nullable else "sql::Presence::value" for c in table.columns)
        w(f"  return {{{items}}};")
        w("}")
        w("")
        w(f"void {d}::bind(sql::Statement& statement) const {{")
        w("  int index = 1;")
        for c in table.columns:
            w(f"  sql::bindPresent(statement, index, {c.member});")
        w("}")
        w("")
    if table.companion:
        k = table.comp
        if table.insert_form:
            required = [c for c in table.columns if c.required]
            params = ", ".join(f"{c.type} {c.member}" for c in required)
            sep = ", " if params else ""
            names = ", ".join(f"std::move({c.member})" for c in required)
            w(f"{k} {k}::insert({params}) {{ return insert({names}{sep}{k}{{}}); }}")
            w("")
            w(f"{k} {k}::insert({params}{sep}{k} others) {{")
            for c in required:
                w(f"  others.{c.member} = std::move({c.member});")
            w("  return others;")
            w("}")
            w("")
        w(f"const sql::TableInfo& {k}::tableInfo() {{ return kTable; }}")
        w("")
        w(f"sql::ColumnMap {k}::toColumns() const {{")
        w("  sql::ColumnMap columns;")
        for c in table.columns:
            w(f"  if ({c.member}.isPresent()) sql::addColumn(columns, {cpp_string(c.sql)}, {c.member}.value());")
        w("  return columns;")
        w("}")
        w("")
        text_form(w, k, [c.member for c in table.columns] + (["rowid"] if table.text_key else []))
        w("")
        w(f"std::array<sql::Presence, {n}> {k}::presence() const {{")
        items = ", ".join(f"sql::presenceOf({c.member})" for c in table.columns)
        w(f"  return {{{items}}};")
        w("}")
        w("")
        w(f"void {k}::bind(sql::Statement& statement) const {{")
        w("  int index = 1;")
        for c in table.columns:
            w(f"  sql::bindPresent(statement, index, {c.member});")
        w("}")
        w("")
    t = table.name
    w(f"const sql::TableInfo& {t}::info() {{ return kTable; }}")
    w("")
    w(f"{t}::{t}(sql::Database* database, std::optional<std::string> alias)")
    init = [f"    : {table.columns[0].member}(kColumns[0], alias ? *alias : std::string({cpp_string(table.sql)}))"]
    for i, c in enumerate(table.columns[1:], 1):
        init.append(f"      {c.member}(kColumns[{i}], std::string({table.columns[0].member}.tableName()))")
    init.append("      database_(database)")
    init.append("      alias_(std::move(alias)) {}")
    w(",\n".join(init))
    w("")
    w(f"std::span<const sql::ColumnInfo> {t}::columnList() const {{ return kColumns; }}")
    key_names = ", ".join(cpp_string(c.sql) for c in table.columns if c.in_key)
    w(f"std::vector<std::string_view> {t}::primaryKey() const {{ return {{{key_names}}}; }}")
    w(f"std::string_view {t}::nameUnderAlias() const {{ return alias_ ? std::string_view(*alias_) : kTable.sqlName; }}")
    w("")
    if table.companion:
        w(f"{t} {t}::createAlias(std::string alias) const {{ return {t}(database_, std::move(alias)); }}")
        w("")
        w(f"void {t}::validateIntegrity(const {table.comp}& row, bool isInserting) const {{ sql::verify(row, isInserting); }}")
        if table.reader:
            w(f"void {t}::validateIntegrity(const {table.data}& row, bool isInserting) const {{ sql::verify(row, isInserting); }}")
        w("")
    if table.reader:
        w(f"{table.data} {t}::map(const sql::Row& row, std::string_view prefix) const {{")
        w("  std::string key;")
        w("  auto value = [&](std::string_view name) {")
        w("    if (prefix.empty()) return row.find(name);")
        w("    key.assign(prefix).append(\".\").append(name);")
        w("    return row.find(key);")
        w("  };")
        w(f"  return {table.data}{{")
        for i, c in enumerate(table.columns):
            w(f"      sql::readValue<{c.type}>(value({cpp_string(c.sql)}), kTable, {i}),")
        w("  };")
        w("}")
        w("")
    # A target compiles its files a few to a unit: the table's own constants are named after it.
    own = "k" + "".join(part.capitalize() for part in table.sql.split("_"))
    return re.sub(r"\bkColumns\b", own + "Columns", re.sub(r"\bkTable\b", own + "Table", "\n".join(out)))


def all_tables(tables, versions):
    out = ["#pragma once", "// Generated by generate_tables.py from tables.def; do not edit.", ""]
    out += ["#include <memory>", "#include <span>", ""]
    out += [f'#include "data/database/tables/{t.file}.hpp"' for t in tables]
    latest = max([t.since for t in tables] + [c.since for t in tables for c in t.columns] + versions)
    out += [
        "",
        "namespace sql {",
        "class Database;",
        "}  // namespace sql",
        "",
        "// Every table in creation order (the order of tables.def).",
        "std::span<const sql::TableInfo* const> generatedTableList();",
        "",
        "// A step of the upgrade plan: a table, or one column of a table, that a schema version added.",
        "struct GeneratedSchemaStep {",
        "  int since;",
        "  const sql::TableInfo* table;",
        "  int column;  // the added column's index, -1 for the whole table",
        "  int tableSince;  // the version that added the table",
        "};",
        "// The steps of versions after 1, by version, then in the order of tables.def.",
        "std::span<const GeneratedSchemaStep> generatedSchemaSteps();",
        f"inline constexpr int kLatestDeclaredSchemaVersion = {latest};",
        "",
        "// The descriptor of every table, each made on the first call of its getter (loop thread only) and kept",
        "// for the object's life.",
        "class GeneratedTables {",
        " public:",
        "  explicit GeneratedTables(sql::Database* database) : database_(database) {}",
        "",
    ]
    out += [f"  {t.name}& {t.getter}() {{ return table({t.getter}_); }}" for t in tables]
    out += [
        "",
        " private:",
        "  template <typename T>",
        "  T& table(std::unique_ptr<T>& slot) {",
        "    if (!slot) slot = std::make_unique<T>(database_);",
        "    return *slot;",
        "  }",
        "",
        "  sql::Database* database_;",
    ]
    out += [f"  std::unique_ptr<{t.name}> {t.getter}_;" for t in tables]
    out += ["};", ""]
    return "\n".join(out)


def all_tables_source(tables):
    # The lists are made on first use, when a store opens: loading the module runs none of the tables' code.
    out = ["// Generated by generate_tables.py from tables.def; do not edit.",
           '#include "data/database/tables/all_tables.hpp"', "", "#include <array>", ""]
    out.append("std::span<const sql::TableInfo* const> generatedTableList() {")
    out.append(f"  static const std::array<const sql::TableInfo*, {len(tables)}> tables{{")
    out += [f"      &{t.name}::info()," for t in tables]
    out.append("  };")
    out.append("  return tables;")
    out.append("}")
    out.append("")
    steps = []
    for t in tables:
        if t.since > 1:
            steps.append((t.since, f"{{{t.since}, &{t.name}::info(), -1, {t.since}}}"))
        for index, c in enumerate(t.columns):
            if c.since > 1:
                steps.append((c.since, f"{{{c.since}, &{t.name}::info(), {index}, {t.since}}}"))
    steps.sort(key=lambda step: step[0])
    out.append("std::span<const GeneratedSchemaStep> generatedSchemaSteps() {")
    out.append(f"  static const std::array<GeneratedSchemaStep, {len(steps)}> steps{{{{")
    out += [f"      {text}," for _, text in steps]
    out += ["  }};", "  return steps;", "}", ""]
    return "\n".join(out)


def write(path, text):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as target:
        target.write(text)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: generate_tables.py <tables.def> <output dir>")
    tables, versions = parse(sys.argv[1])
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for table in tables:
        write(os.path.join(out, table.file + ".hpp"), header(table))
        write(os.path.join(out, table.file + ".cpp"), source(table))
    write(os.path.join(out, "all_tables.hpp"), all_tables(tables, versions))
    write(os.path.join(out, "all_tables.cpp"), all_tables_source(tables))


if __name__ == "__main__":
    main()
