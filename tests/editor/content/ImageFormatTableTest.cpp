// The image format table against the lists built from it here: import's
// dispatch, its refusal and the image reader's message. The texture lists
// and the import dialog's filters are held to it by the editor's content
// and edge tests.
#include "content/AssetImport.h"
#include "core/ImageFormats.h"
#include "render/ImageFile.h"

#include "ImageFiles.h"
#include "ImportFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

using qel::kImageFileFormats;

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return std::toupper(c); });
    return text;
}

// The extension in lower, upper and mixed case.
std::vector<std::string> Spellings(const std::string& lower)
{
    return {lower, Upper(lower), lower.substr(0, 2) + Upper(lower.substr(2))};
}

// The label of the row whose extension this is, empty when none is.
std::string LabelOf(const std::string& extension)
{
    for (const qel::ImageFileFormat& format : kImageFileFormats)
        if (extension == format.extension) return format.label;
    return {};
}

TEST(ImageFormatTable, EveryRowIsAnImageInAnyLetterCaseAndNothingElseIs)
{
    for (const qel::ImageFileFormat& format : kImageFileFormats) {
        for (const std::string& extension : Spellings(format.extension)) {
            SCOPED_TRACE(extension);
            EXPECT_TRUE(qel::IsImageFileExtension(extension));
            EXPECT_TRUE(qel::IsImportableExtension("Folder/X" + extension));
            // The exact test callers make after lower-casing.
            EXPECT_EQ(qel::IsImageExtension(extension), extension == format.extension);
        }
    }
    for (const char* other : {".gif", ".psd", ".hdr", ".txt", "", ".", "png", ".pngx", ".pn", "*.png"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(qel::IsImageFileExtension(other));
        EXPECT_FALSE(qel::IsImageExtension(other));
    }
}

TEST(ImageFormatTable, MessagesAndPatternsNameEveryFormat)
{
    EXPECT_EQ(qel::ImageFormatLabels(", ", " or "), "PNG, JPG, TGA or BMP");
    EXPECT_EQ(qel::ImageFilePatterns(), "*.png;*.jpg;*.jpeg;*.tga;*.bmp");
    EXPECT_EQ(qel::ImageHeaderProblem(qel::ImageHeader{}), "is not an image Qel can read (use PNG, JPG, TGA or BMP).");
    const qel::test::ImportFolders folders;
    EXPECT_EQ(qel::ImportAsset(folders.Source("notes.txt", "text"), folders.project).message,
              "Can't import notes.txt - supported: FBX, OBJ, glTF, GLB, PNG, JPG, TGA, BMP, WAV, MP3, FLAC.");
}

// A real image of each row's format, its extension in upper case, lands
// under the lower-case one.
TEST(ImageFormatTable, AnImageOfEveryRowImportsUnderItsLowerCaseExtension)
{
    const qel::test::ImportFolders folders;
    for (const qel::ImageFileFormat& format : kImageFileFormats) {
        SCOPED_TRACE(format.extension);
        const auto writer = std::find_if(qel::test::AllImageFormats().begin(), qel::test::AllImageFormats().end(),
                                         [&](const qel::test::ImageFormatName& f) {
                                             return LabelOf(f.extension) == format.label;
                                         });
        ASSERT_NE(writer, qel::test::AllImageFormats().end());
        const std::string stem = std::string("X") + (format.extension + 1);
        const std::string name = stem + Upper(format.extension);
        const std::string source = folders.Source(name, qel::test::WholeImage(writer->format, 4, 2));
        const qel::ImportResult result = qel::ImportAsset(source, folders.project);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.assetPath, "Assets/Textures/" + stem + format.extension);
    }
}

} // namespace
