// bin/instrument-sim started as a person starts it, for tests: its first output line (the pty's
// path, or the network module's port) and signals to it; it is stopped (SIGTERM) at the end.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

class SimProgram {
 public:
  explicit SimProgram(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(CORVANE_BIN_DIR) + "/instrument-sim");
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
    char c;
    pollfd p{out_, POLLIN, 0};
    while (::poll(&p, 1, 10000) == 1 && ::read(out_, &c, 1) == 1 && c != '\n') where_ += c;
  }
  ~SimProgram() {
    if (pid_ > 0 && !exited_) Stop();
    if (out_ >= 0) ::close(out_);
  }
  SimProgram(const SimProgram&) = delete;
  SimProgram& operator=(const SimProgram&) = delete;

  // The first output line: the pty's path, or the port on 127.0.0.1 with --network.
  const std::string& where() const { return where_; }
  int port() const { return std::atoi(where_.c_str()); }
  void Signal(int sig) { ::kill(pid_, sig); }
  // Asks the program to end (SIGTERM) and waits for it; its exit code.
  int Stop() {
    ::kill(pid_, SIGTERM);
    return Wait();
  }
  // Waits for the program to end; its exit code (-1 when it did not exit by itself).
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string where_;
};
