// COM start-up and OLE Automation byte strings. A byte string is laid out as
// Windows lays it out (a 32-bit length just before the bytes, two zero bytes
// after them); large ones are mapped directly, aligned for huge pages, so the
// kernel can back the content with 2 MiB pages: one fault each instead of 512,
// which on a virtual machine is most of the cost of fresh memory.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "platform/posix/stand_in.h"

namespace mkpad::win {

namespace {

// The bytes start one cache line into the block; the header before the
// length records how the block was obtained.
struct StringHeader {
  void* block;
  size_t block_size;  // 0 for a heap block
};
constexpr size_t kDataOffset = 64;
static_assert(sizeof(StringHeader) + sizeof(uint32_t) <= kDataOffset);

constexpr size_t kHugePage = size_t{2} << 20;
// From here on one huge page costs less than faulting in small ones.
constexpr size_t kMapThreshold = size_t{256} << 10;

void* MapAligned(size_t size, size_t& mapped_size, void*& block) {
  const size_t request = size + kHugePage;
  void* raw = mmap(nullptr, request, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  const size_t head = aligned - start;
  const size_t tail = request - head - size;
  if (head != 0) munmap(raw, head);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  mapped_size = size;
  block = reinterpret_cast<void*>(aligned);
  return block;
}

}  // namespace

HRESULT CoInitialize(LPVOID /*reserved*/) { return S_OK; }
void CoUninitialize() {}

BSTR SysAllocStringByteLen(LPCSTR source, UINT length) {
  // Lengths that do not fit a signed 32-bit count are refused, so that a
  // negative count can never turn into a 4 GiB string.
  if (length > 0x7FFFFFFFu) return nullptr;
  const size_t total = kDataOffset + size_t{length} + sizeof(OLECHAR);
  void* block = nullptr;
  size_t block_size = 0;
  if (total >= kMapThreshold) {
    const size_t rounded = (total + kHugePage - 1) & ~(kHugePage - 1);
    if (MapAligned(rounded, block_size, block) == nullptr) return nullptr;
  } else {
    block = std::aligned_alloc(kDataOffset,
                               (total + kDataOffset - 1) & ~(kDataOffset - 1));
    if (block == nullptr) return nullptr;
  }
  auto* base = static_cast<unsigned char*>(block);
  const StringHeader header{block, block_size};
  std::memcpy(base, &header, sizeof(header));
  const uint32_t byte_length = length;
  std::memcpy(base + kDataOffset - sizeof(uint32_t), &byte_length,
              sizeof(byte_length));
  unsigned char* data = base + kDataOffset;
  if (source != nullptr) std::memcpy(data, source, length);
  data[length] = 0;
  data[length + 1] = 0;
  return reinterpret_cast<BSTR>(data);
}

void SysFreeString(BSTR string) {
  if (string == nullptr) return;
  auto* base = reinterpret_cast<unsigned char*>(string) - kDataOffset;
  StringHeader header{};
  std::memcpy(&header, base, sizeof(header));
  if (header.block_size != 0) {
    munmap(header.block, header.block_size);
  } else {
    std::free(header.block);
  }
}

}  // namespace mkpad::win
