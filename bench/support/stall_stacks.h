#pragma once

// Where the interface thread was when it stopped answering: a watcher thread that, whenever the
// heartbeat is late by more than a threshold, prints that thread's kernel stack, the call it is
// blocked in and its own stack (from a signal it answers with backtrace()). For hunting stalls that
// come now and then; a benchmark turns it on from its command line.

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kadrion::bench {

class StallStacks {
 public:
  // Watches the calling thread; Beat() must be called from it at every heartbeat.
  explicit StallStacks(int threshold_ms)
      : threshold_(std::chrono::milliseconds(threshold_ms)),
        watched_(pthread_self()),
        watched_tid_(static_cast<pid_t>(::syscall(SYS_gettid))) {
    struct sigaction action {};
    action.sa_handler = [](int) { Frames().count.store(backtrace(Frames().frames, kMaxFrames)); };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGURG, &action, nullptr);
    Beat();
    watcher_ = std::thread([this] { Watch(); });
  }
  ~StallStacks() {
    stop_.store(true);
    watcher_.join();
    signal(SIGURG, SIG_DFL);
  }
  StallStacks(const StallStacks&) = delete;
  StallStacks& operator=(const StallStacks&) = delete;

  void Beat() { last_beat_.store(Now()); }

 private:
  static constexpr int kMaxFrames = 64;
  struct Sample {
    void* frames[kMaxFrames];
    std::atomic<int> count{-1};
  };
  // The signal handler's only place to write: one watched thread at a time.
  static Sample& Frames() {
    static Sample sample;
    return sample;
  }
  static std::chrono::steady_clock::duration::rep Now() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
  }
  static std::string Read(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  void Watch() {
    std::chrono::steady_clock::duration::rep reported_for = 0;
    while (!stop_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const auto beat = last_beat_.load();
      const auto late = std::chrono::steady_clock::duration(Now() - beat);
      if (late < threshold_ || beat == reported_for) continue;
      reported_for = beat;
      Print(std::chrono::duration_cast<std::chrono::milliseconds>(late).count());
    }
  }

  void Print(long long late_ms) {
    const std::string task = "/proc/self/task/" + std::to_string(watched_tid_);
    std::string text = "stall: the interface thread is " + std::to_string(late_ms) + " ms late\n";
    // Qt's painting and image conversions share out large work over the global pool and wait for it.
    text += "  global pool: " + std::to_string(QThreadPool::globalInstance()->activeThreadCount()) + " of " +
            std::to_string(QThreadPool::globalInstance()->maxThreadCount()) + " threads busy\n";
    text += "  state: " + Read(task + "/stat").substr(0, 80) + "\n";
    text += "  syscall: " + Read(task + "/syscall");
    text += "  wchan: " + Read(task + "/wchan") + "\n";
    text += "  kernel stack:\n" + Read(task + "/stack");
    Frames().count.store(-1);
    pthread_kill(watched_, SIGURG);
    // The thread answers the signal once it is back from the kernel.
    for (int i = 0; i < 2000 && Frames().count.load() < 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    text += "  its stack (answered " + std::string(Frames().count.load() < 0 ? "never" : "") + "):\n";
    for (int i = 0; i < Frames().count.load(); ++i) {
      Dl_info info{};
      char line[512];
      if (dladdr(Frames().frames[i], &info) != 0 && info.dli_fname != nullptr) {
        std::snprintf(line, sizeof line, "    %s+0x%lx %s\n", info.dli_fname,
                      static_cast<unsigned long>(static_cast<char*>(Frames().frames[i]) -
                                                 static_cast<char*>(info.dli_fbase)),
                      info.dli_sname != nullptr ? info.dli_sname : "");
      } else {
        std::snprintf(line, sizeof line, "    %p\n", Frames().frames[i]);
      }
      text += line;
    }
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }

  const std::chrono::steady_clock::duration threshold_;
  const pthread_t watched_;
  const pid_t watched_tid_;
  std::atomic<std::chrono::steady_clock::duration::rep> last_beat_{0};
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

}  // namespace kadrion::bench
