/*
 * Runs a one-node Slurm cluster on the local host, with its daemons as child processes and their
 * files in a scratch folder. Start brings up munged first, since the others authenticate through
 * its socket, then writes the configuration from slurmd's own description of the host, launches
 * the controller and the node, and waits until the node is idle. Commands reach the cluster
 * through RunCommand, which points them at that configuration. If a step fails, Why keeps the
 * reason and the logs. The daemons are followed by process id and stopped in the reverse order of
 * their start.
 */
#include "testing/slurm_cluster.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace groupsynth {

namespace {

// Full paths, because Launch uses execv, which does not search PATH.
constexpr const char* MungedPath = "/usr/sbin/munged";
constexpr const char* ControllerPath = "/usr/sbin/slurmctld";
constexpr const char* NodePath = "/usr/sbin/slurmd";

// Two port numbers no one listens on now, distinct from each other: both
// probes are bound before either is released.
bool FindFreePorts(int& first, int& second) {
  int probes[2] = {socket(AF_INET, SOCK_STREAM, 0),
                   socket(AF_INET, SOCK_STREAM, 0)};
  int ports[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    // The port is left at 0, so bind lets the kernel choose one and getsockname tells which. A
    // probe that fails leaves 0 in ports, which makes the function return false.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probes[i] >= 0 &&
        bind(probes[i], reinterpret_cast<sockaddr*>(&address),
             sizeof address) == 0 &&
        getsockname(probes[i], reinterpret_cast<sockaddr*>(&address),
                    &length) == 0) {
      ports[i] = ntohs(address.sin_port);
    }
  }
  for (const int probe : probes) {
    if (probe >= 0) close(probe);
  }
  first = ports[0];
  second = ports[1];
  return first > 0 && second > 0;
}

std::string CurrentUserName() {
  // A user id without a password entry is given as its number.
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

// Whether the child `pid` still runs; reaps it when it has ended.
bool IsRunning(int pid) {
  if (pid <= 0) return false;
  int status = 0;
  // waitpid returns 0 only while the child runs. It returns the id when it reaps an ended child
  // and -1 when there is no such child left, and both count as not running. Testing with kill(pid,
  // 0) would not do, as it succeeds for an ended child that has not been reaped.
  return waitpid(pid, &status, WNOHANG) == 0;
}

// The value of KEY=VALUE in a line of words, or "".
std::string FindSetting(const std::string& line, const std::string& key) {
  std::istringstream words(line);
  for (std::string word; words >> word;) {
    // The key must start the word and be followed directly by "=": in "NodeName=a CPUs=8" the key
    // "CPUs" gives "8". The first match wins.
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  }
  return "";
}

}  // namespace

SlurmCluster::SlurmCluster() {
  // Both checks come before the scratch folder is made, so a host that cannot run the cluster is
  // left untouched.
  for (const char* daemon : {MungedPath, ControllerPath, NodePath}) {
    if (access(daemon, X_OK) != 0) {
      Why = std::string("no ") + daemon +
            " (scripts/setup.sh installs the packages slurm-wlm and munge)";
      return;
    }
  }
  if (geteuid() != 0) {
    Why = "slurmd starts jobs only when run as root; the tests run as " +
          CurrentUserName();
    return;
  }
  Scratch = MakeScratchFolder();
  Files = Scratch + "/files";
  std::filesystem::create_directories(Files);
  if (!Start()) {
    // The logs are read before the daemons are stopped, so they end with the failure and not with
    // the shutdown. Scratch stays set, and the destructor removes the folder.
    Why.append(1, '\n').append(DescribeLogs());
    Stop(Node);
    Stop(Controller);
    Stop(Munged);
    return;
  }
  Ready = true;
}

