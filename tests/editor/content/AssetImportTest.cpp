// Import of one file: the dispatch by extension, the name rules, the sound
// copy and texture import, with their messages and destination names.
#include "content/AssetImport.h"
#include "content/ImportJob.h"

#include "FileSizeLimit.h"
#include "ImageFiles.h"
#include "ImportFolders.h"
#include "TestSupport.h"
#include "world/ProjectFiles.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using qel::ImportAsset;
using qel::ImportResult;
using qel::test::Fifo;
using qel::test::ImportFolders;
using qel::test::ReadFile;
using qel::test::Tree;
using qel::test::Wav;
using qel::test::WriteFile;

using ImageWriter = std::function<int(const char*, int, int, int, const void*)>;

// An RGB image of the given size written by the stb writer of its format.
void WriteImage(const fs::path& path, int width, int height, const ImageWriter& write)
{
    fs::create_directories(path.parent_path());
    // The buffer holds width × height × 3 bytes, every one 90, so each image is one flat grey; the
    // cast to size_t makes the product size_t, so a size that overflows int is still counted
    // right, and 512 × 256 gives 393216 bytes.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 90);
    // Every stb writer returns 0 on failure; the ASSERT returns only from this helper, so the
    // calling test goes on and fails later at its own checks.
    ASSERT_NE(write(path.c_str(), width, height, 3, rgb.data()), 0) << path;
}

// The last argument is the row stride: w * c bytes, so rows are packed with no padding, and a
// 2-pixel RGB row is 6 bytes.
const ImageWriter kPng = [](const char* f, int w, int h, int c, const void* d) {
    return stbi_write_png(f, w, h, c, d, w * c);
};
// 90 is the JPEG quality, so JPEG files are lossy; the tests compare an imported file with its
// source byte for byte, never with the pixels written here.
const ImageWriter kJpg = [](const char* f, int w, int h, int c, const void* d) {
    return stbi_write_jpg(f, w, h, c, d, 90);
};
// The TGA and BMP writers already take (file, w, h, comp, data), so they fit ImageWriter as they
// are.
const ImageWriter kTga = stbi_write_tga;
const ImageWriter kBmp = stbi_write_bmp;

// Rock.obj, Boom.wav and Grass.png in the source folder.
void WriteOneOfEachKind(const ImportFolders& f)
{
    // Three vertices and one face make the smallest OBJ with a triangle in it.
    f.Source("Rock.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    f.Source("Boom.wav", Wav());
    WriteImage(f.source / "Grass.png", 2, 2, kPng);
}

// The system's text follows the project's folder the copy went to.
void ExpectFailedCopyLeavesNothing(const ImportResult& r, const std::string& source, const ImportFolders& f)
{
    // A failed copy keeps the name it chose, so assetPath is checked as non-empty even though
    // nothing is left at that path.
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.assetPath.empty());
    // The expected prefix is "Could not copy Big.wav into <project>/Assets/Sounds: ", and the
    // system's reason follows it.
    const std::string prefix = "Could not copy " + qel::FileNameOf(source) + " into " +
                               (f.InProject(r.assetPath).parent_path()).string() + ": ";
    // Only the prefix is compared, because the system's reason can differ from machine to machine;
    // the next check only requires that some reason follows.
    EXPECT_EQ(r.message.substr(0, prefix.size()), prefix);
    EXPECT_GT(r.message.size(), prefix.size());
    EXPECT_FALSE(fs::exists(f.InProject(r.assetPath)));
}

// ---- Names ---------------------------------------------------------------------

