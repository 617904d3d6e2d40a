/*
 * Copies ops.db into a PostgreSQL database that holds no rows yet. RunImportCommand opens the
 * file, brings the PostgreSQL schema up to date, then works in one transaction: it locks the
 * tables, checks that they are empty and that the schema versions agree, and has CopyTable move
 * the rows. The PostgreSQL catalogue decides which tables and columns are wanted and in what
 * order; the SQLite helpers tell which of them the file has. A DatabaseError during the copy rolls
 * it back.
 */
#include "ops/storage/import_command.h"

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "ops/database.h"
#include "ops/storage/migrate_command.h"
#include "ops/storage/postgres.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

// Rows per INSERT, and parameters, well below PostgreSQL's 65,535.
constexpr size_t kRowsPerInsert = 500;
// A batch is sent before one more row would pass this. Up to 60 columns the 500 rows are reached
// first; a table of 100 columns is sent every 300 rows.
constexpr size_t kMaxParams = 30'000;

const std::string kVersions = "schema_versions";

// Table and column names cannot be parameters, so they go into the SQL as quoted identifiers, with
// inner quotes doubled: a"b becomes "a""b".
std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

struct PgColumn {
  std::string name;
  bool bytes = false;  // bytea
};

std::vector<std::string> PgTables(PgConnection& pg) {
  // schema_versions is left out because the migration has already filled it, which would fail the
  // check for empty tables.
  PgResult rows = pg.Exec(
      "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' AND table_type = 'BASE TABLE'"
      " AND table_name <> $1 ORDER BY table_name",
      {kVersions});
  std::vector<std::string> tables;
  for (int r = 0; r < rows.Rows(); ++r) tables.push_back(rows.Text(r, 0));
  // A table another one refers to goes first, so every row finds the one it names.
  PgResult keys = pg.Exec(
      "SELECT c.relname, f.relname FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid"
      " JOIN pg_class f ON f.oid = k.confrelid WHERE k.contype = 'f' AND k.connamespace = 'public'::regnamespace");
  std::multimap<std::string, std::string> needs;
  for (int r = 0; r < keys.Rows(); ++r) {
    // A table that refers to itself would otherwise wait for itself and look like a cycle.
    if (keys.Text(r, 0) != keys.Text(r, 1)) needs.emplace(keys.Text(r, 0), keys.Text(r, 1));
  }
  std::vector<std::string> ordered;
  std::set<std::string> placed;
  // Each pass places the tables whose needs are met. If a refers to b, the first pass skips a and
  // places b, and the second places a. A needed table outside the list counts as met, since no
  // pass could place it.
  while (ordered.size() < tables.size()) {
    const size_t before = ordered.size();
    for (const std::string& table : tables) {
      if (placed.contains(table)) continue;
      auto [from, to] = needs.equal_range(table);
      if (std::all_of(from, to, [&](const auto& need) {
            return placed.contains(need.second) || std::find(tables.begin(), tables.end(), need.second) == tables.end();
          })) {
        ordered.push_back(table);
        placed.insert(table);
      }
    }
    if (ordered.size() == before) {  // a cycle: the rest as they come
      for (const std::string& table : tables)
        if (placed.insert(table).second) ordered.push_back(table);
    }
  }
  return ordered;
}

// The columns the rows of `table` may be given: generated ones are made by
// PostgreSQL itself.
std::vector<PgColumn> PgColumns(PgConnection& pg, const std::string& table, bool& identity) {
  PgResult rows = pg.Exec(
      "SELECT column_name, data_type, is_generated, is_identity FROM information_schema.columns"
      " WHERE table_schema = 'public' AND table_name = $1 ORDER BY ordinal_position",
      {table});
  std::vector<PgColumn> columns;
  identity = false;
  for (int r = 0; r < rows.Rows(); ++r) {
    if (rows.Text(r, 2) == "ALWAYS") continue;
    identity = identity || rows.Text(r, 3) == "YES";
    columns.push_back({rows.Text(r, 0), rows.Text(r, 1) == "bytea"});
  }
  return columns;
}

