// ClipStack: the clips the page's painting is inside at a moment (boxes that hide their overflow, with
// their rounded corners), applied to each drawing operation.
#pragma once

#include <cairo.h>

#include <vector>

#include "os/browser/RoundedBox.h"

namespace os::browser {

// One per page container, on the page's UI thread; pushes and pops pair up within one paint.
class ClipStack {
public:
    void Push(const RoundedBox& box) { m_clips.push_back(box); }
    void Pop()
    {
        if (!m_clips.empty())
            m_clips.pop_back();
    }
    bool Empty() const { return m_clips.empty(); }
    // Narrows the context's clip to every clip on the stack; the caller saves and restores the context.
    void Apply(cairo_t* cr) const;

private:
    std::vector<RoundedBox> m_clips;
};

} // namespace os::browser
