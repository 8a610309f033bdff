// The skyline of "groupsynth inspect --skyline" against a real database: a
// file of a few thousand rows loaded into a throwaway PostgreSQL server, and
// the skyline counted there by the textbook SQL, a NOT EXISTS dominance
// query, with the values as the same IEEE doubles (float8) inspect reads
// and column 1 of a range row at its midpoint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/postgres_server.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

struct DatabaseCase {
  const char* Arguments;  // Dimension Amount RangePercentage Distribution
  int Columns;
  bool Larger;  // --prefer max
};

// CREATE TABLE for the file's text columns, the load, and the table of
// values "p" with v1 .. vN.
std::string LoadSql(const std::string& path, int columns) {
  std::string sql = "CREATE TABLE g (row_number bigint";
  for (int c = 1; c <= columns; ++c) sql += ", c" + std::to_string(c) + " text";
  sql +=
      ");\n\\copy g FROM '" + path +
      "' WITH (FORMAT text, DELIMITER E'\\t')\n"
      "CREATE TABLE p AS SELECT row_number, "
      "CASE WHEN position('-' IN c1) > 0 THEN "
      "(split_part(c1, '-', 1)::float8 + split_part(c1, '-', 2)::float8) / 2 "
      "ELSE c1::float8 END AS v1";
  for (int c = 2; c <= columns; ++c) {
    sql += ", c" + std::to_string(c) + "::float8 AS v" + std::to_string(c);
  }
  return sql + " FROM g;\n";
}

// The rows of p that no row of p dominates, counted.
std::string SkylineSql(int columns, bool larger) {
  const char* noWorse = larger ? " >= " : " <= ";
  const char* better = larger ? " > " : " < ";
  std::string all;
  std::string some;
  for (int c = 1; c <= columns; ++c) {
    std::string v = "v";
    v += std::to_string(c);
    if (c > 1) {
      all += " AND ";
      some += " OR ";
    }
    all += "q." + v;
    all += noWorse;
    all += "p." + v;
    some += "q." + v;
    some += better;
    some += "p." + v;
  }
  return "SELECT count(*) FROM p WHERE NOT EXISTS (SELECT 1 FROM p q WHERE " +
         all + " AND (" + some + "));\n";
}

TEST(SkylinePostgresTest, CountEqualsANotExistsDominanceQuery) {
  PostgresServer server;
  ASSERT_TRUE(server.Started()) << server.Error();
  const DatabaseCase cases[] = {
      {"3 3000 0.1 A", 3, false},
      {"4 2500 0.2 C", 4, true},
      {"1 2000 0.5 E", 1, false},
  };
  const char* names[] = {"g1.txt", "g2.txt", "g3.txt"};
  int number = 0;
  for (const DatabaseCase& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const std::string name = names[number++];
    std::vector<std::string> arguments = {"--quiet", "--seed", "7"};
    const std::string text = c.Arguments;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t blank = text.find(' ', at);
      arguments.push_back(text.substr(at, blank - at));
      at = blank == std::string::npos ? text.size() : blank + 1;
    }
    arguments.push_back(name);
    const ProgramResult made = RunProgram(arguments, "", server.Folder());
    ASSERT_EQ(made.Status, 0) << made.Output;

    std::vector<std::string> inspect = {"inspect", name, "--skyline",
                                        "--format", "json"};
    if (c.Larger) inspect.insert(inspect.end(), {"--prefer", "max"});
    const ProgramResult report = RunProgram(inspect, "", server.Folder());
    ASSERT_EQ(report.Status, 0) << report.Output;
    const std::size_t at = report.Output.find("\"size\": ");
    ASSERT_NE(at, std::string::npos) << report.Output;
    const long size = std::strtol(report.Output.c_str() + at + 8, nullptr, 10);

    const ProgramResult counted =
        server.RunSql("DROP TABLE IF EXISTS g, p;\n" +
                      LoadSql(server.Folder() + "/" + name, c.Columns) +
                      SkylineSql(c.Columns, c.Larger));
    ASSERT_EQ(counted.Status, 0) << counted.Errors;
    EXPECT_EQ(counted.Output, std::to_string(size) + "\n");
    EXPECT_GT(size, 0);
  }
}

}  // namespace

}  // namespace groupsynth
