// The process that reads a model: its memory bound, its end with the
// editor, the move of its files into the project when their names were
// taken meanwhile, and the staging folders of imports that no longer run.
#include "content/ImportStaging.h"
#include "content/ModelImport.h"

#include "BinaryFbx.h"
#include "ImportFolders.h"
#include "TestSupport.h"
#include "world/MeshFile.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using qel::ImportModel;
using qel::ImportResult;
using qel::test::ChildrenOf;
using qel::test::ImportFolders;
using qel::test::ReadFile;
using qel::test::Tree;
using qel::test::WriteFile;
using namespace std::chrono_literals;

constexpr const char* kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// ---- Memory --------------------------------------------------------------------

TEST(ImportChild, AnArrayThatClaimsGigabytesEndsOutOfMemoryAndLeavesNothing)
{
    struct Case
    {
        std::uint32_t claimedDoubles;
        const char* message;
    };
    const Case cases[] = {
        {9, "Imported model Assets/Models/Triangle.qelmesh: 1 triangles, 1.00 x 1.00 x 0.00 m"},
        // 4 GiB of doubles, from a file of a few hundred bytes.
        {0x1FFFFFFE, "Could not import Triangle.fbx: the model file could not be read (the importer ran out of memory)"},
    };
    for (const Case& c : cases) {
        ImportFolders f;
        qel::test::WriteFile(f.InProject("Levels/Main.qel"), "{}");
        const ImportResult r =
            ImportModel(f.Source("Triangle.fbx", qel::test::TriangleFbxClaimingVertices(c.claimedDoubles)), f.project);
        if (c.claimedDoubles == 9) {
            EXPECT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.message, c.message);
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.assetPath, "");
        // Under a sanitizer its runtime ends the child with a report of its own.
        const std::string before = "Could not import Triangle.fbx: the model file could not be read (";
        const std::string expected = c.message;
        EXPECT_TRUE(qel::test::IsImporterOutOfMemory(
            r.message, before, expected.substr(before.size(), expected.size() - before.size() - 1)))
            << r.message;
        EXPECT_EQ(Tree(f.project), (std::vector<std::string>{"Levels", "Levels/Main.qel"}));
    }
}

// The loader keeps every number of a text FBX as a token of its own, so such
// a file runs short of memory long before the same model as binary FBX.
TEST(ImportChild, ATextFbxThatRunsOutOfMemoryIsToldToBeSavedAsBinary)
{
    // The text form sizes its vertex list from the count after "*": 18 GB here.
    constexpr const char* kClaimingText = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
Objects:  {
	Geometry: 1000, "Geometry::Triangle", "Mesh" {
		Vertices: *1500000000 {
			a: 0,0,0,100,0,0,0,100,0
		}
		PolygonVertexIndex: *3 {
			a: 0,1,-3
		}
	}
	Model: 2000, "Model::Triangle", "Mesh" {
	}
}
Connections:  {
	C: "OO",2000,0
	C: "OO",1000,2000
}
)";
    ImportFolders f;
    const ImportResult r = ImportModel(f.Source("Triangle.fbx", kClaimingText), f.project);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(qel::test::IsImporterOutOfMemory(
        r.message, "Could not import Triangle.fbx: the model file could not be read (",
        "the importer ran out of memory; a text FBX takes several times the memory of a binary one: save it as "
        "binary FBX"))
        << r.message;
    EXPECT_EQ(Tree(f.project), std::vector<std::string>{});
}

// ---- The editor's end -----------------------------------------------------------

// The process's state letter ('T' stopped, 'Z' ended); 0 when it is gone.
char StateOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return 0;
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    rest >> state;
    return state;
}

// An import child past its set-up: it sets its memory limit after asking to
// end with its parent.
bool HasSetItsLimits(pid_t pid)
{
    constexpr std::string_view kName = "Max data size";
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.compare(0, kName.size(), kName) != 0) continue;
        std::istringstream values(line.substr(kName.size()));
        std::string soft;
        return values >> soft && soft != "unlimited";
    }
    return false;
}

