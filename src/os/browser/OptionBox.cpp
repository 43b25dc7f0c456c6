/*
 * Constructs the option box, keeping the tag name litehtml asks for.
 */
#include "os/browser/OptionBox.h"

namespace os::browser {

OptionBox::OptionBox(const std::string& tag, const std::shared_ptr<litehtml::document>& document)
    : litehtml::element(document), m_tag(tag)
{
}

} // namespace os::browser
