/*
 * Starts a child process with pipes on its standard streams, feeds and drains them, and turns the
 * way it ends into a ProgramResult. The run functions are thin layers over two halves:
 * LaunchExecutable forks and sets up the child, and FinishProgram moves the data, reaps the
 * process and reports status and peak memory. A StartedProgram carries the process id and the pipe
 * ends from one half to the other. The remaining functions are helpers for scratch folders, files,
 * text and stored example runs.
 */
#include "testing/run_program.h"

#include <fcntl.h>
#include <grp.h>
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

namespace groupsynth {

namespace {

// Forks and executes `executable`; the parent keeps the other ends of the
// child's standard streams in `program`.
StartedProgram LaunchExecutable(const std::string& executable,
                                const std::vector<std::string>& arguments,
                                const ProgramOptions& options) {
  StartedProgram program;
  program.Input = options.Input;
  int in[2], out[2], err[2], broken[2] = {-1, -1};
  // Pid is still -1 on this return, which FinishProgram answers with a default result of status
  // -1.
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return program;
  if (options.Output == StandardOutput::BrokenPipe) {
    // A pipe whose reading end is gone before the child starts.
    if (pipe(broken) != 0) return program;
    close(broken[0]);
  }
  // Everything the child needs is prepared before fork: the child only
  // makes system calls.
  std::vector<std::string> copies = arguments;
  std::string path = executable;
  std::vector<char*> argv;
  // argv points into path and copies, so neither may change before execv has read it.
  argv.push_back(path.data());
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    switch (options.Output) {
      case StandardOutput::Captured:
        dup2(out[1], 1);
        break;
      case StandardOutput::Closed:
        close(1);
        break;
      case StandardOutput::BrokenPipe:
        dup2(broken[1], 1);
        close(broken[1]);
        break;
    }
    dup2(err[1], 2);
    // The child must drop its copy of in[1], or its standard input would never reach end of file.
    // Descriptors up to 2 stay open, being its standard streams by now.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd > 2) close(fd);
    }
    // The folder is entered before privileges are dropped: mkdtemp makes folders that only their
    // owner may enter.
    if (!options.Folder.empty() && chdir(options.Folder.c_str()) != 0) {
      _exit(127);
    }
    // setuid comes last, since without root's rights the groups could no longer be changed.
    if (options.Unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(UnprivilegedId) != 0 ||
         setuid(UnprivilegedId) != 0)) {
      _exit(126);
    }
    // Ignored signals stay ignored across execv, whereas handlers would be reset.
    for (const int s : options.IgnoredSignals) signal(s, SIG_IGN);
    if (options.LimitResource >= 0) {
      if (options.LimitResource == RLIMIT_FSIZE) signal(SIGXFSZ, SIG_IGN);
      // Soft and hard limit are equal, so an unprivileged program cannot raise the limit again.
      const rlimit value{options.Limit, options.Limit};
      if (setrlimit(options.LimitResource, &value) != 0) _exit(127);
    }
    execv(path.c_str(), argv.data());
    // Reached only when execv fails.
    _exit(127);
  }
  // The parent must let go of the child's ends: while it held out[1] or err[1], the reads in
  // FinishProgram would never see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (broken[1] >= 0) close(broken[1]);
  program.Pid = child;
  program.In = in[1];
  program.Out = out[0];
  program.Err = err[0];
  return program;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& folder) {
  ProgramOptions options;
  options.Input = input;
  options.Folder = folder;
  return RunProgramWith(arguments, options);
}

ProgramResult RunProgramWith(const std::vector<std::string>& arguments,
                             const ProgramOptions& options) {
  StartedProgram program = StartProgram(arguments, options);
  return FinishProgram(program);
}

ProgramResult RunExecutable(const std::string& executable,
                            const std::vector<std::string>& arguments,
                            const ProgramOptions& options) {
  StartedProgram program = LaunchExecutable(executable, arguments, options);
  return FinishProgram(program);
}

ProgramResult RunShell(const std::string& command) {
  StartedProgram program =
      LaunchExecutable("/bin/bash", {"-c", command}, ProgramOptions{});
  return FinishProgram(program);
}

StartedProgram StartProgram(const std::vector<std::string>& arguments,
                            const ProgramOptions& options) {
  return LaunchExecutable(GROUPSYNTH_BINARY, arguments, options);
}