// Stops one import child of editor while it works; 0 when none was caught.
pid_t CatchImportChild(pid_t editor)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const pid_t child : ChildrenOf(editor)) {
            if (!HasSetItsLimits(child)) continue;
            ::kill(child, SIGSTOP);
            for (const auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;) {
                const char state = StateOf(child);
                if (state == 'T' || state == 't') return child;
                if (state == 'Z' || state == 0) break;  // it finished first
                std::this_thread::sleep_for(1ms);
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    return 0;
}

// The entries of the project root named like staging folders, sorted.
std::vector<std::string> StagingFolders(const fs::path& project)
{
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(project)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".qel-import-", 0) == 0) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(ImportChild, AKilledEditorTakesItsImportAlongAndTheNextImportRemovesWhatItLeft)
{
    ImportFolders f;
    const std::string source = f.Source("Triangle.obj", kTriangleObj);
    const qel::test::ChildSubreaper adopter;
    const pid_t editor = ::fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
        for (;;) ImportModel(source, f.project);
    }
    const pid_t child = CatchImportChild(editor);
    ::kill(editor, SIGKILL);
    ASSERT_TRUE(qel::test::WaitForEnd(editor, 10s).has_value());
    ASSERT_NE(child, 0) << "no import child was caught at work";

    // The editor died inside the import: the child ends with it, stopped
    // as it is, and its staging folder stays behind.
    const std::optional<int> ended = qel::test::EndedWithin(child, 10s);
    ASSERT_TRUE(ended.has_value()) << "the import outlived the editor";
    EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL);
    EXPECT_EQ(StagingFolders(f.project).size(), 1u);

    EXPECT_TRUE(ImportModel(source, f.project).ok);
    EXPECT_EQ(StagingFolders(f.project), std::vector<std::string>{});
}

// Waits until the process is in that state ('T' stopped, 'Z' ended).
bool ReachesState(pid_t pid, char wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        const char state = StateOf(pid);
        if (state == wanted || (wanted == 'T' && state == 't')) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// ---- Names taken meanwhile ------------------------------------------------------

// Enough triangles that reading them keeps the import child busy for a while.
constexpr int kBusyTriangles = 20000;

// A square PNG of that size, so pictures of different sizes differ.
std::string Picture(int size)
{
    std::string png;
    const std::vector<unsigned char> grey(static_cast<std::size_t>(size * size * 3), 90);
    const auto append = [](void* context, void* data, int length) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(length));
    };
    stbi_write_png_to_func(append, &png, size, size, 3, grey.data(), size * 3);
    return png;
}

// folder/Rock.obj: that many triangles (all on one spot, 1 x 1 m), whose
// material names folder/rock.png, which holds the picture.
std::string RockWithPicture(const fs::path& folder, int triangles, const std::string& picture)
{
    std::string obj = "mtllib Rock.mtl\nusemtl Stone\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < triangles; ++i) obj += "f 1 2 3\n";
    WriteFile(folder / "Rock.obj", obj);
    WriteFile(folder / "Rock.mtl", "newmtl Stone\nmap_Kd rock.png\n");
    WriteFile(folder / "rock.png", picture);
    return (folder / "Rock.obj").string();
}

// The imported model is the one with that many triangles, names its texture
// as the message does, and that texture holds the picture.
void ExpectImportedRock(const ImportFolders& f, const ImportResult& r, int triangles, const std::string& picture)
{
    ASSERT_TRUE(r.ok) << r.message;
    std::vector<qel::MeshVertex> vertices;
    std::vector<uint32_t> indices;
    std::string texture;
    ASSERT_TRUE(qel::ReadMeshFile(f.InProject(r.assetPath).string(), vertices, indices, texture)) << r.assetPath;
    EXPECT_EQ(indices.size(), static_cast<std::size_t>(triangles) * 3) << r.assetPath;
    EXPECT_EQ(r.message, "Imported model " + r.assetPath + ": " + std::to_string(triangles) +
                             " triangles, 1.00 x 1.00 x 0.00 m, texture " + texture);
    EXPECT_EQ(ReadFile(f.InProject(texture)), picture) << texture;
}

