#include "JsonDocument.h"

namespace jsonbridge {

Json::Value* JsonDocument::Resolve(NodeId node, Access access)
{
    if (node == kRoot)
        return &m_root;
    if (!Knows(node))
        return nullptr;
    const Step& step = m_nodes[node - 1];
    Json::Value* parent = Resolve(step.parent, access);
    if (!parent)
        return nullptr;
    if (step.isIndex) {
        if (access == Access::Read)
            return parent->isArray() && step.index < parent->size() ? &(*parent)[step.index] : nullptr;
        // An element may be added at the end, never further out: a far index would stand for a run of null
        // elements that the writer spells out one by one.
        if ((!parent->isArray() && !parent->isNull()) || step.index > parent->size())
            return nullptr;
        return &(*parent)[step.index];
    }
    if (access == Access::Read) {
        // A read never adds a member: operator[] is only used once find() has seen it.
        if (!parent->isObject() || !parent->find(step.key.data(), step.key.data() + step.key.size()))
            return nullptr;
        return &(*parent)[step.key];
    }
    if (!parent->isObject() && !parent->isNull())
        return nullptr;
    return &(*parent)[step.key];
}

JsonDocument::NodeId JsonDocument::Intern(Step step)
{
    StepKey key{step.parent, step.isIndex, step.key, step.index};
    auto it = m_byStep.find(key);
    if (it != m_byStep.end())
        return it->second;
    m_nodes.push_back(std::move(step));
    NodeId id = m_nodes.size();
    m_byStep.emplace(std::move(key), id);
    return id;
}

JsonDocument::NodeId JsonDocument::MemberNode(NodeId parent, const std::string& key)
{
    Step step;
    step.parent = parent;
    step.key = key;
    return Intern(std::move(step));
}

JsonDocument::NodeId JsonDocument::ElementNode(NodeId parent, Json::ArrayIndex index)
{
    Step step;
    step.parent = parent;
    step.isIndex = true;
    step.index = index;
    return Intern(std::move(step));
}

} // namespace jsonbridge