TEST(SanitizeAssetName, KeepsLettersDigitsAndDashesOnly)
{
    // Each character that is not a letter, digit or dash comes out as "_", dots and spaces
    // included. "Ä" is two UTF-8 bytes and gives "__", and an empty name becomes "Asset".
    const std::pair<const char*, const char*> cases[] = {
        {"", "Asset"},
        {"a-b c.d", "a-b_c_d"},
        {"My Song!", "My_Song_"},
        {"My Photo (1)", "My_Photo__1_"},
        {"\xC3\x84", "__"},  // one "_" per UTF-8 byte
        {"Rock_01", "Rock_01"},
        {"\xFF\x80z", "__z"},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(qel::SanitizeAssetName(text), name) << text;
}

TEST(ImportExtensions, ImagesExactlyAndImportablesInAnyCase)
{
    // The image check takes a dotted extension and is case-sensitive: ".PNG" and "png" are
    // refused, and so are GIF and TIFF.
    for (const char* e : {".png", ".jpg", ".jpeg", ".tga", ".bmp"}) EXPECT_TRUE(qel::IsImageExtension(e)) << e;
    for (const char* e : {".PNG", ".gif", "png", "", ".tif"}) EXPECT_FALSE(qel::IsImageExtension(e)) << e;

    // The importable check takes a whole path, ignores case and looks only at the last extension,
    // so dots in a folder name do not count.
    for (const char* p : {"/a/Rock.FBX", "tree.obj", "Bush.gltf", "Stone.GLB", "Grass.JPEG", "x.Tga", "y.bmp",
                          "Jump.WAV", "song.mp3", "music.Flac", "dir.with.dots/pic.png"})
        EXPECT_TRUE(qel::IsImportableExtension(p)) << p;
    // A name made only of ".wav", a path ending in "/", ".tar.gz" and ".mp3.part" are all refused,
    // because none of them ends in a supported extension.
    for (const char* p : {"notes.txt", "README", ".wav", "/a/b.wav/", "archive.tar.gz", "song.mp3.part"})
        EXPECT_FALSE(qel::IsImportableExtension(p)) << p;
}

TEST(UniqueAssetPath, FirstFreeNameCountsAnyEntryAsTaken)
{
    ImportFolders f;
    // The result is relative to the project and uses "/" separators; with nothing on disk yet, the
    // plain name is free.
    EXPECT_EQ(qel::UniqueAssetPath(f.project, "Assets/Sounds", "Boom", ".wav"), "Assets/Sounds/Boom.wav");
    // A folder holds a name just as a file does. With Boom.wav taken by this folder and Boom_2.wav
    // taken by the file below, numbering starts at _2, skips it and gives _3.
    fs::create_directories(f.InProject("Assets/Sounds/Boom.wav"));  // a folder
    WriteFile(f.InProject("Assets/Sounds/Boom_2.wav"), "");
    EXPECT_EQ(qel::UniqueAssetPath(f.project, "Assets/Sounds", "Boom", ".wav"), "Assets/Sounds/Boom_3.wav");
}

// ---- Dispatch ------------------------------------------------------------------

TEST(ImportAsset, RefusesOtherExtensionsWithTheSupportedList)
{
    ImportFolders f;
    // Each of these is refused before any copy: neither kind flag is set, assetPath stays empty
    // and the message lists all the accepted formats.
    for (const char* name : {"notes.txt", "README", "song.mp3.part"}) {
        const ImportResult r = ImportAsset(f.Source(name), f.project);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.isModel || r.isSound);
        EXPECT_EQ(r.assetPath, "");
        EXPECT_EQ(r.message, std::string("Can't import ") + name +
                                 " - supported: FBX, OBJ, glTF, GLB, PNG, JPG, TGA, BMP, WAV, MP3, FLAC.");
    }
    // A refused import creates nothing in the project, not even the Assets folders.
    EXPECT_TRUE(Tree(f.project).empty());
}

TEST(ImportAsset, LowerCasesTheExtensionBeforeDispatch)
{
    ImportFolders f;
    // The content is not a model, but isModel is still set, which shows that "FBX" in capitals
    // reached the model import and failed there.
    const ImportResult model = ImportAsset(f.Source("Rock.FBX", "not a model"), f.project);
    EXPECT_TRUE(model.isModel);
    EXPECT_FALSE(model.ok);

    // The destination keeps ".jpeg" in lower case; it is not turned into ".jpg".
    WriteImage(f.source / "Grass.JPEG", 4, 2, kJpg);
    const ImportResult texture = ImportAsset((f.source / "Grass.JPEG").string(), f.project);
    EXPECT_TRUE(texture.ok) << texture.message;
    EXPECT_FALSE(texture.isModel || texture.isSound);
    EXPECT_EQ(texture.assetPath, "Assets/Textures/Grass.jpeg");
}

