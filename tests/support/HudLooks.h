// A script's labels and bars checked in a picture of the HUD, shared by the
// exported game's and the page's tests: the same script must draw the same
// there.
#pragma once

#include "TestSupport.h"

#include <string>

namespace qel::test {

// A Game Mode or object script: prints "HUD <w> x <h>" each frame, and
// draws three red labels (left, centred, right aligned) and three magenta
// bars filled to a quarter, beyond full and below empty.
extern const char* const kHudLooksScript;

// The last line of the output that holds `start`, from there on; "" without one.
std::string LastLineFrom(const std::string& out, const std::string& start);

// kHudLooksScript's labels and bars where it put them, at a HUD scale.
void ExpectHudLooks(const Image& img, double scale);

// The guide's air gauge at full on an 800 x 600 HUD: the bar and its title.
void ExpectFullAirGauge(const Image& img);

}  // namespace qel::test
