// Declarations made ready for litehtml: the background shorthand spelled out in longhands that keep every
// layer, and url()s holding ';' quoted.
#include <gtest/gtest.h>

#include "os/browser/CssDeclarations.h"

using os::browser::PrepareDeclarations;

namespace {

TEST(CssDeclarationsTest, BackgroundShorthandsGainTheirLonghands)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"color: red; background: linear-gradient(red, blue)",
         "color: red; background: linear-gradient(red, blue); background-image: linear-gradient(red, blue); "
         "background-position: 0% 0%; background-size: auto; background-repeat: repeat; background-color: transparent"},
        // The colour stands in a final layer of its own, whose image is none.
        {"background: url(a.png) center / cover no-repeat, #fff !important",
         "background: url(a.png) center / cover no-repeat, #fff !important; background-image: url(a.png), none "
         "!important; background-position: center, 0% 0% !important; background-size: cover, auto !important; "
         "background-repeat: no-repeat, repeat !important; background-color: #fff !important"},
        {"background: url(a.png) right 10px top/20px 30px repeat-x fixed padding-box,linear-gradient(red,blue) red",
         "background: url(a.png) right 10px top/20px 30px repeat-x fixed padding-box,linear-gradient(red,blue) red; "
         "background-image: url(a.png), linear-gradient(red,blue); background-position: right 10px top, 0% 0%; "
         "background-size: 20px 30px, auto; background-repeat: repeat-x, repeat; background-color: red"},
        // What cannot be read is left to litehtml.
        {"background: red blue", "background: red blue"},
        {"background: / cover", "background: / cover"},
        // A url() holding ';' is quoted, in any declaration.
        {"background-image: url(data:image/png;base64,AA==)", "background-image: url(\"data:image/png;base64,AA==\")"},
        {"list-style-image: url('a;b.png'); x: url(plain.png)", "list-style-image: url('a;b.png'); x: url(plain.png)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrepareDeclarations(c.in), c.out) << c.in;
}

} // namespace