TEST(ImportAsset, UndecidableDestinationIsAFailedResult)
{
    struct Case
    {
        const char* folder;
        const char* file;
        const char* asset;  // the name whose existence cannot be told
        bool isModel, isSound;
    };
    // Models are written under a .qelmesh name, which is why that row's asset name differs from
    // its file name.
    const Case cases[] = {
        {"Sounds", "Boom.wav", "Boom.wav", false, true},
        {"Textures", "Grass.png", "Grass.png", false, false},
        {"Models", "Rock.obj", "Rock.qelmesh", true, false},
    };
    // Each case gets a fresh ImportFolders, so the other kinds' folders stay ordinary and only the
    // folder under test loops.
    for (const Case& c : cases) {
        // A link to itself: whether a name inside it exists cannot be told.
        ImportFolders f;
        fs::create_directories(f.InProject("Assets"));
        // The link's target is the relative name of the link itself, so Assets/<folder> resolves
        // to itself and any lookup inside it fails with a loop error.
        fs::create_directory_symlink(c.folder, f.InProject(std::string("Assets/") + c.folder));
        // All three sources are written in every case, but only c.file is imported.
        WriteOneOfEachKind(f);
        ImportResult r;
        // A filesystem error has to come back as a failed result: the import must not throw, and
        // the kind flags must still tell what was tried.
        EXPECT_NO_THROW(r = ImportAsset((f.source / c.file).string(), f.project));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.isModel, c.isModel);
        EXPECT_EQ(r.isSound, c.isSound);
        EXPECT_EQ(r.assetPath, "");
        // The message gives the source's file name, then the full destination path that could not
        // be checked, then the system's text.
        EXPECT_EQ(r.message, std::string("Could not import ") + c.file + ": " +
                                 (f.InProject(std::string("Assets/") + c.folder) / c.asset).string() +
                                 ": Too many levels of symbolic links");
    }
}

TEST(ImportAsset, ANameHeldByALinkToNowhereIsPassedOverAndTheLinkLeftAlone)
{
    struct Case
    {
        const char* file;
        const char* taken;
        const char* next;
    };
    // A link whose target is missing still holds its name, so the import moves on to the _2 name.
    const Case cases[] = {
        {"Boom.wav", "Assets/Sounds/Boom.wav", "Assets/Sounds/Boom_2.wav"},
        {"Grass.png", "Assets/Textures/Grass.png", "Assets/Textures/Grass_2.png"},
        {"Rock.obj", "Assets/Models/Rock.qelmesh", "Assets/Models/Rock_2.qelmesh"},
    };
    for (const Case& c : cases) {
        ImportFolders f;
        WriteOneOfEachKind(f);
        // Whatever the link names is not the import's to write.
        fs::create_directories(f.InProject(c.taken).parent_path());
        fs::create_directories(f.dir / "Elsewhere");
        // Elsewhere/target is never created, so the link dangles.
        fs::create_symlink(f.dir / "Elsewhere" / "target", f.InProject(c.taken));
        const ImportResult r = ImportAsset((f.source / c.file).string(), f.project);
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.assetPath, c.next);
        EXPECT_TRUE(fs::is_regular_file(f.InProject(c.next)));
        EXPECT_TRUE(fs::is_symlink(f.InProject(c.taken)));
        // Elsewhere is still empty afterwards, so the import never wrote through the dangling
        // link.
        EXPECT_EQ(Tree(f.dir / "Elsewhere"), std::vector<std::string>{});
    }
}

