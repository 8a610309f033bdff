// The files of --format csv and npy (and the group file) loaded for real:
// into a throwaway PostgreSQL server, SQLite, pandas, numpy, DuckDB (and
// from it Parquet) and a C++ program, each by the recipe that
// docs/formats.md shows, run as it stands; the csv and the group file also
// compressed with --compress zstd and gzip.
// What they load is checked against "groupsynth inspect --format json" of
// the same rows: the row count and each column's min, max and mean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/postgres_server.h"
#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

// The arguments of the runs the recipes read: Dimension 3, 10000 range rows.
const std::vector<std::string> RecipeRun = {"--seed", "1",   "3",
                                            "100000", "0.1", "A"};
constexpr std::int64_t RecipeRows = 100000;
constexpr std::int64_t RecipeRangeRows = 10000;

// The code block after "<!-- recipe: NAME -->" in docs/formats.md.
std::string ReadRecipe(const std::string& name) {
  const std::string docs =
      ReadFile(std::string(GROUPSYNTH_DOCS_DIR) + "/formats.md");
  const std::size_t marker = docs.find("<!-- recipe: " + name + " -->");
  EXPECT_NE(marker, std::string::npos) << "no recipe " << name;
  if (marker == std::string::npos) return "";
  const std::size_t open = docs.find("```", marker);
  const std::size_t begin = docs.find('\n', open) + 1;
  const std::size_t close = docs.find("\n```", begin);
  return docs.substr(begin, close + 1 - begin);
}

std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct Stats {
  std::int64_t Count = 0;
  double Min = 0;
  double Max = 0;
  double Mean = 0;
};

// The number after the first `key` at or after `from` in `json`; `from`
// moves past it.
double FindNumber(const std::string& json, const std::string& key,
                  std::size_t& from) {
  const std::size_t at = json.find(key, from);
  EXPECT_NE(at, std::string::npos) << key;
  if (at == std::string::npos) return 0;
  char* end = nullptr;
  const char* start = json.c_str() + at + key.size();
  const double value = std::strtod(start, &end);
  from = static_cast<std::size_t>(end - json.c_str());
  return value;
}

// Reads {"count": N, "min": X, "max": Y, "mean": Z after the first
// `before` in the JSON report.
Stats FindStats(const std::string& json, const std::string& before) {
  std::size_t from = json.find(before);
  EXPECT_NE(from, std::string::npos) << before;
  Stats stats;
  if (from == std::string::npos) return stats;
  stats.Count =
      static_cast<std::int64_t>(FindNumber(json, "{\"count\": ", from));
  stats.Min = FindNumber(json, "\"min\": ", from);
  stats.Max = FindNumber(json, "\"max\": ", from);
  stats.Mean = FindNumber(json, "\"mean\": ", from);
  return stats;
}

// What inspect reports on the group file: columns 1 (a range at its
// midpoint), 2 and 3, then the ranges' low and high ends.
struct Report {
  std::int64_t Rows = 0;
  std::int64_t RangeRows = 0;
  std::vector<Stats> Columns;
  Stats Low;
  Stats High;
};

Report ReadReport(const std::string& json) {
  Report report;
  std::size_t from = 0;
  report.Rows = static_cast<std::int64_t>(FindNumber(json, "\"rows\": ", from));
  report.RangeRows =
      static_cast<std::int64_t>(FindNumber(json, "\"range_rows\": ", from));
  for (int c = 1; c <= 3; ++c) {
    report.Columns.push_back(
        FindStats(json, "\"column\": " + std::to_string(c) + ", \"values\": "));
  }
  report.Low = FindStats(json, "\"range\": {\"low\": ");
  report.High = FindStats(json, "\"high\": ");
  return report;
}

// min, max and mean as a database gives them: exact for min and max (both
// print doubles so that they read back the same), within rounding for the
// mean, whose sum is taken in another order.
void ExpectStats(const std::vector<std::string>& fields, std::size_t at,
                 const Stats& expected, double tolerance, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_GE(fields.size(), at + 3);
  const double min = std::strtod(fields[at].c_str(), nullptr);
  const double max = std::strtod(fields[at + 1].c_str(), nullptr);
  const double mean = std::strtod(fields[at + 2].c_str(), nullptr);
  if (tolerance == 0) {
    EXPECT_EQ(min, expected.Min);
    EXPECT_EQ(max, expected.Max);
  } else {
    EXPECT_NEAR(min, expected.Min, tolerance * expected.Min);
    EXPECT_NEAR(max, expected.Max, tolerance * expected.Max);
  }
  EXPECT_NEAR(mean, expected.Mean, 1e-9 * expected.Mean);
}

class LoadTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    Generate({}, "groups.txt");
    Generate({"--format", "csv"}, "groups.csv");
    Generate({"--format", "npy"}, "groups.npy");
    for (const auto& [method, suffix] :
         {std::pair<std::string, std::string>{"zstd", ".zst"},
          {"gzip", ".gz"}}) {
      Generate({"--compress", method}, "groups.txt" + suffix);
      Generate({"--format", "csv", "--compress", method},
               "groups.csv" + suffix);
    }
    const ProgramResult inspected =
        RunProgram({"inspect", "groups.txt", "--format", "json"}, "", folder_);
    ASSERT_EQ(inspected.Status, 0) << inspected.Output;
    report_ = ReadReport(inspected.Output);
    ASSERT_EQ(report_.Rows, RecipeRows);
    ASSERT_EQ(report_.RangeRows, RecipeRangeRows);
  }

  void Generate(std::vector<std::string> options, const std::string& file) {
    options.insert(options.end(), RecipeRun.begin(), RecipeRun.end());
    options.push_back(file);
    const ProgramResult result = RunProgram(options, "", folder_);
    ASSERT_EQ(result.Status, 0) << result.Output;
  }

  // Runs a Python script in the folder with Debian's python3 (numpy and
  // pandas come from Debian's packages).
  ProgramResult RunPython(const std::string& script) {
    WriteFile(folder_ + "/script.py", script);
    return RunShell("cd '" + folder_ + "' && /usr/bin/python3 script.py");
  }

  Report report_;
};

// The figures of `table` in one line: the row count; min, max, mean of
// column 1 (a range at its midpoint), c2 and c3; of c1_low and c1_high over
// the range rows.
std::string DescribeTableSql(const std::string& table) {
  std::string sql = "SELECT count(*)";
  for (const char* column : {"(c1_low + c1_high) / 2", "c2", "c3"}) {
    sql += std::string(", min(") + column + "), max(" + column + "), avg(" +
           column + ")";
  }
  sql += " FROM " + table + ";\nSELECT count(*)";
  for (const char* column : {"c1_low", "c1_high"}) {
    sql += std::string(", min(") + column + "), max(" + column + "), avg(" +
           column + ")";
  }
  return sql + " FROM " + table +
         " WHERE row <= " + std::to_string(RecipeRangeRows) + ";\n";
}

// Checks the two lines of figures of DescribeTableSql, fields joined by "|",
// against the report.
void ExpectFigures(const std::string& output, const Report& report) {
  const std::vector<std::string> lines = SplitText(output, '\n');
  ASSERT_GE(lines.size(), 2u) << output;
  const std::vector<std::string> all = SplitText(lines[0], '|');
  EXPECT_EQ(all[0], std::to_string(RecipeRows));
  ExpectStats(all, 1, report.Columns[0], 0, "column 1");
  ExpectStats(all, 4, report.Columns[1], 0, "column 2");
  ExpectStats(all, 7, report.Columns[2], 0, "column 3");
  const std::vector<std::string> ranges = SplitText(lines[1], '|');
  EXPECT_EQ(ranges[0], std::to_string(RecipeRangeRows));
  ExpectStats(ranges, 1, report.Low, 0, "range low");
  ExpectStats(ranges, 4, report.High, 0, "range high");
}

// Checks the figures of `table` in `server` against the report.
void ExpectTableFigures(const PostgresServer& server, const std::string& table,
                        const Report& report) {
  const ProgramResult figures = server.RunSql(DescribeTableSql(table));
  ASSERT_EQ(figures.Status, 0) << figures.Errors;
  ExpectFigures(figures.Output, report);
}

TEST_F(LoadTest, PostgresqlLoadsTheCsvAndTheGroupFile) {
  PostgresServer server;
  ASSERT_TRUE(server.Started()) << server.Error();
  for (const char* file : {"groups.csv", "groups.txt"}) {
    WriteFile(server.Folder() + "/" + file, ReadFile(folder_ + "/" + file));
  }
  for (const auto& [recipe, table] :
       {std::pair<std::string, std::string>{"postgresql-csv", "groups"},
        {"postgresql-group", "group_values"}}) {
    SCOPED_TRACE(recipe);
    std::string sql = ReadRecipe(recipe);
    sql = Replace(sql, "'groups.csv'", "'" + server.Folder() + "/groups.csv'");
    sql = Replace(sql, "'groups.txt'", "'" + server.Folder() + "/groups.txt'");
    const ProgramResult loaded = server.RunSql(sql);
    ASSERT_EQ(loaded.Status, 0) << loaded.Errors;
    ExpectTableFigures(server, table, report_);
  }
}

