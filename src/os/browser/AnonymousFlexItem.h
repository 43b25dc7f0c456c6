// AnonymousFlexItem: the block that lays out a run of text a flex container holds directly, as one flex item.
#pragma once

#include <litehtml/litehtml.h>

#include <memory>
#include <vector>

namespace os::browser {

// Owned by its flex container's layout on the page's UI thread. Its words stay children of the container (the
// page's tree and its drawing know them there); the box only places them in lines of its own width, and the
// container moves them to where it put the box.
class AnonymousFlexItem final : public litehtml::html_tag {
public:
    AnonymousFlexItem(const std::shared_ptr<litehtml::document>& document, const litehtml::element::ptr& container);

    // Takes the run's words, and the first time after Restyle the style the container passes down (fonts, text
    // alignment, white space) in the container's current document.
    void Assign(const std::vector<litehtml::element::ptr>& words);
    // The container's style may have changed: the next Assign takes it again.
    void Restyle() { m_styled = false; }
    // Moves the words from the box's own coordinates into the container's, where the box now is.
    void PlaceWords();
    const std::vector<litehtml::element::ptr>& Words() const { return m_children; }

private:
    bool m_styled = false;
};

} // namespace os::browser