TEST(ImportChild, TwoEditorsImportingModelsOfOneNameAtOnceKeepBoth)
{
    ImportFolders f;
    const int triangles[] = {kBusyTriangles, kBusyTriangles + 1};
    const std::string pictures[] = {Picture(2), Picture(3)};
    qel::test::ImportProcesses editors;
    for (int i = 0; i < 2; ++i)
        editors.Start(RockWithPicture(f.source / std::to_string(i), triangles[i], pictures[i]), f.project);
    const std::vector<ImportResult> results = editors.Results();

    std::set<std::string> models;
    for (int i = 0; i < 2; ++i) {
        ExpectImportedRock(f, results[i], triangles[i], pictures[i]);
        models.insert(results[i].assetPath);
    }
    EXPECT_EQ(models, (std::set<std::string>{"Assets/Models/Rock.qelmesh", "Assets/Models/Rock_2.qelmesh"}));
    EXPECT_EQ(Tree(f.project),
              (std::vector<std::string>{"Assets", "Assets/Models", "Assets/Models/Rock.qelmesh",
                                        "Assets/Models/Rock_2.qelmesh", "Assets/Textures", "Assets/Textures/rock.png",
                                        "Assets/Textures/rock_2.png"}));
}

TEST(ImportChild, FilesThatAppearUnderTheChosenNamesDuringTheImportAreKept)
{
    struct Case
    {
        bool modelTaken, textureTaken;
        std::string model, texture;
    };
    const Case cases[] = {
        {true, false, "Assets/Models/Rock_2.qelmesh", "Assets/Textures/rock.png"},
        {false, true, "Assets/Models/Rock.qelmesh", "Assets/Textures/rock_2.png"},
        {true, true, "Assets/Models/Rock_2.qelmesh", "Assets/Textures/rock_2.png"},
    };
    for (const Case& c : cases) {
        ImportFolders f;
        const std::string picture = Picture(2);
        qel::test::ImportProcesses editors;
        const pid_t editor = editors.Start(RockWithPicture(f.source, kBusyTriangles, picture), f.project);
        editors.Release();
        // The import child names and writes its files while its editor is
        // held; they are taken before the editor moves them in.
        const pid_t child = CatchImportChild(editor);
        ASSERT_NE(child, 0) << "no import child was caught at work";
        ::kill(editor, SIGSTOP);
        ASSERT_TRUE(ReachesState(editor, 'T'));
        ::kill(child, SIGCONT);
        ASSERT_TRUE(ReachesState(child, 'Z'));
        if (c.modelTaken) WriteFile(f.InProject("Assets/Models/Rock.qelmesh"), "the user's model");
        if (c.textureTaken) WriteFile(f.InProject("Assets/Textures/rock.png"), "the user's picture");
        ::kill(editor, SIGCONT);

        const ImportResult r = editors.Results()[0];
        EXPECT_EQ(r.assetPath, c.model);
        ExpectImportedRock(f, r, kBusyTriangles, picture);
        EXPECT_EQ(r.message, "Imported model " + c.model + ": " + std::to_string(kBusyTriangles) +
                                 " triangles, 1.00 x 1.00 x 0.00 m, texture " + c.texture);
        if (c.modelTaken) {
            EXPECT_EQ(ReadFile(f.InProject("Assets/Models/Rock.qelmesh")), "the user's model");
        }
        if (c.textureTaken) {
            EXPECT_EQ(ReadFile(f.InProject("Assets/Textures/rock.png")), "the user's picture");
        }
        EXPECT_EQ(StagingFolders(f.project), std::vector<std::string>{});
    }
}

TEST(ImportChild, AStagedFileMovesInUnderTheNextFreeNameAndNeverOverAnything)
{
    struct Case
    {
        std::string staged;
        std::vector<std::string> taken;  // "@" marks a link to nowhere
        std::string moved;
    };
    const Case cases[] = {
        {"Assets/Models/Rock.qelmesh", {}, "Assets/Models/Rock.qelmesh"},
        {"Assets/Models/Rock.qelmesh", {"Rock.qelmesh"}, "Assets/Models/Rock_2.qelmesh"},
        {"Assets/Models/Rock.qelmesh", {"Rock.qelmesh", "Rock_2.qelmesh"}, "Assets/Models/Rock_3.qelmesh"},
        {"Assets/Models/Rock_2.qelmesh", {"Rock_2.qelmesh"}, "Assets/Models/Rock_3.qelmesh"},
        {"Assets/Models/Rock_02.qelmesh", {"Rock_02.qelmesh"}, "Assets/Models/Rock_02_2.qelmesh"},
        {"Assets/Models/Rock.qelmesh", {"@Rock.qelmesh"}, "Assets/Models/Rock_2.qelmesh"},
    };
    for (const Case& c : cases) {
        ImportFolders f;
        for (const std::string& name : c.taken) {
            const fs::path path = f.InProject("Assets/Models/" + name);
            if (name[0] == '@') {
                fs::create_directories(path.parent_path());
                fs::create_symlink(f.dir / "nowhere", path.parent_path() / name.substr(1));
            } else {
                WriteFile(path, "taken");
            }
        }
        qel::ImportStaging staging(f.project);
        WriteFile(staging.Target().FileFor(c.staged), "staged");
        EXPECT_EQ(staging.MoveIntoProject(c.staged), c.moved) << c.staged;
        EXPECT_EQ(ReadFile(f.InProject(c.moved)), "staged");
        for (const std::string& name : c.taken) {
            if (name[0] == '@') {
                EXPECT_TRUE(fs::is_symlink(f.InProject("Assets/Models/" + name.substr(1))));
            } else {
                EXPECT_EQ(ReadFile(f.InProject("Assets/Models/" + name)), "taken");
            }
        }
        EXPECT_FALSE(fs::exists(f.dir / "nowhere"));
    }
}

