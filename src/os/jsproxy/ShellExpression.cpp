#include "os/jsproxy/ShellExpression.h"

#include <cstdint>
#include <vector>

namespace os::jsproxy {
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;
// Pieces with '?' up to this length are searched with bit-parallel states (their masks take 2 KiB per 64 bytes).
constexpr std::size_t kMaxBitParallelPiece = 4096;

// Counts work and asks the stop check once per so many units.
class Budget {
public:
    explicit Budget(const std::function<bool()>& stop) : m_stop(stop) {}

    // False once the match is to give up.
    bool Spend(std::size_t units)
    {
        m_spent += units;
        if (m_spent < kUnitsBetweenChecks)
            return true;
        m_spent = 0;
        return !(m_stop && m_stop());
    }

private:
    static constexpr std::size_t kUnitsBetweenChecks = 1u << 16;
    const std::function<bool()>& m_stop;
    std::size_t m_spent = 0;
};

// Whether `piece` ('?' any byte) matches `text` at `at`, where it fits.
bool MatchesAt(std::string_view text, std::size_t at, std::string_view piece)
{
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != '?' && piece[i] != text[at + i])
            return false;
    }
    return true;
}

// The first place of a piece without '?' in `text` (kNotFound when there is none), by its failure function:
// every text byte is looked at a bounded number of times.
std::optional<std::size_t> FindLiteral(std::string_view text, std::string_view piece, Budget& budget)
{
    std::vector<std::size_t> failure(piece.size(), 0);
    for (std::size_t i = 1, k = 0; i < piece.size(); ++i) {
        while (k > 0 && piece[i] != piece[k])
            k = failure[k - 1];
        if (piece[i] == piece[k])
            ++k;
        failure[i] = k;
        if (!budget.Spend(1))
            return std::nullopt;
    }
    for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != piece[k])
            k = failure[k - 1];
        if (text[i] == piece[k])
            ++k;
        if (k == piece.size())
            return i + 1 - k;
        if (!budget.Spend(1))
            return std::nullopt;
    }
    return kNotFound;
}

// The first place of a piece with '?' in `text`: bit j of the state says that the piece's first j + 1 bytes
// end at the current text byte (shift-and, one bit per piece byte).
std::optional<std::size_t> FindBitParallel(std::string_view text, std::string_view piece, Budget& budget)
{
    const std::size_t words = (piece.size() + 63) / 64;
    std::vector<std::uint64_t> masks(256 * words, 0);
    for (std::size_t j = 0; j < piece.size(); ++j) {
        const std::uint64_t bit = std::uint64_t{1} << (j % 64);
        if (piece[j] == '?') {
            for (std::size_t c = 0; c < 256; ++c)
                masks[c * words + j / 64] |= bit;
        } else {
            masks[static_cast<unsigned char>(piece[j]) * words + j / 64] |= bit;
        }
    }
    const std::uint64_t last = std::uint64_t{1} << ((piece.size() - 1) % 64);
    std::vector<std::uint64_t> state(words, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint64_t* mask = &masks[static_cast<unsigned char>(text[i]) * words];
        std::uint64_t carry = 1; // the empty prefix ends everywhere
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t next = (state[w] << 1) | carry;
            carry = state[w] >> 63;
            state[w] = next & mask[w];
        }
        if (state[words - 1] & last)
            return i + 1 - piece.size();
        if (!budget.Spend(words))
            return std::nullopt;
    }
    return kNotFound;
}

// The first place of a long piece with '?', tried position by position.
std::optional<std::size_t> FindByComparing(std::string_view text, std::string_view piece, Budget& budget)
{
    for (std::size_t at = 0; at + piece.size() <= text.size(); ++at) {
        if (MatchesAt(text, at, piece))
            return at;
        if (!budget.Spend(piece.size() / 16 + 1))
            return std::nullopt;
    }
    return kNotFound;
}

std::optional<std::size_t> Find(std::string_view text, std::string_view piece, Budget& budget)
{
    if (piece.size() > text.size())
        return kNotFound;
    if (piece.find('?') == std::string_view::npos)
        return FindLiteral(text, piece, budget);
    if (piece.size() <= kMaxBitParallelPiece)
        return FindBitParallel(text, piece, budget);
    return FindByComparing(text, piece, budget);
}

} // namespace

std::optional<bool> ShellExpressionMatch(std::string_view text, std::string_view pattern,
                                         const std::function<bool()>& stop)
{
    const std::size_t firstStar = pattern.find('*');
    if (firstStar == std::string_view::npos)
        return text.size() == pattern.size() && MatchesAt(text, 0, pattern);

    // The text must begin with what comes before the first star and end with what follows the last one.
    const std::size_t lastStar = pattern.rfind('*');
    const std::string_view head = pattern.substr(0, firstStar);
    const std::string_view tail = pattern.substr(lastStar + 1);
    if (head.size() + tail.size() > text.size() || !MatchesAt(text, 0, head) ||
        !MatchesAt(text, text.size() - tail.size(), tail))
        return false;

    // Between them, each piece goes to the first place it fits after the one before: any later place leaves
    // less room for the pieces that follow.
    Budget budget(stop);
    std::string_view rest = text.substr(head.size(), text.size() - head.size() - tail.size());
    std::size_t begin = firstStar + 1;
    while (begin < lastStar) {
        std::size_t end = pattern.find('*', begin);
        const std::string_view piece = pattern.substr(begin, end - begin);
        begin = end + 1;
        if (piece.empty())
            continue;
        std::optional<std::size_t> at = Find(rest, piece, budget);
        if (!at)
            return std::nullopt;
        if (*at == kNotFound)
            return false;
        rest.remove_prefix(*at + piece.size());
    }
    return true;
}

} // namespace os::jsproxy
