// AlphaBlur: a Gaussian blur of an alpha-only cairo image surface, made of three box blurs each way.
#pragma once

#include <cairo.h>

namespace os::browser {

// Blurs the CAIRO_FORMAT_A8 surface in place with the standard deviation `sigma` (in its pixels). Beyond its
// edges the surface is taken to go on as its edge pixels do. Takes time in proportion to the surface's
// size, whatever `sigma` is.
void BlurAlpha(cairo_surface_t* surface, double sigma);

} // namespace os::browser
