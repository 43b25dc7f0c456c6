// NodeHold: the host's hold on a node of the element tree: while held, the node (and the removed subtree it
// is in) is not freed, even when script takes it out of the tree and drops every reference to it.
#pragma once

#include "os/browser/DomNode.h"

namespace os::browser {

// Used on the page's UI thread. Holds at most one node; assigning another releases the first.
class NodeHold {
public:
    NodeHold() = default;
    explicit NodeHold(DomNode* node) : m_node(node)
    {
        if (m_node)
            m_node->Hold();
    }
    ~NodeHold()
    {
        if (m_node)
            m_node->Release();
    }
    NodeHold(const NodeHold&) = delete;
    NodeHold& operator=(const NodeHold&) = delete;
    NodeHold& operator=(DomNode* node)
    {
        if (node)
            node->Hold();
        if (m_node)
            m_node->Release();
        m_node = node;
        return *this;
    }

    DomNode* Get() const { return m_node; }
    DomNode* operator->() const { return m_node; }
    explicit operator bool() const { return m_node != nullptr; }

private:
    DomNode* m_node = nullptr;
};

} // namespace os::browser