SlurmCluster::~SlurmCluster() {
  // scancel and squeue need a controller that answers.
  if (IsRunning(Controller)) {
    // Jobs still queued or running (a test that failed half-way) are
    // cancelled first, so that no job step outlives the node.
    RunCommand("scancel --user=" + CurrentUserName() + " >/dev/null 2>&1");
    // Waits up to 50 times 200 ms, about 10 seconds, for the queue to empty. A failing squeue ends
    // the wait as well, since nothing more can be learned from it.
    for (int i = 0; i < 50; ++i) {
      const ProgramResult queue = RunCommand("squeue -h 2>/dev/null");
      if (queue.Status != 0 || queue.Output.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  // munged goes last, because the other two authenticate through it while they shut down.
  Stop(Node);
  Stop(Controller);
  Stop(Munged);
  if (!Scratch.empty()) RemoveFolder(Scratch);
}

int SlurmCluster::Launch(const std::vector<std::string>& command,
                         const std::string& log) {
  // The argument array is built before fork, so that the child only makes system calls.
  std::vector<std::string> copies = command;
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Opened in the parent, so that a log that cannot be created is reported as -1 without starting
  // a process.
  const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output < 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    // A session of its own: a signal to the test's terminal does not reach
    // the daemon, which is stopped by its process id instead.
    setsid();
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, 0);
    dup2(output, 1);
    dup2(output, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The child has its own copies of the descriptor. If execv failed there, the caller still gets a
  // process id, and IsRunning finds the child ended.
  close(output);
  return child;
}

void SlurmCluster::Stop(int& pid) {
  // pid is a reference that ends up as -1, so a second call does nothing; the destructor relies on
  // this after a failed start.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Allows 100 times 50 ms, about 5 seconds, for an orderly end. IsRunning reaps the child as soon
  // as it has ended.
  for (int i = 0; i < 100 && IsRunning(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (IsRunning(pid)) {
    kill(pid, SIGKILL);
    int status = 0;
    // SIGKILL cannot be ignored, so this wait may block; it reaps the child.
    waitpid(pid, &status, 0);
  }
  pid = -1;
}

bool SlurmCluster::WriteConfig(const std::string& nodeLine) {
  int controllerPort = 0;
  int nodePort = 0;
  if (!FindFreePorts(controllerPort, nodePort)) {
    Why = "no free port on 127.0.0.1";
    return false;
  }
  const std::string name = FindSetting(nodeLine, "NodeName");
  // atoi gives 0 when the CPUs setting is absent or not a number, which the check below refuses.
  CoreCount = std::atoi(FindSetting(nodeLine, "CPUs").c_str());
  if (name.empty() || CoreCount < 1) {
    Why = "slurmd -C did not describe this host: " + nodeLine;
    return false;
  }
  const std::string user = CurrentUserName();
  // nodeLine is used twice: its name becomes the controller's host, and the whole line, with
  // address and state appended, defines the node. Both therefore refer to the same host name.
  std::ofstream config(Config);
  config << "ClusterName=groupsynthtest\n"
         << "SlurmctldHost=" << name << "(127.0.0.1)\n"
         << "SlurmctldPort=" << controllerPort << "\n"
         << "SlurmdPort=" << nodePort << "\n"
         << "AuthType=auth/munge\nCredType=cred/munge\n"
         << "AuthInfo=socket=" << Scratch << "/munge/socket\n"
         << "SlurmUser=" << user << "\nSlurmdUser=" << user << "\n"
         << "StateSaveLocation=" << Scratch << "/state\n"
         << "SlurmdSpoolDir=" << Scratch << "/spool\n"
         << "SlurmctldPidFile=" << Scratch << "/slurmctld.pid\n"
         << "SlurmdPidFile=" << Scratch << "/slurmd.pid\n"
         << "SlurmctldLogFile=" << Scratch << "/log/slurmctld.log\n"
         << "SlurmdLogFile=" << Scratch
         << "/log/slurmd.log\n"
         // No cgroups: processes are tracked by their parents, and jobs
         // share the node's cores one task per core.
         << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
         << "SchedulerType=sched/builtin\n"
         << "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
         << "MpiDefault=none\nJobAcctGatherType=jobacct_gather/none\n"
         << "AccountingStorageType=accounting_storage/none\n"
         << "ReturnToService=2\nMailProg=/bin/true\n"
         << nodeLine << " NodeAddr=127.0.0.1 State=UNKNOWN\n"
         << "PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE "
            "State=UP\n";
  // Closing flushes the buffer, so the check that follows also sees a write that failed only then,
  // on a full disk for instance.
  config.close();
  if (!config) {
    Why = "cannot write " + Config;
    return false;
  }
  return true;
}

bool SlurmCluster::Start() {
  for (const char* folder : {"munge", "state", "spool", "log"}) {
    // These must exist before the first Launch: opening a log creates the file but not its folder.
    std::filesystem::create_directories(Scratch + "/" + folder);
  }
  chmod((Scratch + "/munge").c_str(), 0700);
  Config = Scratch + "/slurm.conf";

  // The munge key: random bytes, readable by its owner only.
  const std::string key = Scratch + "/munge/munge.key";
  // The && makes a failed chmod count as well as a failed write.
  if (RunShell("head -c 1024 /dev/urandom > '" + key + "' && chmod 400 '" +
               key + "'")
          .Status != 0) {
    Why = "cannot write the munge key";
    return false;
  }
  // --foreground, like -D for the two Slurm daemons, keeps the daemon in the process that Launch
  // forked. If it moved to the background, the stored id would belong to a process that had ended.
  Munged = Launch({MungedPath, "--foreground", "--force", "--key-file=" + key,
                   "--socket=" + Scratch + "/munge/socket",
                   "--pid-file=" + Scratch + "/munge/munged.pid",
                   "--seed-file=" + Scratch + "/munge/munged.seed"},
                  Scratch + "/log/munged.log");
  // The socket appears some time after the launch; the wait lasts about 5 seconds at most.
  for (int i = 0; i < 100 && !FileExists(Scratch + "/munge/socket"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!IsRunning(Munged) || !FileExists(Scratch + "/munge/socket")) {
    Why = "munged did not start";
    return false;
  }

  ProgramResult node = RunExecutable(NodePath, {"-C"}, ProgramOptions{});
  // Only the first line describes the node, and it is copied into the configuration as one entry.
  const std::string nodeLine = node.Output.substr(0, node.Output.find('\n'));
  if (node.Status != 0 || !WriteConfig(nodeLine)) {
    // WriteConfig sets its own reason. Why is still empty only when slurmd -C itself failed, as
    // WriteConfig is then not called.
    if (Why.empty()) Why = "slurmd -C failed: " + node.Errors;
    return false;
  }
  const std::string name = FindSetting(nodeLine, "NodeName");
  Controller = Launch({ControllerPath, "-D", "-c", "-f", Config},
                      Scratch + "/log/slurmctld.out");
  Node = Launch({NodePath, "-D", "-N", name, "-f", Config},
                Scratch + "/log/slurmd.out");

  // Ready when the node is idle, i.e. registered and taking jobs.
  for (int i = 0; i < 300; ++i) {
    // Checked on each turn, so that a daemon that ends early is reported at once and not after the
    // full 300 turns of 200 ms.
    if (!IsRunning(Controller) || !IsRunning(Node)) {
      Why = "slurmctld or slurmd ended at start";
      return false;
    }
    // Error text is merged into the output, where it does not pass for the state because the
    // output must begin with "idle".
    const ProgramResult state = RunCommand("sinfo -h -N -o %T 2>&1");
    if (state.Status == 0 && state.Output.rfind("idle", 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  Why = "the node did not become idle within a minute";
  return false;
}

ProgramResult SlurmCluster::RunCommand(const std::string& command) const {
  ProgramOptions options;
  options.Folder = Files;
  // SLURM_CONF makes the client commands use this cluster and not one configured on the host. They
  // run in Files, so relative paths in a command refer to that folder.
  return RunExecutable("/bin/bash",
                       {"-c", "export SLURM_CONF='" + Config + "'; " + command},
                       options);
}

std::string SlurmCluster::DescribeLogs() const {
  std::string text;
  for (const char* log : {"munged.log", "slurmctld.out", "slurmctld.log",
                          "slurmd.out", "slurmd.log"}) {
    // The .out files hold what Launch captured from the daemons' streams, and the slurm .log files
    // are those named in the configuration. A log not yet written reads as empty and is left out.
    const std::string content = ReadFile(Scratch + "/log/" + log);
    if (!content.empty()) text += std::string("== ") + log + "\n" + content;
  }
  return text;
}

}  // namespace groupsynth
