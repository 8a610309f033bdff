#include "testing/postgres_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace groupsynth {

namespace {

// The bin folder of the newest PostgreSQL installed from Debian's packages
// (/usr/lib/postgresql/VERSION/bin), or "" when there is none.
std::string FindPostgresBinFolder() {
  std::vector<std::filesystem::path> found;
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
    if (std::filesystem::exists(entry.path() / "bin" / "pg_ctl", ignored)) {
      found.push_back(entry.path() / "bin");
    }
  }
  if (found.empty()) return "";
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::stoi(a.parent_path().filename().string()) <
           std::stoi(b.parent_path().filename().string());
  });
  return found.back().string();
}

// A port number no one listens on now: the socket's name only needs one,
// since the server takes no network connections.
int FindFreePort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 54329;
  if (probe >= 0 &&
      bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (probe >= 0) close(probe);
  return port;
}

// Hands the folder to the unprivileged user when the tests run as root.
void GiveToServerUser(const std::string& path) {
  chmod(path.c_str(), 0755);
  if (geteuid() != 0) return;
  // A folder that cannot be handed over shows later in initdb's message.
  if (chown(path.c_str(), UnprivilegedId, UnprivilegedId) != 0) return;
}

bool IsAlive(int pid) { return pid > 0 && kill(pid, 0) == 0; }

}  // namespace

PostgresServer::PostgresServer() {
  BinFolder = FindPostgresBinFolder();
  if (BinFolder.empty()) {
    Why =
        "no PostgreSQL under /usr/lib/postgresql (scripts/setup.sh installs "
        "the package postgresql)";
    return;
  }
  Scratch = MakeScratchFolder();
  Files = Scratch + "/files";
  std::filesystem::create_directory(Files);
  GiveToServerUser(Scratch);
  GiveToServerUser(Files);
  Port = FindFreePort();
  if (!Start()) {
    RemoveFolder(Scratch);
    Scratch.clear();
  }
}

PostgresServer::~PostgresServer() {
  if (IsAlive(Pid)) {
    // Immediate shutdown: nothing in a throwaway cluster needs saving.
    kill(Pid, SIGQUIT);
    for (int i = 0; i < 100 && IsAlive(Pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (IsAlive(Pid)) kill(Pid, SIGKILL);
  }
  if (!Scratch.empty()) RemoveFolder(Scratch);
}

ProgramResult PostgresServer::RunTool(const std::string& tool,
                                      const std::vector<std::string>& arguments,
                                      const std::string& input) const {
  ProgramOptions options;
  options.Input = input;
  options.Folder = Scratch;
  options.Unprivileged = true;
  return RunExecutable(BinFolder + "/" + tool, arguments, options);
}

bool PostgresServer::Start() {
  const std::string data = Scratch + "/data";
  const ProgramResult init =
      RunTool("initdb", {"-D", data, "-U", "postgres", "--auth=trust",
                         "--encoding=UTF8", "--locale=C", "--no-sync"});
  if (init.Status != 0) {
    Why = "initdb failed: " + init.Errors;
    return false;
  }
  const std::string settings = "-k " + Scratch + " -p " + std::to_string(Port) +
                               " -c listen_addresses='' -c fsync=off";
  const ProgramResult start =
      RunTool("pg_ctl", {"start", "-w", "-t", "60", "-D", data, "-l",
                         Scratch + "/server.log", "-o", settings});
  // The first line of postmaster.pid is the server's process id.
  const std::string pidFile = ReadFile(data + "/postmaster.pid");
  const int pid = std::atoi(pidFile.c_str());
  if (start.Status != 0 || pid <= 0) {
    Why = "pg_ctl start failed: " + start.Output + start.Errors +
          ReadFile(Scratch + "/server.log");
    if (IsAlive(pid)) kill(pid, SIGKILL);
    return false;
  }
  Pid = pid;
  return true;
}

ProgramResult PostgresServer::RunSql(const std::string& sql) const {
  return RunTool(
      "psql",
      {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", Scratch, "-p",
       std::to_string(Port), "-U", "postgres", "-d", "postgres"},
      sql);
}

}  // namespace groupsynth
