/*
 * Narrows a cairo context's clip by intersecting it with each stacked rounded box.
 */
#include "os/browser/ClipStack.h"

namespace os::browser {

void ClipStack::Apply(cairo_t* cr) const
{
    for (const RoundedBox& clip : m_clips) {
        cairo_new_path(cr);
        clip.AppendPath(cr);
        cairo_clip(cr);
    }
}

} // namespace os::browser
