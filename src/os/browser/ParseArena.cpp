#include "os/browser/ParseArena.h"

#include <cstdlib>
#include <new>

namespace os::browser {

namespace {

// In front of every piece: whether it came from the general allocator (and is given back to it).
struct alignas(std::max_align_t) PieceHeader {
    bool large;
};

} // namespace

// In front of the header of a large piece: its place in the arena's list of large pieces still given out,
// which go back to the general allocator at the latest with the arena or its next reset.
struct alignas(std::max_align_t) ParseArena::LargeLinks {
    LargeLinks* previous;
    LargeLinks* next;
};

namespace {

constexpr std::size_t kBlockBytes = 64u << 10;
constexpr std::size_t kLargeBytes = 2u << 10;

std::size_t Rounded(std::size_t size)
{
    constexpr std::size_t align = alignof(std::max_align_t);
    return (size + align - 1) / align * align;
}

} // namespace

ParseArena::~ParseArena()
{
    FreeLarge();
}

void ParseArena::FreeLarge()
{
    while (m_large) {
        LargeLinks* next = m_large->next;
        std::free(m_large);
        m_large = next;
    }
}

void* ParseArena::Allocate(std::size_t size)
{
    std::size_t total = sizeof(PieceHeader) + Rounded(size);
    PieceHeader* header;
    if (size >= kLargeBytes) {
        auto* links = static_cast<LargeLinks*>(std::malloc(sizeof(LargeLinks) + total));
        if (!links)
            return nullptr;
        links->previous = nullptr;
        links->next = m_large;
        if (m_large)
            m_large->previous = links;
        m_large = links;
        header = reinterpret_cast<PieceHeader*>(links + 1);
        header->large = true;
        return header + 1;
    }
    if (static_cast<std::size_t>(m_end - m_next) < total) {
        if (m_used == m_blocks.size()) {
            // No exception may leave here: the caller is C.
            std::unique_ptr<std::max_align_t[]> block(new (std::nothrow) std::max_align_t[kBlockBytes / sizeof(std::max_align_t)]);
            if (!block)
                return nullptr;
            m_blocks.push_back(std::move(block));
        }
        m_next = reinterpret_cast<char*>(m_blocks[m_used++].get());
        m_end = m_next + kBlockBytes;
    }
    header = reinterpret_cast<PieceHeader*>(m_next);
    m_next += total;
    header->large = false;
    return header + 1;
}

void ParseArena::Reset()
{
    constexpr std::size_t kKeptBlocks = 32;
    if (m_blocks.size() > kKeptBlocks)
        m_blocks.resize(kKeptBlocks);
    // What the parse left given out (its output tree's text and child lists) goes with it.
    FreeLarge();
    m_used = 0;
    m_next = m_end = nullptr;
}

void ParseArena::Deallocate(void* piece)
{
    if (!piece)
        return;
    PieceHeader* header = static_cast<PieceHeader*>(piece) - 1;
    if (!header->large)
        return;
    LargeLinks* links = reinterpret_cast<LargeLinks*>(header) - 1;
    if (links->previous)
        links->previous->next = links->next;
    else
        m_large = links->next;
    if (links->next)
        links->next->previous = links->previous;
    std::free(links);
}

} // namespace os::browser
