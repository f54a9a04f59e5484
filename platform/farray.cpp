// The block store of array storage (farray.h).
#include "platform/farray.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define DALVERIN_ADDRESS_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DALVERIN_ADDRESS_CHECK 1
#endif
#endif
#ifdef DALVERIN_ADDRESS_CHECK
#include <sanitizer/asan_interface.h>
#endif

namespace plat::detail {
namespace {

// Blocks from this size on are large: they are kept for reuse, and zeroed
// by handing their pages back.
constexpr std::size_t LARGE_BLOCK = 64 * 1024;
// The blocks kept, and the bytes they may span together (address space
// only: their pages have gone back).
constexpr int KEPT_BLOCKS = 128;
constexpr std::size_t KEPT_BYTES = std::size_t{512} << 20;

struct Kept_Block {
  void* p;
  std::size_t bytes;
};

// Without the address checker, blocks from this size on are mapped from the
// system on their own: their pages come zeroed and cost nothing until
// touched (the many tables made at start-up and never used by a job stay
// untouched).  The address checker keeps every block in its own allocator,
// with the guard zones around it.
#ifndef DALVERIN_ADDRESS_CHECK
constexpr std::size_t MAPPED_BLOCK = 16 * 1024;
#endif

void* zeroed_memory(std::size_t bytes) {
#if defined(__linux__) && !defined(DALVERIN_ADDRESS_CHECK)
  if (bytes >= MAPPED_BLOCK) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
#endif
  void* p = std::calloc(bytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void release_memory(void* p, std::size_t bytes) {
#if defined(__linux__) && !defined(DALVERIN_ADDRESS_CHECK)
  if (bytes >= MAPPED_BLOCK) {
    ::munmap(p, bytes);
    return;
  }
#endif
  (void)bytes;
  std::free(p);
}

// Oldest first.
std::mutex kept_lock;
Kept_Block kept[KEPT_BLOCKS];
int kept_count = 0;
std::size_t kept_bytes = 0;

void mark_unusable(void* p, std::size_t bytes) {
#ifdef DALVERIN_ADDRESS_CHECK
  ASAN_POISON_MEMORY_REGION(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}

void mark_usable(void* p, std::size_t bytes) {
#ifdef DALVERIN_ADDRESS_CHECK
  ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace

void zero_bytes(void* p, std::size_t n) {
  auto* c = static_cast<unsigned char*>(p);
#if defined(__linux__)
  if (n >= LARGE_BLOCK) {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(c);
    const std::uintptr_t first = (a + page - 1) / page * page;
    const std::uintptr_t last = (a + n) / page * page;
    if (page > 0 && last > first) {
      // Private pages handed back read as zero when next touched.
      if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
        std::memset(c, 0, first - a);
        std::memset(reinterpret_cast<void*>(last), 0, a + n - last);
        return;
      }
    }
  }
#endif
  std::memset(c, 0, n);
}

void* take_zeroed_block(std::size_t bytes) {
  if (bytes >= LARGE_BLOCK) {
    std::lock_guard<std::mutex> hold(kept_lock);
    // The latest block of this size.
    for (int i = kept_count - 1; i >= 0; --i) {
      if (kept[i].bytes != bytes) continue;
      void* p = kept[i].p;
      for (int k = i; k + 1 < kept_count; ++k) kept[k] = kept[k + 1];
      --kept_count;
      kept_bytes -= bytes;
      mark_usable(p, bytes);
      return p;
    }
  }
  return zeroed_memory(bytes);
}

void give_back_block(void* p, std::size_t bytes) {
  if (p == nullptr) return;
  if (bytes < LARGE_BLOCK || bytes > KEPT_BYTES) {
    release_memory(p, bytes);
    return;
  }
  zero_bytes(p, bytes);
  std::lock_guard<std::mutex> hold(kept_lock);
  // The oldest blocks make room.
  while (kept_count > 0 && (kept_count == KEPT_BLOCKS || kept_bytes + bytes > KEPT_BYTES)) {
    mark_usable(kept[0].p, kept[0].bytes);
    release_memory(kept[0].p, kept[0].bytes);
    kept_bytes -= kept[0].bytes;
    for (int k = 0; k + 1 < kept_count; ++k) kept[k] = kept[k + 1];
    --kept_count;
  }
  mark_unusable(p, bytes);
  kept[kept_count++] = Kept_Block{p, bytes};
  kept_bytes += bytes;
}

}  // namespace plat::detail
