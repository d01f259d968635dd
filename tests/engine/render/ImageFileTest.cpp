// Image files as the engine reads them: sizes refused from the header
// alone, against the engine's limit and against what the file's bytes can
// hold, whole images of every format decoded (one colour at its format's
// strongest compression too), and files whose data ends before their
// pixels do refused rather than filled in, in bounded time.
#include "ImageFiles.h"
#include "TestSupport.h"
#include "render/ImageFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace {

using qel::test::AllImageFormats;
using qel::test::ImageFormatName;

constexpr int kOverLimit = 20000;

TEST(ImageFile, AHeaderClaimingMoreThanTheEngineDrawsIsRefusedBeforeAnyDecode)
{
    qel::test::TempDir dir;
    for (const ImageFormatName& f : AllImageFormats()) {
        const std::string path = (dir / (std::string("Huge") + f.extension)).string();
        qel::test::WriteFile(path, qel::test::ImageHeaderClaiming(f.format, kOverLimit, kOverLimit + 1));
        const qel::ImageHeader header = qel::ReadImageHeader(path);
        EXPECT_TRUE(header.recognised) << f.extension;
        EXPECT_EQ(header.width, kOverLimit) << f.extension;
        EXPECT_EQ(header.height, kOverLimit + 1) << f.extension;
        const std::string reason = "is 20000x20001 pixels, larger than the 16384x16384 Qel can draw.";
        EXPECT_EQ(qel::ImageHeaderProblem(header), reason) << f.extension;
        // The decoder never sees it: a decode would answer with damage.
        const qel::DecodedImage image = qel::DecodeImage(path, 4, false);
        EXPECT_EQ(image.pixels, nullptr) << f.extension;
        EXPECT_EQ(image.problem, reason) << f.extension;
    }
}

TEST(ImageFile, WholeImagesOfEveryFormatDecodeAndCutOnesAreDamaged)
{
    qel::test::TempDir dir;
    for (const ImageFormatName& f : AllImageFormats()) {
        // A size that fits stb_image's first read, where its format probes
        // look past a short file's end, and one that does not.
        for (const int side : {2, 64}) {
            const std::string whole = qel::test::WholeImage(f.format, side, side);
            const std::string path = (dir / (std::to_string(side) + f.extension)).string();
            qel::test::WriteFile(path, whole);
            const qel::DecodedImage image = qel::DecodeImage(path, 4, false);
            EXPECT_NE(image.pixels, nullptr) << f.extension << " " << side << ": " << image.problem;

            const std::string cut = (dir / (std::to_string(side) + "cut" + f.extension)).string();
            qel::test::WriteFile(cut, whole.substr(0, whole.size() - std::max<std::size_t>(whole.size() / 8, 1)));
            const qel::DecodedImage damaged = qel::DecodeImage(cut, 4, false);
            EXPECT_EQ(damaged.pixels, nullptr) << f.extension << " " << side;
            if (qel::ReadImageHeader(cut).recognised) {
                EXPECT_EQ(damaged.problem, "is a damaged image: its pixels cannot be read.") << f.extension;
            }
        }
    }
}

TEST(ImageFile, AHeaderWithNoPixelsBehindItIsDamagedNotFilledIn)
{
    qel::test::TempDir dir;
    constexpr int kClaimed = 3;  // pixels the header's own bytes could give
    for (const ImageFormatName& f : AllImageFormats()) {
        const std::string path = (dir / (std::string("Empty") + f.extension)).string();
        qel::test::WriteFile(path, qel::test::ImageHeaderClaiming(f.format, kClaimed, kClaimed));
        const qel::DecodedImage image = qel::DecodeImage(path, 4, false);
        EXPECT_EQ(image.pixels, nullptr) << f.extension;
        EXPECT_EQ(image.problem, "is a damaged image: its pixels cannot be read.") << f.extension;
    }
}

TEST(ImageFile, TheFewBytesThatOnceHungOrSwampedTheDecoderAreAnsweredWithTheirReason)
{
    qel::test::TempDir dir;
    for (const qel::test::HostileImage& hostile : qel::test::HostileImages()) {
        const std::string path = (dir / hostile.name).string();
        qel::test::WriteFile(path, hostile.bytes);
        const qel::DecodedImage image = qel::DecodeImage(path, 4, true);
        EXPECT_EQ(image.pixels, nullptr) << hostile.name;
        EXPECT_EQ(image.problem, hostile.reason) << hostile.name;
    }
}

TEST(ImageFile, ImagesOfOneColourAtTheirFormatsStrongestCompressionAreNeverRefused)
{
    qel::test::TempDir dir;
    constexpr int kLargest = qel::kMaxImageSize;
    constexpr int kDecoded = 1000;  // not a multiple of a block, a run or a byte
    for (const ImageFormatName& f : AllImageFormats()) {
        if (qel::test::FlatImage(f.format, 1, 1).empty()) continue;
        const std::string largest = (dir / (std::string("Largest") + f.extension)).string();
        qel::test::WriteFile(largest, qel::test::FlatImage(f.format, kLargest, kLargest));
        const qel::ImageHeader header = qel::ReadImageHeader(largest);
        EXPECT_EQ(header.width, kLargest) << f.extension;
        EXPECT_EQ(qel::ImageHeaderProblem(header), "") << f.extension;

        const std::string decoded = (dir / (std::string("Decoded") + f.extension)).string();
        qel::test::WriteFile(decoded, qel::test::FlatImage(f.format, kDecoded, kDecoded + 1));
        const qel::DecodedImage image = qel::DecodeImage(decoded, 4, false);
        ASSERT_NE(image.pixels, nullptr) << f.extension << ": " << image.problem;
        EXPECT_EQ(image.height, kDecoded + 1) << f.extension;
        const unsigned char* p = image.pixels.get();
        EXPECT_TRUE(std::all_of(p, p + std::size_t{kDecoded} * (kDecoded + 1) * 4,
                                [&](unsigned char c) { return c == p[0] || c == 255; }))
            << f.extension;
    }
}

TEST(ImageFile, AStoppedDecodeEndsAsACutOne)
{
    qel::test::TempDir dir;
    const std::string path = (dir / "Stopped.png").string();
    qel::test::WriteFile(path, qel::test::WholeImage(qel::test::ImageFormat::Png, 64, 64));
    const std::atomic<bool> stop{true};
    const qel::DecodedImage image = qel::DecodeImage(path, 4, false, qel::kMaxImageSize, &stop);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.problem, "is a damaged image: its pixels cannot be read.");
}

} // namespace

namespace {

TEST(ImageFile, TheTestsBlackPngDecodesAsBlack)
{
    qel::test::TempDir dir;
    const std::string path = (dir / "black.png").string();
    constexpr int kSide = 300;  // several matches per row and a tail of literals
    qel::test::WriteFile(path, qel::test::BlackPng(kSide));
    const qel::DecodedImage image = qel::DecodeImage(path, 3, false);
    ASSERT_NE(image.pixels, nullptr) << image.problem;
    EXPECT_EQ(image.width, kSide);
    const unsigned char* p = image.pixels.get();
    EXPECT_TRUE(std::all_of(p, p + kSide * kSide * 3, [](unsigned char c) { return c == 0; }));
}

} // namespace