ProgramResult FinishProgram(StartedProgram& program) {
  if (program.Pid < 0) return {};
  // A child that ends without reading its input makes the write below fail with EPIPE; with the
  // default action the signal would end the test process instead.
  signal(SIGPIPE, SIG_IGN);
  // Feed the input and read both outputs without blocking on either.
  std::size_t fed = 0;
  if (program.Input.empty()) {
    close(program.In);
    program.In = -1;
  } else {
    // A blocking write of input larger than the pipe could wait for a child that is itself waiting
    // for its output to be read.
    fcntl(program.In, F_SETFL, O_NONBLOCK);
  }
  ProgramResult result;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3] = {{program.Out, POLLIN, 0},
                     {program.Err, POLLIN, 0},
                     {program.In, POLLOUT, 0}};
    // poll skips negative descriptors, so a stream that has ended is left out. program.In needs no
    // such line, as it becomes -1 when closed.
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    if (poll(fds, 3, -1) < 0) break;
    char buffer[65536];
    // A hang-up leads to a read too: it returns what is left in the pipe, then 0, which ends the
    // stream.
    if (fds[0].revents) {
      const ssize_t n = read(program.Out, buffer, sizeof buffer);
      if (n > 0)
        result.Output.append(buffer, static_cast<std::size_t>(n));
      else
        outOpen = false;
    }
    if (fds[1].revents) {
      const ssize_t n = read(program.Err, buffer, sizeof buffer);
      if (n > 0)
        result.Errors.append(buffer, static_cast<std::size_t>(n));
      else
        errOpen = false;
    }
    if (program.In >= 0 && fds[2].revents) {
      const ssize_t n = write(program.In, program.Input.data() + fed,
                              program.Input.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      // Closing tells the child that its input is complete. After a failed write the rest of the
      // input is dropped, but the outputs are still collected.
      if (n < 0 || fed == program.Input.size()) {
        close(program.In);
        program.In = -1;
      }
    }
  }
  // The child may close both outputs before it has taken all its input.
  if (program.In >= 0) close(program.In);
  close(program.Out);
  close(program.Err);
  program.In = program.Out = program.Err = -1;
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, where getrusage would mix in the children reaped
  // earlier.
  wait4(program.Pid, &status, 0, &usage);
  program.Pid = -1;
  // Linux counts ru_maxrss in units of 1024 bytes: 2048 becomes 2097152.
  result.PeakMemory = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
  // A child ended by SIGKILL (9) gives 137.
  result.Status =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool IsClockSeedLine(const std::string& errors) {
  const std::string start = "seed ";
  const std::string end = " (from the clock)\n";
  // Equal length is refused too, so that at least one digit lies between the two fixed parts.
  if (errors.size() <= start.size() + end.size() ||
      errors.compare(0, start.size(), start) != 0 ||
      errors.compare(errors.size() - end.size(), end.size(), end) != 0) {
    return false;
  }
  const std::string digits =
      errors.substr(start.size(), errors.size() - start.size() - end.size());
  // Ten digits are enough for 4294967295 and keep stoull from overflowing. 4294967296 passes here
  // and is refused by the comparison below.
  if (digits.size() > 10 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  return std::stoull(digits) <= 4294967295ull;
}

std::string MakeScratchFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "groupsynth-test-XXXXXX")
          .string();
  // mkdtemp replaces the X's in place, so pattern becomes the folder's name.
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
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  return std::filesystem::exists(
      std::filesystem::symlink_status(path, ignored));
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    // For the last field end is npos, and substr cuts the oversized length at the end of the text.
    // "a,,b" gives "a", "" and "b"; an empty text gives one empty field.
    fields.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

ExampleRun LoadExample(const std::string& name) {
  const std::string folder = std::string(GROUPSYNTH_EXAMPLES_DIR) + "/" + name;
  ExampleRun run;
  std::istringstream words(ReadFile(folder + "/arguments.txt"));
  // Quotes have no meaning here, so a stored argument cannot contain a blank.
  for (std::string word; words >> word;) run.Arguments.push_back(word);
  run.Console = ReadFile(folder + "/console.txt");
  run.Groups = ReadFile(folder + "/groups.txt");
  return run;
}

ProgramResult RunProgramWithLimit(const std::vector<std::string>& arguments,
                                  const std::string& folder, int resource,
                                  std::uint64_t limit) {
  ProgramOptions options;
  options.Folder = folder;
  options.LimitResource = resource;
  options.Limit = limit;
  return RunProgramWith(arguments, options);
}

}  // namespace groupsynth
