// Message: one message of parcelbuf: a name ID and typed values by field ID and index.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace parcelbuf {

struct Message;

// A value of a field; a nested message is held by reference, so a handle given out for it sees the message
// stored in its parent.
using Item = std::variant<std::uint32_t, std::int32_t, std::wstring, std::shared_ptr<Message>>;

struct Message {
    std::uint32_t nameId = 0;
    std::map<std::uint32_t, std::vector<Item>> fields;
    // The number its handles carry while it has any (0: none given out yet or all released).
    std::uint64_t registeredId = 0;

    // A copy of every value, nested messages copied too, without the handle number.
    std::shared_ptr<Message> DeepCopy() const;
    // The value at field and index, or null.
    const Item* Find(std::uint32_t fieldId, std::uint32_t index) const;
};

} // namespace parcelbuf