std::set<std::string> SqliteTables(Database& file) {
  // Views and virtual tables have another type and drop out. The escape makes the underscore in
  // sqlite_ literal; bare, it would match any character.
  Statement list(file,
                 "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table'"
                 " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  std::set<std::string> tables;
  while (list.Step()) tables.insert(list.Text(0));
  return tables;
}

std::set<std::string> SqliteColumns(Database& file, const std::string& table) {
  Statement info(file, "SELECT name FROM pragma_table_info(?1)");
  info.Bind(1, table);
  std::set<std::string> names;
  while (info.Step()) names.insert(info.Text(0));
  return names;
}

std::map<std::string, int64_t> SqliteVersions(Database& file, const std::set<std::string>& tables) {
  std::map<std::string, int64_t> versions;
  if (!tables.contains(kVersions)) return versions;
  Statement rows(file, "SELECT component, version FROM schema_versions");
  while (rows.Step()) versions[rows.Text(0)] = rows.Int(1);
  return versions;
}

int64_t SqliteCount(Database& file, const std::string& table) {
  Statement count(file, "SELECT count(*) FROM " + Quoted(table));
  count.Step();
  return count.Int(0);
}

// One value of ops.db as a parameter for its PostgreSQL column; `type` is
// SQLite's typeof() of it.
PgParam Value(const Statement& row, int at, const std::string& type, bool bytes) {
  // SQLite gives a type to each value, not to the column, so one column may take different
  // branches from row to row. Whether text or a blob is sent as bytes depends on the PostgreSQL
  // column instead.
  if (type == "null") return PgParam::Null();
  if (type == "integer") return PgParam(row.Int(at));
  if (type == "real") return PgParam(fmt::format("{}", row.Real(at)));
  const std::string value = type == "blob" ? std::string(row.Blob(at)) : row.Text(at);
  return bytes ? PgParam::Bytes(value) : PgParam(value);
}

// Copies the rows of `table`; how many.
int64_t CopyTable(Database& file, PgConnection& pg, const std::string& table) {
  bool identity = false;
  const std::set<std::string> in_file = SqliteColumns(file, table);
  std::vector<PgColumn> columns;
  for (PgColumn& column : PgColumns(pg, table, identity)) {
    if (in_file.contains(column.name)) columns.push_back(std::move(column));
  }
  // With no column in common there is nothing to select, and the empty column list would not be
  // valid SQL.
  if (columns.empty()) return 0;
  std::string select = "SELECT ", head = "INSERT INTO " + Quoted(table) + " (";
  // Each copied column takes two places in the result: for column i the type is at 2i and the
  // value at 2i + 1.
  for (size_t i = 0; i < columns.size(); ++i) {
    select += fmt::format("{}typeof({}), {}", i ? ", " : "", Quoted(columns[i].name), Quoted(columns[i].name));
    head += (i ? ", " : "") + Quoted(columns[i].name);
  }
  select += " FROM " + Quoted(table);
  // Ids as they were, identity columns too; the sequences are set past them below.
  head += identity ? ") OVERRIDING SYSTEM VALUE VALUES " : ") VALUES ";

  Statement rows(file, select);
  std::vector<PgParam> params;
  std::string values;
  size_t pending = 0;
  int64_t copied = 0;
  auto flush = [&] {
    // Nothing is pending after an empty table or a last batch that came out full, and VALUES
    // without a row is a syntax error.
    if (pending == 0) return;
    pg.Exec(head + values, params);
    params.clear();
    values.clear();
    pending = 0;
  };
  while (rows.Step()) {
    values += pending ? ", (" : "(";
    for (size_t i = 0; i < columns.size(); ++i) {
      const int at = static_cast<int>(2 * i);
      params.push_back(Value(rows, at + 1, rows.Text(at), columns[i].bytes));
      // The count of parameters so far is the number of the one just added: with two columns the
      // second row reads ($3, $4). After a flush the numbers start at $1 again.
      values += fmt::format("{}${}", i ? ", " : "", params.size());
    }
    values += ")";
    ++pending;
    ++copied;
    if (pending == kRowsPerInsert || params.size() + columns.size() > kMaxParams) flush();
  }
  flush();

  // Serial and identity columns go on past the ids copied.
  for (const PgColumn& column : columns) {
    // The function parses its first argument as an identifier, hence the quotes, but takes the
    // column name literally. It gives NULL for a column without a sequence.
    PgResult sequence =
        pg.Exec("SELECT pg_get_serial_sequence($1, $2)", {"public." + Quoted(table), std::string(column.name)});
    if (PQgetisnull(sequence.get(), 0, 0)) continue;
    // With false, the next id is the very value set: 42 after a highest id of 41, and 1 for an
    // empty table.
    pg.Exec(fmt::format("SELECT setval($1::regclass, COALESCE((SELECT max({}) FROM {}), 0) + 1, false)",
                        Quoted(column.name), Quoted(table)),
            {sequence.Text(0, 0)});
  }
  return copied;
}

}  // namespace

