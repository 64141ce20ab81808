#pragma once

#include <QRunnable>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kadrion {

class WorkPool;

// How many threads the pools of one owner run beyond their size in place of tasks given up (see
// TaskControl), and how many they may. Shared by the pools and every task's control.
struct GivenUpThreads {
  static constexpr int kDefaultCap = 16;
  std::atomic<int> out{0};
  std::atomic<int> cap{kDefaultCap};
};

// The work the user waits for now (the cells in view, the viewer's picture), counted across the pools
// of one owner: a task queued at `floor` or above counts from the time it is queued until its pool has
// handed on what follows it. While any counts, the tasks below the floor (cells ahead, batches of
// facts) run on at most one thread of each pool, so as not to take the cores from it.
class UserWork {
 public:
  explicit UserWork(int floor) : floor_(floor) {}
  bool Waited(int priority) const { return priority >= floor_; }
  bool Any() const { return count_.load() > 0; }

 private:
  friend class WorkPool;
  void Add(int n) { count_.fetch_add(n); }
  // `n` tasks are done: once none is left, the pools run what they held back.
  void Done(int n);

  const int floor_;
  std::atomic<int> count_{0};
  std::mutex mutex_;
  std::vector<WorkPool*> pools_;  // under `mutex_`
};

// Shared by whoever asked for a task and the pool's thread that runs it, across the steps a task may
// run as in one pool after another. The task answers its asker only under `mutex` and only while
// `cancelled` is false; cancelling takes the same mutex, so once Cancel returns no answer can reach
// the asker any more, and the asker may die.
//
// A task cancelled while it runs may be stuck in the kernel on a disk that stopped answering: its
// pool then runs one more thread in its place until it ends, so that the work asked for next (on a
// good disk) is not held up behind it. Such a thread may stay out for as long as the disk hangs, so
// the number out at once is capped (GivenUpThreads): a task stuck while the user waits takes one only
// while fewer than half the cap are out, so that the tasks cancelled when the user turns to other
// work still free threads for it. Past the cap a task keeps its thread.
class TaskControl {
 public:
  explicit TaskControl(std::shared_ptr<GivenUpThreads> given_up) : given_up_(std::move(given_up)) {}
  TaskControl(const TaskControl&) = delete;
  TaskControl& operator=(const TaskControl&) = delete;

  bool Cancelled() const { return cancelled_.load(); }
  void Cancel();
  // A task that has run `stuck_ms` by `now_ms` waits on a disk that does not answer (reading or
  // decoding a picture takes a fraction of it): its thread is given up, as for a cancelled one.
  void ReplaceIfStuck(int64_t now_ms, int64_t stuck_ms);

  // The priority of the task's next step in a pool (see WorkPool::Start).
  std::atomic<int> priority{0};
  // Held while the task answers its asker, or starts its next step: see above.
  std::mutex mutex;

 private:
  friend class WorkPool;
  // Under `mutex`: a running task lets its pool start a thread in its place while fewer than `limit`
  // are out.
  void GiveThreadUp(int limit);
  // Under `mutex`: the task begins and ends a step on a thread of `pool`.
  void Begin(QThreadPool* pool, int64_t now_ms);
  void End();

  const std::shared_ptr<GivenUpThreads> given_up_;
  std::atomic<bool> cancelled_{false};
  QThreadPool* pool_ = nullptr;  // under `mutex`: the pool of the step running now
  bool running_ = false;         // under `mutex`
  bool replaced_ = false;        // under `mutex`: the pool runs a thread more while this step still runs
  std::atomic<int64_t> started_ms_{0};
};

// A pool of threads whose tasks may wait on a disk that stops answering. Its own queue keeps the
// order: the highest priority first, the first asked first among equals (Qt's pool (6.4) cannot be
// trusted with it: it queues a runnable it hands to a waiting thread at priority 0, behind what was
// queued after it, and loses its queue when a thread is given back while one waits and the first
// queued priority is below 0). Each task sends the pool a runnable that, when it runs, takes the best
// task waiting then. A queued task can be taken back or moved to another priority; a running one that
// is cancelled, or runs longer than a disk should take, gives its thread up (TaskControl).
class WorkPool {
  friend class UserWork;

 public:
  // One task of the pool. Run is called on a thread of the pool; what it returns is called once the
  // task has let that thread go, so that a next step it hands on to another pool may start at once
  // without two steps of one task being running together.
  class Task {
   public:
    virtual ~Task() = default;
    virtual std::function<void()> Run() = 0;
  };

  // `user_work`, when given, holds this pool's tasks below its floor back while the user waits.
  WorkPool(int threads, std::shared_ptr<GivenUpThreads> given_up, std::shared_ptr<UserWork> user_work = {});
  // Lets go of the tasks still queued and waits for the running ones (see Abandon).
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  void SetMaxThreads(int count) { threads_.setMaxThreadCount(std::max(1, count)); }
  int MaxThreads() const { return threads_.maxThreadCount(); }
  // The pool's threads, for tests and benchmarks (e.g. to hold them busy).
  QThreadPool& Threads() { return threads_; }

  // Queues `task` of `control` at `priority`. A control has at most one task queued at a time.
  void Start(const std::shared_ptr<TaskControl>& control, std::unique_ptr<Task> task, int priority);
  // The task of `control` while it is still queued: taken out of the queue, and the caller's.
  std::unique_ptr<Task> Take(const TaskControl& control);
  // Moves the queued task of `control` to `priority`, keeping its place among tasks of that priority;
  // false when it is not queued here.
  bool Reorder(const TaskControl& control, int priority);
  // Lets go of every queued task.
  void Clear();
  // Whether a task is queued or running.
  bool Busy() const;
  // Whether a task of a higher priority than `priority` waits in the queue: a long task that can
  // stop part-way hands its thread over then.
  bool Awaited(int priority) const;
  // Gives up the threads of the tasks that have run `stuck_ms` by `now_ms` (TaskControl).
  void ReplaceStuck(int64_t now_ms, int64_t stuck_ms);
  // Waits up to `ms` for the running tasks (forever when negative); true when none is left.
  bool WaitForDone(int ms = -1) { return threads_.waitForDone(ms); }

 private:
  using Key = std::pair<int64_t, uint64_t>;  // (-priority, serial): the best first
  struct Queued {
    std::shared_ptr<TaskControl> control;
    std::unique_ptr<Task> task;
  };
  // Runs the best task waiting now, if any, unless it is held back (see UserWork).
  void RunNext();
  // Whether a task queued under `key` is work the user waits for.
  bool Waited(const Key& key) const;
  void Done(int waited) {
    if (waited > 0) user_work_->Done(waited);
  }
  // Runs what was held back.
  void Wake();

  QThreadPool threads_;
  const std::shared_ptr<GivenUpThreads> given_up_;
  mutable std::mutex mutex_;
  uint64_t serial_ = 0;
  std::map<Key, Queued> queue_;
  std::unordered_map<const TaskControl*, Key> queued_;
  std::vector<std::shared_ptr<TaskControl>> running_;
  const std::shared_ptr<UserWork> user_work_;
  int running_unwaited_ = 0;  // under `mutex_`: tasks below the user's floor running now
};

// Milliseconds of a steady clock, for TaskControl's times.
int64_t SteadyMs();

}  // namespace kadrion
