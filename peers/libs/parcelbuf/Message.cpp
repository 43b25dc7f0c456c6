/*
 * Copies a message together with its nested messages, and looks up one value by field and index;
 * DeepCopy recurses, so the copy shares no nested message with the source.
 */
#include "Message.h"

namespace parcelbuf {

std::shared_ptr<Message> Message::DeepCopy() const
{
    auto copy = std::make_shared<Message>();
    // registeredId is left at 0, so the copy starts without a handle number even when the source
    // has one.
    copy->nameId = nameId;
    for (const auto& [fieldId, items] : fields) {
        auto& target = copy->fields[fieldId];
        target.reserve(items.size());
        for (const Item& item : items) {
            if (const auto* nested = std::get_if<std::shared_ptr<Message>>(&item))
                target.emplace_back((*nested)->DeepCopy());
            else
                target.push_back(item);
        }
    }
    return copy;
}

const Item* Message::Find(std::uint32_t fieldId, std::uint32_t index) const
{
    auto it = fields.find(fieldId);
    if (it == fields.end() || index >= it->second.size())
        return nullptr;
    return &it->second[index];
}

} // namespace parcelbuf
