// FormBox: the box of a form element that litehtml lays out like any other (a button, a fieldset, a label's
// control that is not drawn by the host): it carries the element's form states (:disabled, :enabled,
// :checked ...) for selectors, and centres a button's content vertically as browsers do.
#pragma once

#include <litehtml/litehtml.h>

#include "os/browser/ElementBox.h"

namespace os::browser {

// Made by MakeElementBox; used on the page's UI thread like every box.
class FormBox : public ElementBox<litehtml::html_tag> {
public:
    explicit FormBox(const std::shared_ptr<litehtml::document>& document) : ElementBox(document) {}

    // Each time the element is styled, the pseudo-classes of its form state are set from its node first.
    void ResetStyle() override;
    int render(int x, int y, int max_width, bool second_pass = false) override;

    // Whether the element has a pseudo-class now (hover, focus, checked ...).
    bool HasPseudoClass(const char* name) const;

private:
    void SyncFormStates();
};

} // namespace os::browser