// ---- Staging folders ------------------------------------------------------------

TEST(ImportChild, OnlyStagingFoldersThatNoRunningImportHoldsAreRemoved)
{
    ImportFolders f;
    const fs::path project(f.project);
    // The folder of an import whose process ended without removing it.
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        const qel::ImportStaging staging(f.project);
        qel::test::WriteFile(staging.Target().FileFor("Assets/Models/Half.qelmesh"), "half");
        ::_exit(0);
    }
    ASSERT_TRUE(qel::test::WaitForEnd(killed, 10s).has_value());
    ASSERT_EQ(StagingFolders(project).size(), 1u);
    WriteFile(project / ".qel-import-Ab12Cd" / qel::kImportStagingMarker, "");  // one nobody ever locked
    // Entries that only look alike: a file, a link to a folder elsewhere, a longer name.
    qel::test::WriteFile(project / ".qel-import-File00", "not a folder");
    qel::test::WriteFile(f.dir / "Elsewhere/keep.txt", "keep");
    WriteFile(f.dir / "Elsewhere" / qel::kImportStagingMarker, "");
    fs::create_directory_symlink(f.dir / "Elsewhere", project / ".qel-import-Link00");
    fs::create_directory(project / ".qel-import-longer-name");

    std::optional<qel::ImportStaging> running(std::in_place, f.project);
    const std::string runningFolder = fs::path(running->Target().writeRoot).filename().string();
    qel::RemoveStaleImportStaging(f.project);
    const std::vector<std::string> kept = {".qel-import-File00", ".qel-import-Link00", ".qel-import-longer-name"};
    std::vector<std::string> keptWhileRunning = kept;
    keptWhileRunning.push_back(runningFolder);
    std::sort(keptWhileRunning.begin(), keptWhileRunning.end());
    EXPECT_EQ(StagingFolders(project), keptWhileRunning);
    EXPECT_EQ(qel::test::ReadFile(f.dir / "Elsewhere/keep.txt"), "keep");

    running.reset();
    EXPECT_EQ(StagingFolders(project), kept);
}

// A staging folder left by an import that ended without removing it, with
// the files an import writes; its path.
fs::path LeftByAnImport(const std::string& project)
{
    const fs::path before = fs::path(project).parent_path() / "staging-name";
    const pid_t killed = ::fork();
    if (killed == 0) {
        const qel::ImportStaging staging(project);
        WriteFile(staging.Target().FileFor("Assets/Models/Half.qelmesh"), "half");
        WriteFile(staging.Target().FileFor("Assets/Models/.qel-save-1-0.tmp"), "half written");
        WriteFile(staging.Target().FileFor("Assets/Textures/Rock_Wood_2.png"), "picture");
        WriteFile(before, staging.Target().writeRoot);
        ::_exit(0);
    }
    qel::test::WaitForEnd(killed, 10s);
    const fs::path folder = ReadFile(before);
    fs::remove(before);
    return folder;
}

