#include "core/background_writer.h"

#include <utility>

namespace lumen {

BackgroundWriter::BackgroundWriter(Write write) : write_(std::move(write)) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (...) {
    // No thread to be had: request() writes on the caller's thread.
  }
}

BackgroundWriter::~BackgroundWriter() { finish(); }

void BackgroundWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return asked_ || stopping_; });
    if (!asked_) return;  // stopping, with nothing asked
    asked_ = false;
    writing_ = true;
    lock.unlock();
    try {
      write_();
    } catch (...) {
      // The write says its own failures; nothing more can be done here.
    }
    lock.lock();
    writing_ = false;
    ++written_;
  }
}

void BackgroundWriter::request() noexcept {
  bool here = false;
  {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() && !stopping_)
      asked_ = true;
    else
      here = true;
  }
  if (here) {
    try {
      write_();
    } catch (...) {
    }
    std::lock_guard lock(mutex_);
    ++written_;
    return;
  }
  wake_.notify_one();
}

void BackgroundWriter::finish() noexcept {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) {
    try {
      thread_.join();
    } catch (...) {
    }
  }
}

std::size_t BackgroundWriter::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

bool BackgroundWriter::busy() const {
  std::lock_guard lock(mutex_);
  return asked_ || writing_;
}

}  // namespace lumen
