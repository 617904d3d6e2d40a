#pragma once
// SDL makes the window a new pixel buffer at each size: shared memory with
// the X server, megabytes at 1080x1920, whose pages the kernel finds and
// zeroes at their first touch and frees again when the next size comes.
// On a shared machine each of the two took 3-5 ms; while the window is
// resized a frame carried both. These take them off the main thread's path.

#include <cstddef>
#include <thread>
#include <vector>

namespace clicker {

// Makes every page of a buffer just made present and writable on a few
// threads, without writing to it: what the main thread copies in meanwhile
// stays. Wait() (or the destructor) joins them.
class Prefault {
 public:
  Prefault() = default;
  Prefault(void* pixels, size_t bytes);
  Prefault(Prefault&&) = default;
  Prefault& operator=(Prefault&& other) noexcept;
  ~Prefault() { Wait(); }
  void Wait();

  // Whether the system can (Linux 5.14 on); if not, touch the pages first.
  static bool Supported();

 private:
  std::vector<std::thread> threads_;
};

// Writes a byte in every page, on a few threads: the buffer's content is lost.
void TouchPages(void* pixels, size_t bytes);

// A second hold on the shared memory a buffer lives in, so that when its
// owner lets it go, its pages are freed on a thread of this one's instead.
class SharedBufferHold {
 public:
  SharedBufferHold() = default;
  SharedBufferHold(const SharedBufferHold&) = delete;
  SharedBufferHold& operator=(const SharedBufferHold&) = delete;
  ~SharedBufferHold();

  // Holds the System V shared memory mapped at `pixels`, if any is (and
  // lets go of what was held before); false if none is.
  bool Hold(const void* pixels);
  // Lets go of what is held, on a thread of its own.
  void Release();
  bool holding() const { return held_ != nullptr; }

 private:
  void* held_ = nullptr;
  std::thread releasing_;
};

}  // namespace clicker
