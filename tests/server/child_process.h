// A child process with its standard output and error on pipes: the
// mrv-server program as the tests that run it start it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_server {

// mrv-server, built next to the test.
inline std::filesystem::path serverExe() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mrv-server";
}

class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }
  bool started() const { return pid_ > 0; }

  // The first line on standard output, waiting up to `wait`.
  std::string firstLine(std::chrono::milliseconds wait) {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + wait;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c[256];
      const ssize_t n = read(out_, c, sizeof c);
      if (n <= 0) break;
      line.append(c, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
  }

  // Waits for the end and returns the exit status (-1 when killed by a signal).
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void signal(int sig) { kill(pid_, sig); }
  std::string errors() {
    std::string all;
    char c[4096];
    for (ssize_t n; (n = read(err_, c, sizeof c)) > 0;) all.append(c, static_cast<std::size_t>(n));
    return all;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

// The port in a file that --port-file wrote, waiting up to `wait` for it; 0
// when it did not come.
inline int portIn(const std::filesystem::path& file, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  do {
    std::ifstream in(file);
    int port = 0;
    if (in >> port) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < until);
  return 0;
}

// A small demo database in a folder of the test's own (`prefix` and the
// process's id), for the tests that run the program; the folder goes after
// each test.
class DemoDatabaseTest : public ::testing::Test {
 protected:
  explicit DemoDatabaseTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(serverExe())) << serverExe() << " missing: build the mrv-server target first";
    dir = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    db = "sqlite:" + (dir / "demo.db").string();
    Child demo({serverExe(), "demo", "--db", db, "--clients", "5", "--items", "30", "--services", "30"});
    ASSERT_TRUE(demo.started());
    ASSERT_EQ(demo.wait(), 0) << demo.errors();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::string db;

 private:
  std::string prefix_;
};

}  // namespace testing_server
