// The image format table's queries.
#include "core/ImageFormats.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace qel {

bool IsImageFileExtension(std::string_view extension)
{
    // Compares lengths first, then each byte of the given extension lowered against the table's
    // lower-case entry, so ".JPEG" matches ".jpeg".
    const auto sameLetters = [&](std::string_view known) {
        return extension.size() == known.size() &&
               std::equal(known.begin(), known.end(), extension.begin(), [](char k, char e) {
                   // The cast is needed because std::tolower accepts only values representable as
                   // unsigned char (or EOF).
                   return k == std::tolower(static_cast<unsigned char>(e));
               });
    };
    return std::any_of(std::begin(kImageFileFormats), std::end(kImageFileFormats),
                       [&](const ImageFileFormat& format) { return sameLetters(format.extension); });
}

std::string ImageFormatLabels(std::string_view separator, std::string_view lastSeparator)
{
    std::vector<std::string_view> labels;
    // A linear search keeps the first-seen order: ".jpg" and ".jpeg" share "JPG", so four labels
    // remain: PNG, JPG, TGA, BMP.
    for (const ImageFileFormat& format : kImageFileFormats)
        if (std::find(labels.begin(), labels.end(), format.label) == labels.end()) labels.push_back(format.label);
    std::string text;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // With four labels, i = 1 and 2 get separator and i = 3 gets lastSeparator; a single label
        // gets neither.
        if (i > 0) text += i + 1 == labels.size() ? lastSeparator : separator;
        text += labels[i];
    }
    return text;
}

std::string ImageFilePatterns()
{
    std::string patterns;
    for (const ImageFileFormat& format : kImageFileFormats) {
        // Only the first pattern has no ';' before it.
        if (!patterns.empty()) patterns += ';';
        patterns += std::string("*") + format.extension;
    }
    return patterns;
}

} // namespace qel