TEST(ImportAsset, ImportsRacingForOneNameEachKeepTheirOwnFile)
{
    // Six separate import processes aim at the same destination name in one project.
    constexpr int kRacers = 6;
    struct Case
    {
        const char* file;
        std::function<void(const fs::path&, int)> write;  // the racer's own content
    };
    const Case cases[] = {
        {"Boom.wav", [](const fs::path& path, int i) { WriteFile(path, Wav(8 + static_cast<std::uint32_t>(i))); }},
        {"Grass.png", [](const fs::path& path, int i) { WriteImage(path, 2 + i, 2, kPng); }},
    };
    for (const Case& c : cases) {
        ImportFolders f;
        qel::test::ImportProcesses editors;
        std::vector<std::string> contents;
        for (int i = 0; i < kRacers; ++i) {
            const fs::path source = f.source / std::to_string(i) / c.file;
            c.write(source, i);
            // Each source's bytes are kept so they can be compared with the file that racer
            // reports.
            contents.push_back(ReadFile(source));
            editors.Start(source.string(), f.project);
        }
        const std::vector<ImportResult> results = editors.Results();
        std::vector<std::string> paths;
        for (int i = 0; i < kRacers; ++i) {
            EXPECT_TRUE(results[i].ok) << results[i].message;
            // Every success message names the path that import actually used.
            EXPECT_NE(results[i].message.find(results[i].assetPath), std::string::npos) << results[i].message;
            // The file at each reported path must hold that racer's own bytes, which rules out one
            // racer overwriting another's file.
            EXPECT_EQ(ReadFile(f.InProject(results[i].assetPath)), contents[i]) << c.file << " " << i;
            paths.push_back(results[i].assetPath);
        }
        // After sorting, std::unique returns end only if no two racers reported the same path.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end()) << c.file;
    }
}

// ---- Sounds --------------------------------------------------------------------

TEST(ImportSound, CopiesUnderAFreeSanitisedName)
{
    ImportFolders f;
    // The reader goes by the bytes: WAV data passes under any sound name.
    const std::string source = f.Source("My Song!.MP3", Wav());
    for (const char* expected :
         {"Assets/Sounds/My_Song_.mp3", "Assets/Sounds/My_Song__2.mp3", "Assets/Sounds/My_Song__3.mp3"}) {
        // Importing the same source three times gives My_Song_.mp3, then My_Song__2.mp3 and
        // My_Song__3.mp3: the suffix goes after the sanitised stem, which already ends in "_".
        const ImportResult r = ImportAsset(source, f.project);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.isSound);
        EXPECT_FALSE(r.isModel);
        EXPECT_EQ(r.assetPath, expected);
        // The success message has two spaces on each side of the dash, and it gives the script
        // call with the asset path in quotes.
        EXPECT_EQ(r.message, std::string("Imported sound ") + expected +
                                 "  -  play it from a script: Qel.PlaySound(\"" + expected + "\")");
        // The sound is copied byte for byte and never converted.
        EXPECT_EQ(ReadFile(f.InProject(expected)), Wav());
    }
}

TEST(ImportSound, NamesFromNonAsciiStemsAndTakenFolders)
{
    ImportFolders f;
    // The stem "Ä" is two bytes, so the sound is named "__.wav".
    EXPECT_EQ(ImportAsset(f.Source("\xC3\x84.wav", Wav()), f.project).assetPath, "Assets/Sounds/__.wav");
    // A folder named Boom.wav holds the name, so the sound goes to Boom_2.wav.
    fs::create_directories(f.InProject("Assets/Sounds/Boom.wav"));
    EXPECT_EQ(ImportAsset(f.Source("Boom.wav", Wav()), f.project).assetPath, "Assets/Sounds/Boom_2.wav");
}

