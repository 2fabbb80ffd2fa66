// The engine's memory. A scan builds its tree in several allocations per file and a few large
// arrays, and frees everything when its scanner goes. The process heap hands large freed blocks
// (and, under Wine, freed small ones) back to the system, and every page touched anew then
// costs a fault that is dearer than parsing the records on it. So the engine keeps what it has
// freed for the next scan: small blocks on free lists by size class, large blocks in a bounded
// cache. Everything it holds goes back to the system when the library is unloaded.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {

constexpr size_t HEADER = 16; // keeps the default alignment of new
constexpr size_t STEP = 16;
constexpr size_t SMALL_MAX = 1024;        // classes 16 bytes apart up to here,
constexpr size_t MEDIUM_MAX = 64 * 1024;  // then powers of two up to here
constexpr size_t SMALL_CLASSES = SMALL_MAX / STEP;
constexpr size_t CLASSES = SMALL_CLASSES + 6; // 2 KB .. 64 KB
constexpr size_t SLAB = 1 << 20;
constexpr size_t GRANULE = 64 * 1024;
constexpr size_t CACHE_SLOTS = 32;
constexpr size_t CACHE_BYTES = size_t{256} << 20;
constexpr uint32_t LARGE = 0xFFFF;
constexpr uint32_t MAGIC = 0x5A51'4D45;

struct alignas(HEADER) Header {
    uint32_t kind;   // size class, or LARGE
    uint32_t magic;
    size_t capacity; // LARGE: bytes of the whole reservation
};
static_assert(sizeof(Header) == HEADER);

struct FreeBlock {
    FreeBlock* next;
};

struct Slab {
    Slab* next;
};

struct Cached {
    void* base;
    size_t bytes;
};

size_t class_of(size_t n) {
    if (n <= SMALL_MAX) return n == 0 ? 0 : (n - 1) / STEP;
    size_t c = SMALL_CLASSES, size = 2 * SMALL_MAX;
    while (size < n) size *= 2, ++c;
    return c;
}

size_t class_bytes(size_t c) { return c < SMALL_CLASSES ? (c + 1) * STEP : (2 * SMALL_MAX) << (c - SMALL_CLASSES); }

class Memory {
public:
    void* allocate(size_t n) {
        if (n > MEDIUM_MAX) return allocate_large(n);
        const size_t c = class_of(n);
        Lock lock(this);
        if (closed_) return nullptr;
        if (FreeBlock* b = free_[c]) {
            free_[c] = b->next;
            return b;
        }
        const size_t need = HEADER + class_bytes(c);
        if (static_cast<size_t>(end_ - cursor_) < need) {
            auto* slab = static_cast<uint8_t*>(::VirtualAlloc(nullptr, SLAB, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
            if (!slab) return nullptr;
            reinterpret_cast<Slab*>(slab)->next = slabs_;
            slabs_ = reinterpret_cast<Slab*>(slab);
            cursor_ = slab + HEADER;
            end_ = slab + SLAB;
        }
        auto* h = reinterpret_cast<Header*>(cursor_);
        cursor_ += need;
        *h = Header{static_cast<uint32_t>(c), MAGIC, 0};
        return h + 1;
    }

    void release(void* p) {
        if (!p) return;
        Lock lock(this);
        // After the unload nothing of ours is mapped any more: a late free is dropped.
        if (closed_) return;
        Header* h = static_cast<Header*>(p) - 1;
        if (h->kind != LARGE) {
            auto* b = static_cast<FreeBlock*>(p);
            b->next = free_[h->kind];
            free_[h->kind] = b;
            return;
        }
        if (cachedBytes_ + h->capacity <= CACHE_BYTES)
            for (Cached& slot : cache_)
                if (!slot.base) {
                    slot = Cached{h, h->capacity};
                    cachedBytes_ += h->capacity;
                    return;
                }
        ::VirtualFree(h, 0, MEM_RELEASE);
    }

    ~Memory() {
        Lock lock(this);
        closed_ = true;
        for (Cached& slot : cache_)
            if (slot.base) ::VirtualFree(slot.base, 0, MEM_RELEASE), slot = Cached{};
        while (slabs_) {
            Slab* next = slabs_->next;
            ::VirtualFree(slabs_, 0, MEM_RELEASE);
            slabs_ = next;
        }
    }

private:
    // A spin lock: it is held for a few instructions and nearly never contended, and the
    // system's locks cost more than the allocation itself.
    struct Lock {
        explicit Lock(Memory* m) : m_(m) {
            for (unsigned spins = 0; m_->lock_.test_and_set(std::memory_order_acquire);)
                while (m_->lock_.test(std::memory_order_relaxed))
                    if (++spins % 64 == 0) ::SwitchToThread();
                    else YieldProcessor();
        }
        ~Lock() { m_->lock_.clear(std::memory_order_release); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Memory* m_;
    };

    void* allocate_large(size_t n) {
        if (n > SIZE_MAX - HEADER - GRANULE) return nullptr;
        const size_t bytes = (n + HEADER + GRANULE - 1) / GRANULE * GRANULE;
        {
            Lock lock(this);
            if (closed_) return nullptr;
            // The smallest cached block that fits and wastes at most as much as it holds.
            Cached* best = nullptr;
            for (Cached& slot : cache_)
                if (slot.base && slot.bytes >= bytes && slot.bytes / 2 <= bytes && (!best || slot.bytes < best->bytes))
                    best = &slot;
            if (best) {
                auto* h = static_cast<Header*>(best->base);
                cachedBytes_ -= best->bytes;
                *best = Cached{};
                return h + 1;
            }
        }
        auto* h = static_cast<Header*>(::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!h) return nullptr;
        *h = Header{LARGE, MAGIC, bytes};
        return h + 1;
    }

    std::atomic_flag lock_;
    bool closed_ = false;
    FreeBlock* free_[CLASSES] = {};
    Slab* slabs_ = nullptr;
    uint8_t* cursor_ = nullptr;
    uint8_t* end_ = nullptr;
    Cached cache_[CACHE_SLOTS] = {};
    size_t cachedBytes_ = 0;
};

// Made before and destroyed after every other object of the library, whose destructors free
// into it.
__attribute__((init_priority(101))) constinit Memory memory;

void* allocate_or_throw(size_t n) {
    if (void* p = memory.allocate(n)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t n) { return allocate_or_throw(n); }
void* operator new[](size_t n) { return allocate_or_throw(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return memory.allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return memory.allocate(n); }
void operator delete(void* p) noexcept { memory.release(p); }
void operator delete[](void* p) noexcept { memory.release(p); }
void operator delete(void* p, size_t) noexcept { memory.release(p); }
void operator delete[](void* p, size_t) noexcept { memory.release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { memory.release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { memory.release(p); }
