// OptionBox: the box of an option or optgroup element. A select draws its options itself, from the element
// tree, so their boxes take no part in styling, layout or painting; the box is the smallest litehtml element
// that stands for the node (a select may hold a hundred thousand options).
#pragma once

#include <litehtml/litehtml.h>

#include <string>
#include <vector>

#include "os/browser/ElementBox.h"

namespace os::browser {

// Made by MakeElementBox; used on the page's UI thread. litehtml sees an element that is never displayed.
class OptionBox final : public litehtml::element, public PageBox {
public:
    OptionBox(const std::string& tag, const std::shared_ptr<litehtml::document>& document);

    const litehtml::tchar_t* get_tagName() const override { return m_tag.c_str(); }
    void set_tagName(const litehtml::tchar_t* tag) override { m_tag = tag ? tag : ""; }

    void ResetStyle() override {}
    void RemoveAttribute(const std::string&) override {}
    void InsertChildren(const litehtml::element*, const std::vector<litehtml::element::ptr>&) override {}
    void RemoveChildren(const std::vector<litehtml::element::ptr>&) override {}
    void MoveToDocument(const std::shared_ptr<litehtml::document>& document) override { m_doc = document; }

private:
    std::string m_tag;
};

} // namespace os::browser
