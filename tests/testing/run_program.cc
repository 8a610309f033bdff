#include "tests/testing/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

ProgramResult RunLimited(const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& folder,
                         int resource, std::uint64_t limit);

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& folder) {
  return RunLimited(arguments, input, folder, -1, 0);
}

ProgramResult RunProgramWithLimit(const std::vector<std::string>& arguments,
                                  const std::string& folder, int resource,
                                  std::uint64_t limit) {
  return RunLimited(arguments, "", folder, resource, limit);
}

namespace {

ProgramResult RunLimited(const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& folder,
                         int resource, std::uint64_t limit) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    if (resource >= 0) {
      if (resource == RLIMIT_FSIZE) signal(SIGXFSZ, SIG_IGN);
      const rlimit value{limit, limit};
      if (setrlimit(resource, &value) != 0) _exit(127);
    }
    std::vector<char*> argv;
    std::string program = GROUPSYNTH_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  // Feed the input and read both outputs without blocking on either.
  std::size_t fed = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  } else {
    fcntl(in[1], F_SETFL, O_NONBLOCK);
  }
  ProgramResult result;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0},
                     {in[1], POLLOUT, 0}};
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    if (poll(fds, 3, -1) < 0) break;
    char buffer[65536];
    if (fds[0].revents) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) result.Output.append(buffer, static_cast<std::size_t>(n));
      else outOpen = false;
    }
    if (fds[1].revents) {
      const ssize_t n = read(err[0], buffer, sizeof buffer);
      if (n > 0) result.Errors.append(buffer, static_cast<std::size_t>(n));
      else errOpen = false;
    }
    if (in[1] >= 0 && fds[2].revents) {
      const ssize_t n = write(in[1], input.data() + fed, input.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if (n < 0 || fed == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  result.PeakMemory = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status)
                                    : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

std::string MakeScratchFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "groupsynth-test-XXXXXX")
          .string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void RemoveFolder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

ExampleRun LoadExample(const std::string& name) {
  const std::string folder = std::string(GROUPSYNTH_EXAMPLES_DIR) + "/" + name;
  ExampleRun run;
  std::istringstream words(ReadFile(folder + "/arguments.txt"));
  for (std::string word; words >> word;) run.Arguments.push_back(word);
  run.Console = ReadFile(folder + "/console.txt");
  run.Groups = ReadFile(folder + "/groups.txt");
  return run;
}
