// One file that a program remakes on request, on a thread of its own: the
// thread that asks never waits for the file to be made, requests that come
// while it is being made merge into one more write, and the last one asked
// for is written before the writer ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace lumen {

class BackgroundWriter {
 public:
  // Makes the file afresh; it must not throw (it says its own failures).
  using Write = std::function<void()>;
  explicit BackgroundWriter(Write write);
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  ~BackgroundWriter();

  // Asks for a fresh file. Never blocks on a write. Where no thread can be
  // started, writes here instead.
  void request() noexcept;
  // Writes the file still asked for, then ends the thread. Later requests
  // write on the caller's thread.
  void finish() noexcept;
  // Writes made so far.
  std::size_t written() const;
  // Whether a write is under way or waits to be made.
  bool busy() const;

 private:
  void run();

  Write write_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false;
  bool stopping_ = false;
  bool writing_ = false;
  std::size_t written_ = 0;
  std::thread thread_;
};

}  // namespace lumen
