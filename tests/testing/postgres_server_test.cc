// The throwaway server that the loading tests use: it starts, answers on its
// socket, and is gone, folder and process, once the object is.
#include "testing/postgres_server.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace groupsynth {
namespace {

TEST(PostgresServerTest, StartsAnswersAndStopsByItsProcessId) {
  std::string folder;
  int pid = -1;
  {
    PostgresServer server;
    ASSERT_TRUE(server.Started()) << server.Error();
    const ProgramResult result = server.RunSql(
        "CREATE TABLE t (v bigint); INSERT INTO t VALUES (1), (2);"
        "SELECT sum(v) FROM t;");
    EXPECT_EQ(result.Status, 0) << result.Errors;
    EXPECT_EQ(result.Output, "3\n");
    const ProgramResult bad = server.RunSql("SELECT * FROM missing;");
    EXPECT_NE(bad.Status, 0);
    folder = server.Folder();
    pid = server.ProcessId();
    EXPECT_TRUE(FileExists(folder));
    EXPECT_EQ(kill(pid, 0), 0);
  }
  EXPECT_FALSE(FileExists(folder));
  EXPECT_NE(kill(pid, 0), 0) << "the server outlived its object";
}

}  // namespace
}  // namespace groupsynth
