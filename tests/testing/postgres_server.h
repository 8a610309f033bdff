// A throwaway PostgreSQL server for tests that load files into a real
// database: its data folder and Unix socket live in a scratch folder of its
// own, it listens on no network address, and it is stopped by its process id
// when the object goes, also when a test fails. When the tests run as root,
// the server and psql run as the unprivileged user (UnprivilegedId), since
// PostgreSQL refuses to run as root.
//
//   PostgresServer server;
//   ASSERT_TRUE(server.Started()) << server.Error();
//   const ProgramResult result = server.RunSql("SELECT 1;");
#ifndef GROUPSYNTH_TESTS_TESTING_POSTGRES_SERVER_H_
#define GROUPSYNTH_TESTS_TESTING_POSTGRES_SERVER_H_

#include <string>

#include "testing/run_program.h"

namespace groupsynth {

class PostgresServer {
 public:
  // Creates a database cluster (initdb) in a new scratch folder and starts
  // the server on a socket there (pg_ctl start). On failure Started() is
  // false and Error() says why; the folder is removed.
  PostgresServer();
  // Stops the server (SIGQUIT to its process, SIGKILL if it outlives a few
  // seconds) and removes the folder.
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool Started() const { return Pid > 0; }
  const std::string& Error() const { return Why; }
  // The server's process (the postmaster), or -1 when not started.
  int ProcessId() const { return Pid; }

  // A folder inside the scratch folder that psql can read: put the files to
  // load (with \copy) there.
  const std::string& Folder() const { return Files; }

  // Runs `sql` with psql (no .psqlrc, unaligned, tuples only, stopping at
  // the first error) on database "postgres" as user "postgres". The output
  // has one line per result row, columns joined by "|".
  ProgramResult RunSql(const std::string& sql) const;

 private:
  std::string Scratch;  // removed by the destructor
  std::string Files;
  std::string BinFolder;  // where initdb, pg_ctl and psql are
  int Port = 0;
  int Pid = -1;  // the server's process (postmaster), once started
  std::string Why;

  ProgramResult RunTool(const std::string& tool,
                        const std::vector<std::string>& arguments,
                        const std::string& input = "") const;
  bool Start();
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_TESTING_POSTGRES_SERVER_H_
