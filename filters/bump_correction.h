// でこぼこ補正 (bump correction): straightens outlines between colour areas
// of the reduced picture. A one-pixel notch or a short run that sticks out of
// an area by one pixel takes the neighbouring colour when the outline next to
// it is straight for long enough. Unlike noise removal the pass works in
// place: every decision sees the changes made before it. Colour locks are not
// looked at.
#pragma once

#include "engine/color_reducer.h"
#include "filters/filter_image.h"

namespace pava {

// One pass over the selection (whole picture when empty) in memory order,
// bottom row first. Patterns, walks and tests are bounded by the picture,
// not by the selection, so a run that starts inside the selection is
// straightened as a whole. Returns the number of pixels changed; useCount is
// not touched (the caller recounts). Needs no memory of its own.
int CorrectBumps(const IndexImage& img, const SelRect& sel);

}  // namespace pava