// COPY ... FROM PROGRAM 'zstd -dc ...' (and gzip -dc) of the compressed csv
// and group file, into the tables of the plain recipes.
TEST_F(LoadTest, PostgresqlCopiesTheCompressedFilesFromAProgram) {
  for (const auto& [tool, suffix] :
       {std::pair<std::string, std::string>{"zstd -dc", ".zst"},
        {"gzip -dc", ".gz"}}) {
    SCOPED_TRACE(tool);
    PostgresServer server;
    ASSERT_TRUE(server.Started()) << server.Error();
    for (const std::string file : {"groups.csv", "groups.txt"}) {
      WriteFile(server.Folder() + "/" + file + suffix,
                ReadFile(folder_ + "/" + file + suffix));
    }
    // The plain recipes' tables, without their \copy lines.
    std::string sql =
        Replace(ReadRecipe("postgresql-csv"),
                "\\copy groups FROM 'groups.csv' CSV HEADER\n", "") +
        Replace(ReadRecipe("postgresql-group"),
                "\\copy group_lines FROM 'groups.txt'\n", "");
    std::string copy = ReadRecipe("postgresql-program");
    copy = Replace(copy, "zstd -dc", tool);
    for (const std::string file : {"groups.csv", "groups.txt"}) {
      copy = Replace(copy, " " + file + ".zst'",
                     " " + server.Folder() + "/" + file + suffix + "'");
    }
    const ProgramResult loaded = server.RunSql(sql + copy);
    ASSERT_EQ(loaded.Status, 0) << loaded.Errors << sql + copy;
    ExpectTableFigures(server, "groups", report_);
    ExpectTableFigures(server, "group_values", report_);
  }
}

TEST_F(LoadTest, SqliteImportsTheCsvAsNumbers) {
  const ProgramResult result =
      RunShell("cd '" + folder_ + "' && " + ReadRecipe("sqlite"));
  ASSERT_EQ(result.Status, 0) << result.Errors;
  const std::vector<std::string> fields =
      SplitText(result.Output.substr(0, result.Output.find('\n')), '|');
  EXPECT_EQ(fields[0], std::to_string(RecipeRows));
  // SQLite prints 15 significant digits.
  ExpectStats(fields, 1, report_.Columns[1], 1e-14, "c2");
}

TEST_F(LoadTest, PandasReadsEveryColumnAsANumber) {
  const ProgramResult result = RunPython(ReadRecipe("pandas") + R"(
import numpy
assert list(groups.columns) == ["row", "c1_low", "c1_high", "c2", "c3"]
assert str(groups["row"].dtype) == "int64", groups.dtypes
assert all(str(t) == "float64" for t in groups.dtypes[1:]), groups.dtypes
assert len(groups) == 100000
assert (groups["row"] == numpy.arange(1, 100001)).all()
values = numpy.load("groups.npy")
assert numpy.allclose(groups.iloc[:, 1:].to_numpy(), values, rtol=0, atol=1e-9)
)");
  EXPECT_EQ(result.Status, 0) << result.Errors;
}

TEST_F(LoadTest, PandasReadsTheCompressedCsvAsThePlainOne) {
  const ProgramResult result = RunPython(ReadRecipe("pandas-compressed") + R"(
plain = pandas.read_csv("groups.csv")
assert len(plain) == 100000
assert groups_zst.equals(plain) and groups_gz.equals(plain)
assert list(groups_zst.dtypes) == list(plain.dtypes)
)");
  EXPECT_EQ(result.Status, 0) << result.Errors;
}

// Runs SQL statements, one a line, through DuckDB's own library (the npm
// package @duckdb/node-api, installed by scripts/setup.sh test into
// tests/program/duckdb with npm ci) in the folder: prints each result row
// with its fields joined by "|".
constexpr const char* DuckdbScript = R"(
const { DuckDBInstance } = require('@duckdb/node-api');
const fs = require('fs');
(async () => {
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  for (const statement of fs.readFileSync('statements.sql', 'utf8').split(';\n')) {
    if (statement.trim() === '') continue;
    const reader = await connection.runAndReadAll(statement);
    for (const row of reader.getRowsJS()) {
      console.log(row.map((v) => String(v)).join('|'));
    }
  }
})().catch((e) => { console.error(String(e)); process.exit(1); });
)";