TEST(ImportSound, FilesTheSoundReaderCannotReadAreRefusedWithTheReason)
{
    ImportFolders f;
    // These are a bare RIFF tag, plain text and a PNG signature padded with zeros. Each has a
    // sound extension, and each is refused with the same reason because of its bytes.
    const std::pair<const char*, std::string> cases[] = {
        {"Fake.wav", "RIFF"},
        {"Notes.mp3", "just some text, no sound at all"},
        {"Picture.flac", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0')},
    };
    for (const auto& [name, bytes] : cases) {
        const ImportResult r = ImportAsset(f.Source(name, bytes), f.project);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_TRUE(r.isSound);
        EXPECT_EQ(r.assetPath, "");
        EXPECT_EQ(r.message, std::string(name) + " is not a sound Qel can read: not a WAV, FLAC or MP3 sound.");
    }
    // A folder, a named pipe and a missing file are all refused as "not a readable file", with no
    // attempt to read sound data.
    fs::create_directories(f.source / "Folder.mp3");
    ASSERT_EQ(::mkfifo((f.source / "Pipe.wav").c_str(), 0600), 0);
    for (const char* name : {"Gone.flac", "Folder.mp3", "Pipe.wav"})
        EXPECT_EQ(ImportAsset((f.source / name).string(), f.project).message,
                  std::string(name) + " is not a sound Qel can read: not a readable file.");
    // Nothing was written to the project by any of the refused sounds.
    EXPECT_TRUE(Tree(f.project).empty());
}

TEST(ImportSound, FailedCopyKeepsItsPathAndLeavesNoFile)
{
    ImportFolders f;
    // A disk that fills up half-way: the partial copy is removed.
    const std::string big = f.Source("Big.wav", Wav(32 * 1024));
    ImportResult full;
    {
        // The limit object lives only inside these braces, so the checks below run after it is
        // gone.
        qel::test::FileSizeLimit limit(1024);
        full = ImportAsset(big, f.project);
    }
    // Even a failed copy reports that it was a sound import.
    EXPECT_TRUE(full.isSound);
    ExpectFailedCopyLeavesNothing(full, big, f);
}

TEST(ImportSound, UnreadableDestinationFolderIsAFailedResult)
{
    // Root is not stopped by folder permissions, so this failure cannot happen for root and the
    // test is skipped.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads folders without permission";
    ImportFolders f;
    fs::create_directories(f.InProject("Assets/Sounds"));
    // With no permissions on Assets, the first destination candidate, Assets/Sounds/My_Song_.mp3,
    // cannot be checked.
    fs::permissions(f.InProject("Assets"), fs::perms::none);
    const ImportResult r = ImportAsset(f.Source("My Song!.MP3", Wav()), f.project);
    // The permissions are put back at once after the call, before any check runs.
    fs::permissions(f.InProject("Assets"), fs::perms::owner_all);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.isSound);
    EXPECT_EQ(r.assetPath, "");
    // The failure names the source as given ("My Song!.MP3") and the destination by its sanitised,
    // lower-cased full path, followed by the system's reason.
    EXPECT_EQ(r.message, "Could not import My Song!.MP3: " + f.InProject("Assets/Sounds/My_Song_.mp3").string() +
                             ": Permission denied");
}

// ---- Textures ------------------------------------------------------------------

TEST(ImportTexture, EveryAcceptedFormatIsCopiedWithItsSize)
{
    struct Case
    {
        const char* file;
        const ImageWriter* write;
        const char* assetPath;
    };
    const Case cases[] = {
        {"Grass.PNG", &kPng, "Assets/Textures/Grass.png"},
        {"Stone.jpg", &kJpg, "Assets/Textures/Stone.jpg"},
        {"Sand.jpeg", &kJpg, "Assets/Textures/Sand.jpeg"},
        {"Bark.tga", &kTga, "Assets/Textures/Bark.tga"},
        {"Moss.bmp", &kBmp, "Assets/Textures/Moss.bmp"},
        {"My Photo (1).JPG", &kJpg, "Assets/Textures/My_Photo__1_.jpg"},
    };
    // One set of folders is shared by all cases; every case has its own name, so none of them
    // takes a numbered name.
    ImportFolders f;
    for (const Case& c : cases) {
        WriteImage(f.source / c.file, 512, 256, *c.write);
        const std::string source = (f.source / c.file).string();
        const ImportResult r = ImportAsset(source, f.project);
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_FALSE(r.isModel || r.isSound);
        EXPECT_EQ(r.assetPath, c.assetPath);
        // The size comes from the image itself, width first: 512 × 256 for every format here.
        EXPECT_EQ(r.message, std::string("Imported texture ") + c.assetPath + " (512x256)");
        // Every format is copied unchanged, with no re-encoding.
        EXPECT_EQ(ReadFile(f.InProject(c.assetPath)), ReadFile(source)) << "copied byte for byte";
    }
    // Grass.png was taken by the first case, so a second import of the same source goes to
    // Grass_2.png.
    const ImportResult again = qel::ImportTexture((f.source / "Grass.PNG").string(), f.project);
    EXPECT_EQ(again.assetPath, "Assets/Textures/Grass_2.png");
}

