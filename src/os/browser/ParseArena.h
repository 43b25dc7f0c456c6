// ParseArena: the memory of one HTML parse. The parser makes and drops a great many small pieces (tokens,
// nodes, growing text buffers); taking them from large blocks and letting them all go at once at the end
// costs far less than the general allocator.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace os::browser {

// Used by one parse at a time on one thread. Small pieces are never given back one by one (their memory goes
// with the arena, or is used again after Reset); large ones are, so that a huge document does not hold every
// buffer it outgrew, and those still out go at Reset or with the arena.
class ParseArena {
public:
    ParseArena() = default;
    ~ParseArena();
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    void* Allocate(std::size_t size);
    void Deallocate(void* piece);
    // Forgets every small piece (none may be in use any more) and keeps a few blocks for the next parse:
    // fresh memory costs a page fault per page, which is a good part of parsing a page.
    void Reset();

    // The shapes a C parser's allocator hooks take (`self` is the arena).
    static void* Allocate(void* self, std::size_t size) { return static_cast<ParseArena*>(self)->Allocate(size); }
    static void Deallocate(void* self, void* piece) { static_cast<ParseArena*>(self)->Deallocate(piece); }

private:
    struct LargeLinks;
    void FreeLarge();

    LargeLinks* m_large = nullptr; // large pieces given out and not given back, newest first
    std::vector<std::unique_ptr<std::max_align_t[]>> m_blocks;
    std::size_t m_used = 0; // blocks handed out so far (the others wait for reuse)
    char* m_next = nullptr;
    char* m_end = nullptr;
};

} // namespace os::browser