TEST_F(LoadTest, DuckdbReadsTheCsvPlainAndCompressedAndWritesParquet) {
  const std::string modules =
      std::string(GROUPSYNTH_DUCKDB_DIR) + "/node_modules";
  ASSERT_TRUE(FileExists(modules + "/@duckdb/node-api/package.json"))
      << "DuckDB is not installed: bash scripts/setup.sh test runs npm ci in "
      << GROUPSYNTH_DUCKDB_DIR;
  WriteFile(folder_ + "/duckdb.cjs", DuckdbScript);
  const auto run = [&](const std::string& statements) {
    WriteFile(folder_ + "/statements.sql", statements);
    return RunShell("cd '" + folder_ + "' && NODE_PATH='" + modules +
                    "' node duckdb.cjs");
  };
  // The recipe as it stands: its first and last statements give count, min,
  // max and mean of c2, of the .zst and of the Parquet file that COPY, in
  // between, wrote (giving the rows it copied).
  const ProgramResult recipe = run(ReadRecipe("duckdb"));
  ASSERT_EQ(recipe.Status, 0) << recipe.Errors;
  const std::vector<std::string> lines = SplitText(recipe.Output, '\n');
  ASSERT_EQ(lines.size(), 4u) << recipe.Output;
  EXPECT_EQ(lines[1], std::to_string(RecipeRows));
  for (const std::string& line : {lines[0], lines[2]}) {
    const std::vector<std::string> fields = SplitText(line, '|');
    EXPECT_EQ(fields[0], std::to_string(RecipeRows));
    ExpectStats(fields, 1, report_.Columns[1], 0, "c2");
  }
  // Every column of the plain, gzip and zstd csv and of the Parquet file.
  for (const std::string table :
       {"read_csv('groups.csv')", "read_csv('groups.csv.gz')",
        "read_csv('groups.csv.zst')", "'groups.parquet'"}) {
    SCOPED_TRACE(table);
    std::string sql = DescribeTableSql(table);
    sql = Replace(sql, "\n", ";\n");
    sql = Replace(sql, ";;", ";");
    const ProgramResult figures = run(sql);
    ASSERT_EQ(figures.Status, 0) << figures.Errors;
    ExpectFigures(figures.Output, report_);
  }
  const ProgramResult types =
      run("SELECT string_agg(column_type, ',') FROM (DESCRIBE "
          "'groups.parquet');\n");
  EXPECT_EQ(types.Output, "BIGINT,DOUBLE,DOUBLE,DOUBLE,DOUBLE\n");
}

TEST_F(LoadTest, NumpyLoadEqualsLoadtxtOfTheCsvBitForBit) {
  const ProgramResult result = RunPython(ReadRecipe("numpy") + R"(
assert values.dtype == numpy.float64 and values.shape == (100000, 4)
assert (values.view(numpy.uint64) == text.view(numpy.uint64)).all()
)");
  EXPECT_EQ(result.Status, 0) << result.Errors;
  EXPECT_EQ(result.Output, "(100000, 4) True\n");
}

TEST_F(LoadTest, NumpyConcatenatesTheParts) {
  for (int k = 1; k <= 4; ++k) {
    Generate({"--format", "npy", "--part", std::to_string(k) + "/4"},
             "groups-" + std::to_string(k) + ".npy");
  }
  const ProgramResult result = RunPython(ReadRecipe("numpy-parts") + R"(
assert (whole.view(numpy.uint64) ==
        numpy.load("groups.npy").view(numpy.uint64)).all()
assert whole.shape == (100000, 4)
)");
  EXPECT_EQ(result.Status, 0) << result.Errors;
}

TEST_F(LoadTest, TheCppRecipeReadsTheNpyFile) {
  WriteFile(folder_ + "/read_npy.cc", ReadRecipe("cpp"));
  const ProgramResult built =
      RunShell("cd '" + folder_ + "' && '" + std::string(GROUPSYNTH_CXX) +
               "' -std=c++17 -O2 -Wall -Wextra -Werror read_npy.cc -o "
               "read_npy");
  ASSERT_EQ(built.Status, 0) << built.Errors;
  const ProgramResult result =
      RunShell("cd '" + folder_ + "' && ./read_npy groups.npy");
  EXPECT_EQ(result.Status, 0);
  // Row 1 as the csv has it: its texts after the row number.
  const std::string csv = ReadFile(folder_ + "/groups.csv");
  const std::vector<std::string> lines = SplitText(csv, '\n');
  std::vector<std::string> fields = SplitText(lines[1], ',');
  std::string row;
  for (std::size_t f = 1; f < fields.size(); ++f) row += " " + fields[f];
  EXPECT_EQ(result.Output, "100000 rows, 4 columns; row 1:" + row + "\n");
}

}  // namespace

}  // namespace groupsynth