TEST(ImportTexture, AFileAtItsOwnDefaultPlaceIsUsedInPlace)
{
    ImportFolders f;
    // A file already at Assets/Textures/<its sanitised name> is used where it is, and this holds
    // for a numbered name too.
    for (const char* own : {"Assets/Textures/Grass.png", "Assets/Textures/Grass_2.png"}) {
        WriteImage(f.InProject(own), 8, 8, kPng);
        const ImportResult r = qel::ImportTexture(f.InProject(own).string(), f.project);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.assetPath, own);
        EXPECT_EQ(r.message, std::string("Already in the project: ") + own);
    }
    // Neither call made a copy: the folder still holds only the two original files.
    EXPECT_EQ(Tree(f.InProject("Assets/Textures")), (std::vector<std::string>{"Grass.png", "Grass_2.png"}));

    // Elsewhere in the project, or under a name that sanitising changes: copied.
    WriteImage(f.InProject("Assets/Textures/Old Grass.png"), 8, 8, kPng);
    // "Old Grass.png" is in the textures folder, but sanitising changes its name, so it is copied
    // to Old_Grass.png.
    EXPECT_EQ(qel::ImportTexture(f.InProject("Assets/Textures/Old Grass.png").string(), f.project).assetPath,
              "Assets/Textures/Old_Grass.png");
    WriteImage(f.InProject("Levels/sky.png"), 8, 8, kPng);
    // A texture elsewhere in the project is copied into Assets/Textures under its own name.
    EXPECT_EQ(qel::ImportTexture(f.InProject("Levels/sky.png").string(), f.project).assetPath,
              "Assets/Textures/sky.png");
}

TEST(ImportTexture, TheHeaderDecidesWhatIsAnImage)
{
    ImportFolders f;
    // Plain text named .jpg is refused because of its header, and nothing is copied.
    const ImportResult text = ImportAsset(f.Source("photo.jpg", "just some text"), f.project);
    EXPECT_FALSE(text.ok);
    EXPECT_EQ(text.assetPath, "");
    EXPECT_EQ(text.message, "photo.jpg is not an image Qel can read (use PNG, JPG, TGA or BMP).");

    // A missing file gets the same message as an unreadable image.
    const ImportResult missing = ImportAsset((f.source / "none.png").string(), f.project);
    EXPECT_EQ(missing.message, "none.png is not an image Qel can read (use PNG, JPG, TGA or BMP).");

    // Never opened: reading a pipe would block the editor.
    Fifo pipe(f.source / "pipe.png");
    EXPECT_EQ(ImportAsset(pipe.String(), f.project).message,
              "pipe.png is not an image Qel can read (use PNG, JPG, TGA or BMP).");
    // Opens() counts how often the pipe was opened; zero means its type alone decided the refusal.
    EXPECT_EQ(pipe.Opens(), 0);
    EXPECT_TRUE(Tree(f.project).empty());

    // PNG bytes under a .bmp name are still imported: the file keeps its .bmp name, and the size
    // 3x5 is read from the PNG data.
    WriteImage(f.source / "logo.bmp", 3, 5, kPng);
    const ImportResult png = ImportAsset((f.source / "logo.bmp").string(), f.project);
    EXPECT_TRUE(png.ok);
    EXPECT_EQ(png.message, "Imported texture Assets/Textures/logo.bmp (3x5)");
}

