/*
 * Spreads the page faults of a large pixel buffer over several threads, and frees a shared one on
 * a thread of its own. Share cuts the buffer into page-sized multiples for both Prefault, whose
 * constructor returns while its threads still run, and TouchPages, which returns only when every
 * share is done. SharedBufferHold finds the segment through SegmentAt, attaches it a second time
 * and later detaches it in the background. The buffer must stay mapped until Prefault's threads
 * are joined.
 */
#include "desktop/window_buffer.h"

#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace clicker {

namespace {
constexpr size_t kPage = 4096, kThreads = 4, kWorthIt = 1 << 20;
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

// Page-aligned shares of [begin, begin + bytes) for kThreads threads.
template <typename Each>
void Share(uint8_t* begin, size_t bytes, Each&& each) {
  // Rounded up to whole pages, so the last share is the short one: 8294400 bytes give three shares
  // of 2076672 and one of 2064384.
  const size_t share = (bytes / kThreads + kPage - 1) / kPage * kPage;
  for (size_t i = 0; i < kThreads; ++i) {
    uint8_t* from = begin + std::min(bytes, i * share);
    uint8_t* to = begin + std::min(bytes, (i + 1) * share);
    if (from < to) each(from, to);
  }
}

// The System V segment id of the shared memory mapped from `at`, or -1: in
// /proc/self/maps such a mapping is named /SYSV<key> and its inode is the id.
int SegmentAt(const void* at) {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return -1;
  int id = -1;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long start = 0, end = 0, inode = 0;
    char path[256] = "";
    // Mappings without a name yield only three fields and are skipped.
    if (std::sscanf(line, "%lx-%lx %*s %*s %*s %lu %255s", &start, &end, &inode, path) != 4) continue;
    if (reinterpret_cast<const void*>(start) != at) continue;
    if (std::strncmp(path, "/SYSV", 5) == 0) id = static_cast<int>(inode);
    break;
  }
  std::fclose(maps);
  return id;
}
}  // namespace

bool Prefault::Supported() {
  // Probed once, on a scratch page: a kernel that lacks this advice makes madvise fail.
  static const bool supported = [] {
    const long page = sysconf(_SC_PAGESIZE);
    void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    const bool ok = madvise(p, page, MADV_POPULATE_WRITE) == 0;
    munmap(p, page);
    return ok;
  }();
  return supported;
}

Prefault::Prefault(void* pixels, size_t bytes) {
  auto populate = [](uint8_t* from, uint8_t* to) { madvise(from, to - from, MADV_POPULATE_WRITE); };
  auto* begin = static_cast<uint8_t*>(pixels);
  if (bytes < kWorthIt) {
    populate(begin, begin + bytes);
    return;
  }
  threads_.reserve(kThreads);
  Share(begin, bytes, [&](uint8_t* from, uint8_t* to) { threads_.emplace_back(populate, from, to); });
}

Prefault& Prefault::operator=(Prefault&& other) noexcept {
  // Destroying a thread that is still joinable terminates the program, so the old ones are joined
  // before they are replaced.
  Wait();
  threads_ = std::move(other.threads_);
  return *this;
}

void Prefault::Wait() {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void TouchPages(void* pixels, size_t bytes) {
  auto touch = [](uint8_t* from, uint8_t* to) {
    for (volatile uint8_t* p = from; p < to; p += kPage) *p = 0;
  };
  auto* begin = static_cast<uint8_t*>(pixels);
  if (bytes < kWorthIt) return touch(begin, begin + bytes);
  std::vector<std::thread> helpers;
  uint8_t *mine_from = nullptr, *mine_to = nullptr;  // the first share is this thread's
  Share(begin, bytes, [&](uint8_t* from, uint8_t* to) {
    if (!mine_from) {
      mine_from = from;
      mine_to = to;
    } else {
      helpers.emplace_back(touch, from, to);
    }
  });
  touch(mine_from, mine_to);
  for (std::thread& t : helpers) t.join();
}

SharedBufferHold::~SharedBufferHold() {
  if (releasing_.joinable()) releasing_.join();
  if (held_) shmdt(held_);
}

bool SharedBufferHold::Hold(const void* pixels) {
  // Releasing first means that a false return leaves nothing held.
  Release();
  if (!pixels) return false;
  const int id = SegmentAt(pixels);
  if (id < 0) return false;
  // Read only and never touched: the hold costs no page of its own.
  void* at = shmat(id, nullptr, SHM_RDONLY);
  // shmat reports failure as -1, not as null.
  if (at == reinterpret_cast<void*>(-1)) return false;
  held_ = at;
  return true;
}

void SharedBufferHold::Release() {
  if (!held_) return;
  // One release runs at a time: assigning over a thread that is still joinable would terminate the
  // program.
  if (releasing_.joinable()) releasing_.join();
  releasing_ = std::thread([at = held_] { shmdt(at); });
  held_ = nullptr;
}

}  // namespace clicker