TEST(ImportChild, FoldersThatOnlyLookLikeStagingFoldersAreKeptWithWhatTheyHold)
{
    ImportFolders f;
    const fs::path project(f.project);
    // Named as an import could name them or not, but never marked by one.
    const std::vector<std::string> lookalikes = {".qel-import-photos", ".qel-import-Ab12Cd", ".qel-import-my pic",
                                                 ".qel-import-\xE6\x97\xA5\xE6\x9C\xAC", ".qel-import-b\xC3\xA9" "b\xC3\xA9"};
    for (const std::string& name : lookalikes) {
        WriteFile(project / name / "photo.jpg", "a photo");
        WriteFile(project / name / "Assets/Models/Rock.qelmesh", "a model");
    }
    fs::create_directory(project / ".qel-import-Empty0");
    // A killed import's folder into which the user put files of their own.
    const fs::path killed = LeftByAnImport(f.project);
    WriteFile(killed / "notes.txt", "notes");
    WriteFile(killed / "Assets/Models/My Rock.qelmesh", "a model");
    WriteFile(killed / "Assets/Textures/photo.JPG", "a photo");

    qel::RemoveStaleImportStaging(f.project);
    for (const std::string& name : lookalikes) {
        EXPECT_EQ(Tree(project / name), (std::vector<std::string>{"Assets", "Assets/Models",
                                                                   "Assets/Models/Rock.qelmesh", "photo.jpg"}))
            << name;
    }
    EXPECT_TRUE(fs::is_directory(project / ".qel-import-Empty0"));
    EXPECT_EQ(Tree(killed), (std::vector<std::string>{"Assets", "Assets/Models", "Assets/Models/My Rock.qelmesh",
                                                      "Assets/Textures", "Assets/Textures/photo.JPG", "notes.txt"}));
    EXPECT_EQ(ReadFile(killed / "notes.txt"), "notes");
}

// ---- The disk ------------------------------------------------------------------

// Every fsync of this test program passes through the one below. The import
// child, a start of this program of its own that RunInChild names
// "qel-child", adds a byte per fsync to the
// file kChildSyncs names; what the test's process syncs is kept by file name.
constexpr const char* kChildSyncs = "QEL_TEST_CHILD_SYNCS";
const bool g_InImportChild = std::string_view(program_invocation_short_name) == "qel-child";
std::vector<std::string> g_SyncedHere;

using SyncCall = int (*)(int);
const SyncCall g_SystemFsync = reinterpret_cast<SyncCall>(::dlsym(RTLD_NEXT, "fsync"));

TEST(ImportChild, TheChildNeverWaitsForTheDiskAndTheEditorSyncsEachFileBeforeItMovesIn)
{
    // A disk busy with other work (a large build's files, say) can take
    // minutes to sync even a small file: that wait must not count against
    // the importer's time limit, and what comes into the project must
    // still be on disk before it has its name there.
    struct Case
    {
        const char* what;
        std::string (*source)(const fs::path& folder);
        std::vector<std::string> synced;  // by the editor, in the order they move in
    };
    const Case cases[] = {
        {"a picture beside the model", [](const fs::path& folder) { return RockWithPicture(folder, 3, Picture(2)); },
         {"rock.png", "Rock.qelmesh"}},
        {"a picture inside the model",
         [](const fs::path& folder) {
             const fs::path chair = fs::path(QEL_SOURCE_DIR) / "tests/editor/content/fixtures/import/Chair.fbx";
             fs::copy_file(chair, folder / "Chair.fbx");
             return (folder / "Chair.fbx").string();
         },
         {"Chair_Wood.png", "Chair.qelmesh"}},
    };
    for (const Case& c : cases) {
        ImportFolders f;
        const std::string source = c.source(f.source);
        const fs::path childSyncs = f.dir / "child-syncs";
        WriteFile(childSyncs, "");
        qel::test::ScopedEnv env;
        env.Set(kChildSyncs, childSyncs.string());
        g_SyncedHere.clear();
        const ImportResult r = ImportModel(source, f.project);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.message;
        EXPECT_EQ(ReadFile(childSyncs).size(), 0u) << c.what;
        EXPECT_EQ(g_SyncedHere, c.synced) << c.what;
    }
}

} // namespace

extern "C" int fsync(int fd)
{
    if (!g_InImportChild) {
        std::error_code ec;
        g_SyncedHere.push_back(fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string());
    } else if (const char* syncs = std::getenv(kChildSyncs)) {
        std::ofstream(syncs, std::ios::app) << 's';
    }
    return g_SystemFsync(fd);
}
