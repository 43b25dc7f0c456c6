// JsonDocument: one JSON value of jsonbridge with the places inside it that handles refer to.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace jsonbridge {

// A handle into a document names a node: 0 is the root, any other node is one step (a member key or an
// element index) below another node. A node is found again from the root on every use, so a handle never
// points at memory that a later write freed: when the step no longer leads anywhere (its parent became a
// string, say), a read through it fails, and a write creates the member or element again, as the access that
// made the handle did. Nodes are kept for the document's life and shared by handles that take the same step.
//
// The lock guards the value and the node table; callers hold it across every use (see Lock()).
class JsonDocument {
public:
    using NodeId = std::uint64_t;
    static constexpr NodeId kRoot = 0;

    enum class Access { Read, Write };

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_lock); }

    // The value a node stands for, or null when it cannot be reached (Read) or created (Write). A write turns a
    // null parent into the object or array the step needs, and may add an element at the end of an array.
    Json::Value* Resolve(NodeId node, Access access);
    // The node one step below `parent` (made when new); the step must already lead to a value.
    NodeId MemberNode(NodeId parent, const std::string& key);
    NodeId ElementNode(NodeId parent, Json::ArrayIndex index);
    bool Knows(NodeId node) const { return node <= m_nodes.size(); }

private:
    struct Step {
        NodeId parent = kRoot;
        bool isIndex = false;
        std::string key;
        Json::ArrayIndex index = 0;
    };
    using StepKey = std::tuple<NodeId, bool, std::string, Json::ArrayIndex>;

    NodeId Intern(Step step);

    std::mutex m_lock;
    Json::Value m_root;
    std::vector<Step> m_nodes; // node n is m_nodes[n - 1]
    std::map<StepKey, NodeId> m_byStep;
};

} // namespace jsonbridge
