// DomObserver: what a page's element tree tells the one who keeps its layout: each node made, put into the
// tree, taken out, changed or freed, at the moment it happens.
#pragma once

#include <string>

namespace os::browser {

class DomNode;

// Called on the page's UI thread from inside the tree's own changes; an observer must not change the tree.
class DomObserver {
public:
    virtual void Created(DomNode& node) = 0;
    // `child` has just been put into `parent`, before its next sibling (at the end when it has none).
    virtual void Inserted(DomNode& parent, DomNode& child) = 0;
    // `child` has just been taken out of `parent`.
    virtual void Removed(DomNode& parent, DomNode& child) = 0;
    virtual void AttributeChanged(DomNode& element, const std::string& name) = 0;
    // The data of a text or comment node changed.
    virtual void DataChanged(DomNode& node) = 0;
    // The node is about to be freed (it is out of the tree, and so are the rest of its subtree).
    virtual void Freed(DomNode& node) = 0;

protected:
    ~DomObserver() = default;
};

} // namespace os::browser
