#include "picture/work_pool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace kadrion {

namespace {

// How much the pools' threads yield the cores (a nice value, per thread on Linux).
constexpr int kBackgroundNice = 10;

// A pool's work is background work: its threads yield the cores to the interface thread and to the
// threads Qt shares a large paint out to. Those run at the normal priority, so that a window whose
// pictures are being decoded still paints at once on a machine with few cores.
void RunInTheBackground() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice); }

// The priority every runnable is given in Qt's pool: above 0 (see WorkPool), and all alike, since
// the pool's own queue decides which task a runnable runs.
constexpr int kRunnablePriority = 1;

}  // namespace

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- TaskControl ----

void TaskControl::Cancel() {
  const std::lock_guard<std::mutex> lock(mutex);
  cancelled_.store(true);
  GiveThreadUp(given_up_->cap.load());
}

void TaskControl::ReplaceIfStuck(int64_t now_ms, int64_t stuck_ms) {
  const std::lock_guard<std::mutex> lock(mutex);
  if (now_ms - started_ms_.load() >= stuck_ms) GiveThreadUp(given_up_->cap.load() / 2);
}

void TaskControl::GiveThreadUp(int limit) {
  if (!running_ || replaced_) return;
  int out = given_up_->out.load();
  do {
    if (out >= limit) return;
  } while (!given_up_->out.compare_exchange_weak(out, out + 1));
  replaced_ = true;
  pool_->releaseThread();
}

void TaskControl::Begin(QThreadPool* pool, int64_t now_ms) {
  pool_ = pool;
  running_ = true;
  started_ms_.store(now_ms);
}

void TaskControl::End() {
  running_ = false;
  if (replaced_) {
    pool_->reserveThread();
    given_up_->out.fetch_sub(1);
    replaced_ = false;
  }
}

// ---- UserWork ----

void UserWork::Done(int n) {
  if (count_.fetch_sub(n) != n) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  for (WorkPool* pool : pools_) pool->Wake();
}

// ---- WorkPool ----

WorkPool::WorkPool(int threads, std::shared_ptr<GivenUpThreads> given_up, std::shared_ptr<UserWork> user_work)
    : given_up_(std::move(given_up)), user_work_(std::move(user_work)) {
  SetMaxThreads(threads);
  if (user_work_) {
    const std::lock_guard<std::mutex> lock(user_work_->mutex_);
    user_work_->pools_.push_back(this);
  }
}

WorkPool::~WorkPool() {
  if (user_work_) {
    const std::lock_guard<std::mutex> lock(user_work_->mutex_);
    std::erase(user_work_->pools_, this);
  }
  threads_.clear();
  Clear();
  threads_.waitForDone();
}

bool WorkPool::Waited(const Key& key) const {
  return user_work_ && user_work_->Waited(static_cast<int>(-key.first));
}

void WorkPool::Start(const std::shared_ptr<TaskControl>& control, std::unique_ptr<Task> task, int priority) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const Key key{-static_cast<int64_t>(priority), ++serial_};
    if (Waited(key)) user_work_->Add(1);
    queued_[control.get()] = key;
    queue_.emplace(key, Queued{control, std::move(task)});
  }
  threads_.start([this] { RunNext(); }, kRunnablePriority);
}

std::unique_ptr<WorkPool::Task> WorkPool::Take(const TaskControl& control) {
  std::unique_ptr<Task> task;
  int waited = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto at = queued_.find(&control);
    if (at == queued_.end()) return nullptr;
    const auto it = queue_.find(at->second);
    waited = Waited(it->first) ? 1 : 0;
    task = std::move(it->second.task);
    queue_.erase(it);
    queued_.erase(at);
  }
  Done(waited);
  return task;
}

bool WorkPool::Reorder(const TaskControl& control, int priority) {
  int waited = 0;
  bool raised = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto at = queued_.find(&control);
    if (at == queued_.end()) return false;
    auto node = queue_.extract(at->second);
    const bool was_waited = Waited(node.key());
    node.key().first = -static_cast<int64_t>(priority);
    raised = !was_waited && Waited(node.key());
    if (raised) user_work_->Add(1);
    if (was_waited && !Waited(node.key())) waited = 1;
    at->second = node.key();
    queue_.insert(std::move(node));
  }
  Done(waited);
  if (raised) Wake();  // it may run past the tasks held back
  return true;
}

void WorkPool::Clear() {
  std::map<Key, Queued> queue;
  int waited = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue.swap(queue_);
    queued_.clear();
    for (const auto& [key, queued] : queue) waited += Waited(key) ? 1 : 0;
  }
  Done(waited);
}

void WorkPool::Wake() {
  int runs = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    runs = static_cast<int>(std::min<size_t>(queue_.size(), static_cast<size_t>(MaxThreads())));
  }
  for (int i = 0; i < runs; ++i) threads_.start([this] { RunNext(); }, kRunnablePriority);
}

bool WorkPool::Busy() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty() || !running_.empty();
}

bool WorkPool::Awaited(int priority) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty() && -queue_.begin()->first.first > priority;
}

void WorkPool::ReplaceStuck(int64_t now_ms, int64_t stuck_ms) {
  std::vector<std::shared_ptr<TaskControl>> running;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    running = running_;
  }
  // Outside the pool's mutex: a control's mutex is taken before the pool's elsewhere (a step handed
  // on is started under it).
  for (const std::shared_ptr<TaskControl>& control : running) control->ReplaceIfStuck(now_ms, stuck_ms);
}

void WorkPool::RunNext() {
  Queued next;
  bool waited = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return;
    auto it = queue_.begin();
    waited = Waited(it->first);
    // Held back while the user waits and one such runs already; run again by Wake or as a task ends.
    if (!waited && user_work_ && running_unwaited_ > 0 && user_work_->Any()) return;
    if (!waited) ++running_unwaited_;
    next = std::move(it->second);
    queued_.erase(next.control.get());
    queue_.erase(it);
    running_.push_back(next.control);
  }
  RunInTheBackground();
  TaskControl& control = *next.control;
  {
    const std::lock_guard<std::mutex> lock(control.mutex);
    control.Begin(&threads_, SteadyMs());
  }
  const std::function<void()> then = next.task->Run();
  {
    const std::lock_guard<std::mutex> lock(control.mutex);
    control.End();
  }
  bool more = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    running_.erase(std::find(running_.begin(), running_.end(), next.control));
    if (!waited) --running_unwaited_;
    more = user_work_ && !queue_.empty();
  }
  if (then) then();
  // What follows a task the user waits for is counted from here on in the pool it went to.
  if (waited) Done(1);
  // A task held back as this one ran has lost the run Start gave it.
  if (more) threads_.start([this] { RunNext(); }, kRunnablePriority);
}

}  // namespace kadrion