TEST(ImportTexture, AFewBytesClaimingAHugeOrMissingImageAreRefusedWithTheirReason)
{
    ImportFolders f;
    // 46336 is above the 16384 drawing limit and still fits in 16 bits, so every format's header
    // can state it.
    constexpr int kOverLimit = 46336;  // under 16 bits, as every format's header holds
    // A side of exactly 16384 passes the size check, so only the byte count can refuse it.
    constexpr int kAtLimit = 16384;
    // A 3 × 3 header is small enough for the file's size, but its pixel data is missing.
    constexpr int kWithinBytes = 3;
    for (const qel::test::ImageFormatName& format : qel::test::AllImageFormats()) {
        // Named as an accepted image: the header decides what it is.
        const std::string huge = std::string("Huge") + (format.extension + 1) + ".png";
        const ImportResult refused = ImportAsset(
            f.Source(huge, qel::test::ImageHeaderClaiming(format.format, kOverLimit, kOverLimit)), f.project);
        EXPECT_FALSE(refused.ok) << huge;
        // Said from the header alone: no pixel was decoded for it.
        EXPECT_EQ(refused.message, huge + " is 46336x46336 pixels, larger than the 16384x16384 Qel can draw.");

        // More pixels than its few bytes can hold: refused from the header too.
        const std::string lying = std::string("Lying") + (format.extension + 1) + ".png";
        const std::string header = qel::test::ImageHeaderClaiming(format.format, kAtLimit, kAtLimit);
        const ImportResult refusedToo = ImportAsset(f.Source(lying, header), f.project);
        EXPECT_FALSE(refusedToo.ok) << lying;
        // The damage message gives the claimed size and the file's real byte count, header.size(),
        // both worked out without decoding.
        EXPECT_EQ(refusedToo.message, lying + " is a damaged image: 16384 x 16384 pixels cannot come from " +
                                          std::to_string(header.size()) + " bytes.");

        const std::string empty = std::string("Empty") + (format.extension + 1) + ".png";
        const ImportResult damaged =
            ImportAsset(f.Source(empty, qel::test::ImageHeaderClaiming(format.format, kWithinBytes, kWithinBytes)),
                        f.project);
        EXPECT_FALSE(damaged.ok) << empty;
        EXPECT_EQ(damaged.message, empty + " is a damaged image: its pixels cannot be read.");
    }
    // None of the refused headers left anything in the project.
    EXPECT_TRUE(Tree(f.project).empty());
}

TEST(ImportTexture, TheFewBytesThatOnceHungTheImportAreAnsweredThroughTheImportJob)
{
    ImportFolders f;
    // The loop polls Done every 5 ms, for at most two minutes.
    constexpr auto kDeadline = std::chrono::minutes(2);  // each answers at once; a busy machine is slow
    for (const qel::test::HostileImage& hostile : qel::test::HostileImages()) {
        qel::ImportJob job(f.Source(hostile.name, hostile.bytes), f.project);
        const auto start = std::chrono::steady_clock::now();
        while (!job.Done() && std::chrono::steady_clock::now() - start < kDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // On timeout, the test stops and names the job's current phase through ImportPhaseText.
        ASSERT_TRUE(job.Done()) << hostile.name << " still " << qel::ImportPhaseText(job.Phase());
        EXPECT_FALSE(job.Result().ok) << hostile.name;
        // Each expected message is the file name, one space, then the reason that HostileImages
        // gives for that image.
        EXPECT_EQ(job.Result().message, hostile.name + " " + hostile.reason);
    }
    EXPECT_TRUE(Tree(f.project).empty());
}

TEST(ImportTexture, ImagesOfOneColourAtTheirFormatsStrongestCompressionImport)
{
    ImportFolders f;
    constexpr int kSide = 2048;  // checked in the editor's process
    for (const qel::test::ImageFormatName& format : qel::test::AllImageFormats()) {
        // An empty result means there is no flat image for this format, and the format is skipped.
        const std::string flat = qel::test::FlatImage(format.format, kSide, kSide);
        if (flat.empty()) continue;
        const std::string name = std::string("Flat") + (format.extension + 1) + ".png";
        const ImportResult imported = ImportAsset(f.Source(name, flat), f.project);
        EXPECT_TRUE(imported.ok) << imported.message;
        // The name minus ".png" plus ".png" is the name itself, so each texture keeps the name it
        // was given, and its size is 2048x2048.
        EXPECT_EQ(imported.message, "Imported texture Assets/Textures/" + name.substr(0, name.size() - 4) +
                                        ".png (2048x2048)");
    }
}

TEST(ImportTexture, FailedCopyLeavesNoFile)
{
    ImportFolders f;
    // A 64 × 64 RGB BMP has rows of 192 bytes, which need no padding, so its pixels alone take
    // 12288 bytes, well over the 1024-byte limit.
    WriteImage(f.source / "Noise.bmp", 64, 64, kBmp);
    const std::string source = (f.source / "Noise.bmp").string();
    ImportResult r;
    {
        qel::test::FileSizeLimit limit(1024);
        r = ImportAsset(source, f.project);
    }
    // Unlike the refused images, a copy that fails still reports the destination it chose.
    EXPECT_EQ(r.assetPath, "Assets/Textures/Noise.bmp");
    ExpectFailedCopyLeavesNothing(r, source, f);
}

} // namespace
