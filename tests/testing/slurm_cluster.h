// A throwaway single-node Slurm cluster for tests that submit the documented
// recipes to a real scheduler: munged, slurmctld and slurmd started from a
// scratch folder that holds everything they use (the munge key and socket, a
// slurm.conf generated for this host with its cores and memory as slurmd -C
// reports them, the state, spool and log folders), talking to each other on
// 127.0.0.1 only. The destructor cancels every job left and stops the three
// daemons by their process ids (SIGTERM, SIGKILL if one outlives a few
// seconds), also when a test fails, and removes the folder.
//
// The daemons run as the current user; jobs run as that user too. slurmd
// can only start jobs when that user is root (as in CI), so elsewhere
// Started() is false and Error() says why.
//
//   SlurmCluster cluster;
//   ASSERT_TRUE(cluster.Started()) << cluster.Error();
//   const ProgramResult result = cluster.RunCommand("sbatch --wait job.sh");
#ifndef GROUPSYNTH_TESTS_TESTING_SLURM_CLUSTER_H_
#define GROUPSYNTH_TESTS_TESTING_SLURM_CLUSTER_H_

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace groupsynth {

class SlurmCluster {
 public:
  // Writes the configuration, starts the daemons and waits (up to a minute)
  // until the node takes jobs. On failure Started() is false, Error() holds
  // the reason and the daemons' logs, and whatever was started is stopped.
  SlurmCluster();
  ~SlurmCluster();
  SlurmCluster(const SlurmCluster&) = delete;
  SlurmCluster& operator=(const SlurmCluster&) = delete;

  bool Started() const { return Ready; }
  const std::string& Error() const { return Why; }
  // The processes of munged, slurmctld and slurmd (-1 when not running).
  std::vector<int> ProcessIds() const { return {Munged, Controller, Node}; }
  // A folder inside the scratch folder for the test's own files.
  const std::string& Folder() const { return Files; }
  // The cores slurm.conf gives the node.
  int Cores() const { return CoreCount; }

  // Runs `command` with bash -c in Folder(), with SLURM_CONF pointing at the
  // cluster's configuration, so that sbatch, squeue and the rest talk to it.
  ProgramResult RunCommand(const std::string& command) const;
  // The daemons' log files, for a failure message.
  std::string DescribeLogs() const;

 private:
  std::string Scratch;  // removed by the destructor
  std::string Files;
  std::string Config;  // the slurm.conf
  int Munged = -1;
  int Controller = -1;
  int Node = -1;
  int CoreCount = 0;
  bool Ready = false;
  std::string Why;

  bool Start();
  bool WriteConfig(const std::string& nodeLine);
  int Launch(const std::vector<std::string>& command, const std::string& log);
  void Stop(int& pid);
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_TESTING_SLURM_CLUSTER_H_