int RunImportCommand(const std::filesystem::path& data_dir, const std::string& url, std::ostream& out,
                     std::ostream& err) {
  const std::filesystem::path path = OpsDatabaseFile(data_dir);
  std::optional<Database> file;
  try {
    file = Database::OpenForReading(path);
  } catch (const DatabaseError& e) {
    err << texts::OpsImportFailed(e.what()) << '\n';
    return 1;
  }
  if (!file) {
    err << texts::OpsImportNoFile(data_dir.string()) << '\n';
    return 1;
  }
  // The file is open by now, so a missing ops.db leaves the database untouched. The migration
  // commits on a connection of its own and stays even if the copy is refused later.
  if (RunMigrateCommand(url, out, err) != 0) return 1;
  // Held back until the commit, so that a copy rolled back leaves no lines about copied tables.
  std::vector<std::string> report;
  try {
    PgConnection pg(url);
    // One snapshot of ops.db while a server may write on beside us.
    file->Exec("BEGIN");
    const std::set<std::string> in_file = SqliteTables(*file);
    int64_t total = 0, tables = 0;
    pg.Transaction([&] {
      report.clear();
      total = tables = 0;
      const std::vector<std::string> on_pg = PgTables(pg);
      // No server writes into these until the copy is in or gone.
      std::string lock = "LOCK TABLE ";
      for (size_t i = 0; i < on_pg.size(); ++i) lock += (i ? ", " : "") + Quoted(on_pg[i]);
      // Taken before the counting, so a table found empty cannot be filled by another session
      // before the copy. Plain reads go on meanwhile.
      if (!on_pg.empty()) pg.Exec(lock + " IN SHARE ROW EXCLUSIVE MODE");
      for (const std::string& table : on_pg) {
        const int64_t rows = pg.Exec("SELECT count(*) FROM " + Quoted(table)).Int(0, 0);
        if (rows > 0) throw DatabaseError(texts::OpsImportNotEmpty(pg.name(), table, rows));
      }
      // The PostgreSQL steps mean what SQLite's do, so each store's two
      // versions must be the same for the columns to be.
      const std::map<std::string, int64_t> file_versions = SqliteVersions(*file, in_file);
      PgResult pg_versions = pg.Exec("SELECT component, version FROM schema_versions ORDER BY component");
      for (int r = 0; r < pg_versions.Rows(); ++r) {
        auto found = file_versions.find(pg_versions.Text(r, 0));
        // A component that only one side knows is passed over; version 3 against version 4 of the
        // same one stops the import.
        if (found != file_versions.end() && found->second != pg_versions.Int(r, 1)) {
          throw DatabaseError(
              texts::OpsImportSchemaDiffers(data_dir.string(), found->first, found->second, pg_versions.Int(r, 1)));
        }
      }
      // Rows as they are: a trigger that keeps a sum would count again what
      // the sum's own table brings along. Back on at commit.
      for (const std::string& table : on_pg) pg.Exec("ALTER TABLE " + Quoted(table) + " DISABLE TRIGGER USER");
      // Disabling USER triggers leaves the foreign key checks on, so the order from PgTables
      // matters here.
      for (const std::string& table : on_pg) {
        if (!in_file.contains(table)) {
          report.push_back(texts::OpsImportNotInFile(table));
          continue;
        }
        const int64_t copied = CopyTable(*file, pg, table);
        report.push_back(texts::OpsImportTable(table, copied));
        total += copied;
        ++tables;
      }
      for (const std::string& table : on_pg) pg.Exec("ALTER TABLE " + Quoted(table) + " ENABLE TRIGGER USER");
      for (const std::string& table : in_file) {
        // Tables of the file without a counterpart do not stop the import; they are reported with
        // the number of rows left behind.
        if (table == kVersions || std::find(on_pg.begin(), on_pg.end(), table) != on_pg.end()) continue;
        report.push_back(texts::OpsImportNotOnPostgres(table, SqliteCount(*file, table)));
      }
    });
    file->Exec("COMMIT");
    for (const std::string& line : report) out << line << '\n';
    out << texts::OpsImportDone(total, tables, path.string(), pg.name()) << '\n';
  } catch (const DatabaseError& e) {
    err << texts::OpsImportFailed(e.what()) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace clicker::ops
