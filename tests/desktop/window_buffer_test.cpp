// The window buffer helpers: making pages present keeps what is written in
// them, and a hold on shared memory keeps it alive past its owner's detach,
// then frees it.
#include "desktop/window_buffer.h"

#include <sys/mman.h>
#include <sys/shm.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace clicker {
namespace {

constexpr size_t kBytes = 3 << 20;  // over the size worth threads for

TEST(WindowBufferTest, MakingPagesPresentKeepsWhatIsWritten) {
  if (!Prefault::Supported()) GTEST_SKIP() << "the kernel cannot populate pages without writing them";
  void* map = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* bytes = static_cast<uint8_t*>(map);
  // A byte in pages of every thread's share, written before and while the
  // pages are made present, as the copy into the window buffer does.
  const std::vector<size_t> at{0, 4097, kBytes / 4 + 17, kBytes / 2, kBytes - 1};
  bytes[at[0]] = 1;
  {
    Prefault prefault(map, kBytes);
    for (size_t i = 1; i < at.size(); ++i) bytes[at[i]] = static_cast<uint8_t>(i + 1);
  }
  for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(bytes[at[i]], i + 1) << "byte " << at[i];
  munmap(map, kBytes);
}

TEST(WindowBufferTest, AHeldSegmentOutlivesItsOwnerAndIsFreedOnRelease) {
  const int id = shmget(IPC_PRIVATE, kBytes, IPC_CREAT | 0600);
  ASSERT_GE(id, 0);
  void* owner = shmat(id, nullptr, 0);
  ASSERT_NE(owner, reinterpret_cast<void*>(-1));
  shmctl(id, IPC_RMID, nullptr);  // as the window's buffer is: gone at the last detach
  auto attached = [id] {
    shmid_ds ds{};
    return shmctl(id, IPC_STAT, &ds) == 0 ? static_cast<int>(ds.shm_nattch) : -1;
  };
  {
    SharedBufferHold hold;
    std::vector<uint8_t> heap(64);
    EXPECT_FALSE(hold.Hold(heap.data())) << "heap memory is no shared segment";
    EXPECT_FALSE(hold.Hold(static_cast<uint8_t*>(owner) + 4096)) << "only the start of a mapping names it";
    ASSERT_TRUE(hold.Hold(owner));
    EXPECT_EQ(attached(), 2);
    shmdt(owner);
    EXPECT_EQ(attached(), 1) << "the owner's detach left the segment alive";
    hold.Release();
  }  // joins the releasing thread
  EXPECT_EQ(attached(), -1) << "freed once the hold let go";
}

}  // namespace
}  // namespace clicker
