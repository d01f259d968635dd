// The image formats Qel takes as textures: one row each, from which import,
// the texture lists and pickers, the import dialog's filters and the
// messages that name the formats are all built. Extensions match in any
// letter case. Every row is read by the one image decoder
// (render/ImageFile), which tells the formats apart by their bytes.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// ---- Types -------------------------------------------------------------------

struct ImageFileFormat
{
    const char* extension;  // lower case, with the dot
    const char* label;      // as messages name it; extensions of one format share it
};

// In the order dialogs and messages list them.
inline constexpr ImageFileFormat kImageFileFormats[] = {
    {".png", "PNG"}, {".jpg", "JPG"}, {".jpeg", "JPG"}, {".tga", "TGA"}, {".bmp", "BMP"},
};

// ---- Queries -----------------------------------------------------------------

// The extension (with its dot) is a row's, in any letter case.
bool IsImageFileExtension(std::string_view extension);

// The labels once each, in order, joined by separator and the last two by
// lastSeparator: "PNG, JPG, TGA or BMP".
std::string ImageFormatLabels(std::string_view separator, std::string_view lastSeparator);

// Every row's extension as a pattern, joined by ";": "*.png;*.jpg;...".
std::string ImageFilePatterns();

} // namespace qel
