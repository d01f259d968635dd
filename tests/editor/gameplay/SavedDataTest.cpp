// A game's saved data without Lua: every value's text read back exactly,
// any other text refused, the store's folder named safely after the game
// under XDG's data home, its 1 MiB limit, a damaged or foreign store set
// aside unchanged, read as empty and said once, writers at once merging
// their own changes (in one process or two), no data folder said once,
// stores that cannot be written (a folder in the file's place, a link, a
// read-only or full disk) kept in memory, and a kill at any moment leaving
// the old store or the new one.
#include "gameplay/ConsoleLog.h"
#include "gameplay/SaveStorage.h"
#include "gameplay/SavedData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::SavedData;
using qel::SavedValue;
using Kind = qel::SavedValue::Kind;

SavedValue Boolean(bool b)
{
    SavedValue v;
    v.boolean = b;
    return v;
}
SavedValue Integer(std::int64_t i)
{
    SavedValue v;
    v.kind = Kind::Integer;
    v.integer = i;
    return v;
}
SavedValue Float(double d)
{
    SavedValue v;
    v.kind = Kind::Float;
    v.number = d;
    return v;
}
SavedValue String(const std::string& s)
{
    SavedValue v;
    v.kind = Kind::String;
    v.text = s;
    return v;
}
SavedValue Table(std::vector<qel::SavedPair> pairs)
{
    SavedValue v;
    v.kind = Kind::Table;
    v.table = std::move(pairs);
    return v;
}

// Equal kinds and equal contents, bit for bit for floats (NaN and -0 too).
bool Same(const SavedValue& a, const SavedValue& b)
{
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Kind::Boolean: return a.boolean == b.boolean;
    case Kind::Integer: return a.integer == b.integer;
    case Kind::Float: return std::memcmp(&a.number, &b.number, sizeof a.number) == 0 || (std::isnan(a.number) && std::isnan(b.number));
    case Kind::String: return a.text == b.text;
    case Kind::Table:
        if (a.table.size() != b.table.size()) return false;
        for (std::size_t i = 0; i < a.table.size(); ++i)
            if (!Same(a.table[i].key, b.table[i].key) || !Same(a.table[i].value, b.table[i].value)) return false;
        return true;
    }
    return false;
}

std::vector<std::string> Warnings()
{
    std::vector<std::string> out;
    for (const qel::ConsoleEntry& e : qel::ConsoleEntries())
        if (e.level == qel::kConsoleWarning) out.push_back(e.text);
    return out;
}

class SavedDataStore : public ::testing::Test
{
protected:
    void SetUp() override { qel::ClearConsole(); }
    void TearDown() override { qel::ClearConsole(); }

    fs::path File() const { return dir / "Game" / qel::kSavedDataFileName; }
    qel::SavePlace Place() const { return qel::FolderSavePlace((dir / "Game").string()); }

    // A store at Place() as a new run sees it.
    SavedData Opened() const
    {
        SavedData store;
        store.SetPlace(Place());
        return store;
    }

    qel::test::TempDir dir;
};

TEST(SavedValueText, EveryValueComesBackExactlyWithItsKind)
{
    const double inf = std::numeric_limits<double>::infinity();
    const SavedValue values[] = {
        Boolean(true), Boolean(false), Integer(0), Integer(-1), Integer(std::numeric_limits<std::int64_t>::min()),
        Integer(std::numeric_limits<std::int64_t>::max()), Float(1.0), Float(0.1), Float(-0.0), Float(1e308),
        Float(5e-324), Float(inf), Float(-inf), Float(std::nan("")), String(""), String("s3:{}T;\n"),
        String(std::string("\0\xff\x80 binary", 10)),
        Table({}),
        Table({{Integer(1), String("first")}, {String("best"), Float(12.5)}, {Boolean(true), Table({{Float(0.5), Integer(7)}})}}),
    };
    for (const SavedValue& value : values) {
        const std::string text = qel::EncodeSavedValue(value);
        const std::optional<SavedValue> back = qel::DecodeSavedValue(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_TRUE(Same(value, *back)) << text;
    }
    // Integers and floats never meet: 1 and 1.0 have texts of their own.
    EXPECT_NE(qel::EncodeSavedValue(Integer(1)), qel::EncodeSavedValue(Float(1.0)));
}

TEST(SavedValueText, AnyOtherTextIsRefused)
{
    std::string deep;
    for (int i = 0; i <= qel::kMaxSavedDepth; ++i) deep += "{T";
    deep += "T";
    for (int i = 0; i <= qel::kMaxSavedDepth; ++i) deep += "}";
    const char* texts[] = {"", "x", "t", "i;", "i12", "i1.5;", "i99999999999999999999;", "i 1;", "d;", "dabc;",
                           "d1e5000x;", "s5:abc", "s-1:", "s:", "s123456789:", "{", "{T}", "{{}T}", "{dnan;T}",
                           "TT", "T ", "}"};
    for (const char* text : texts) EXPECT_FALSE(qel::DecodeSavedValue(text).has_value()) << text;
    EXPECT_FALSE(qel::DecodeSavedValue(deep).has_value());
}

TEST(SaveFolderName, StaysInsideItsFolderWhateverTheGamesName)
{
    struct Case
    {
        std::string name;
        std::string expected;  // the whole name, or its start before the hash
        bool hashed;
    };
    const Case cases[] = {
        {"My Game", "My Game", false},
        {"Jäger 2", "Jäger 2", false},
        {"..", "Game", true},
        {".", "Game", true},
        {"", "Game", true},
        {"../../.bashrc", "_.._.bashrc", true},
        {"/etc/passwd", "_etc_passwd", true},
        {".hidden", "hidden", true},
        {"a/b", "a_b", true},
        {"a_b", "a_b", false},
        {std::string("nul\0byte", 8), "nul_byte", true},
        {"bad\xff utf8", "bad_ utf8", true},
        {"tab\there", "tab_here", true},
        {std::string(300, 'x'), std::string(64, 'x'), true},
    };
    for (const Case& c : cases) {
        const std::string safe = qel::SafeFolderName(c.name);
        SCOPED_TRACE(c.name);
        if (c.hashed) EXPECT_EQ(safe.rfind(c.expected + "-", 0), 0u) << safe;
        else EXPECT_EQ(safe, c.expected);
        EXPECT_EQ(safe.find('/'), std::string::npos);
        EXPECT_EQ(safe.find('\0'), std::string::npos);
        EXPECT_NE(safe.front(), '.');
        EXPECT_LE(safe.size(), 80u);
        const fs::path base = "/data/qel-games";
        EXPECT_EQ((base / safe).lexically_normal().parent_path(), base);
    }
    // A name changed to be safe never takes another game's folder.
    EXPECT_NE(qel::SafeFolderName("a/b"), qel::SafeFolderName("a_b"));
    EXPECT_NE(qel::SafeFolderName("a/b"), qel::SafeFolderName("a?b"));
}

TEST(GameSavePlace, FollowsXdgDataHome)
{
    qel::test::ScopedEnv env;
    env.Set("HOME", "/home/player");
    env.Set("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(qel::GameSavePlace("Cave Run").where, "/xdg/data/qel-games/Cave Run/saved-data.qelsave");
    // A relative or empty path is no data home: the default one applies.
    for (const char* ignored : {"relative/data", ""}) {
        env.Set("XDG_DATA_HOME", ignored);
        EXPECT_EQ(qel::GameSavePlace("Cave Run").where, "/home/player/.local/share/qel-games/Cave Run/saved-data.qelsave");
    }
    env.Unset("XDG_DATA_HOME");
    EXPECT_EQ(qel::GameSavePlace("../x").where,
              "/home/player/.local/share/qel-games/" + qel::SafeFolderName("../x") + "/saved-data.qelsave");
    // Without a home folder the data lasts for the run only.
    env.Unset("HOME");
    EXPECT_EQ(qel::GameSavePlace("Cave Run").where, "");
}

TEST_F(SavedDataStore, EntriesComeBackInTheNextRun)
{
    {
        SavedData store = Opened();
        EXPECT_EQ(store.Find("best"), nullptr);
        ASSERT_TRUE(store.Put("best", qel::EncodeSavedValue(Float(12.5))));
        ASSERT_TRUE(store.Put("gone", qel::EncodeSavedValue(Integer(1))));
        store.Remove("gone");
        store.Flush();
        ASSERT_TRUE(fs::is_regular_file(File()));
        ASSERT_TRUE(store.Put("level", qel::EncodeSavedValue(Integer(3))));
        // Not written yet: Close writes what is pending.
        store.Close();
    }
    SavedData next = Opened();
    ASSERT_NE(next.Find("best"), nullptr);
    EXPECT_EQ(*next.Find("best"), qel::EncodeSavedValue(Float(12.5)));
    EXPECT_EQ(*next.Find("level"), qel::EncodeSavedValue(Integer(3)));
    EXPECT_EQ(next.Find("gone"), nullptr);
    EXPECT_TRUE(Warnings().empty());
    // Nothing is left beside the file.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "Game")) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(SavedDataStore, AtMostOneMebibytePerGame)
{
    SavedData store = Opened();
    // The store's own text (header, key, end) takes a few bytes of the limit.
    const std::string fits = qel::EncodeSavedValue(String(std::string(qel::kMaxSavedBytes - 64, 'a')));
    ASSERT_TRUE(store.Put("big", fits));
    EXPECT_FALSE(store.Put("more", qel::EncodeSavedValue(String(std::string(64, 'b')))));
    EXPECT_EQ(store.Find("more"), nullptr);
    // Replacing a value counts its new size instead of the old one.
    EXPECT_TRUE(store.Put("big", qel::EncodeSavedValue(Integer(1))));
    EXPECT_TRUE(store.Put("more", fits));
    store.Close();
    EXPECT_LE(fs::file_size(File()), qel::kMaxSavedBytes);
    EXPECT_EQ(*Opened().Find("more"), fits);
}

TEST_F(SavedDataStore, DamagedOrForeignStoresAreSetAsideReadAsEmptyAndSaidOnce)
{
    const std::string good = "QelSavedData 1\ns4:besti5;\nend\n";
    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* reason;
        bool replacedBySave;  // the next save writes a good store in its place
    };
    const fs::path outside = dir / "outside.txt";
    const Case cases[] = {
        {"cut short", [&] { qel::test::WriteFile(File(), good.substr(0, good.size() - 4)); }, "damaged", true},
        {"a damaged value", [&] { qel::test::WriteFile(File(), "QelSavedData 1\ns4:besti5x;\nend\n"); }, "damaged", true},
        {"another program's file", [&] { qel::test::WriteFile(File(), "\x89PNG\r\n\x1a\n"); }, "damaged", true},
        {"a newer format", [&] { qel::test::WriteFile(File(), "QelSavedData 2\nend\n"); }, "damaged", true},
        {"empty", [&] { qel::test::WriteFile(File(), ""); }, "damaged", true},
        {"2 MiB", [&] { qel::test::WriteFile(File(), good + std::string(2 << 20, ' ')); }, "larger than", true},
        {"a folder", [&] { fs::create_directories(File() / "inside"); }, "it is a folder", false},
        {"a link", [&] {
             qel::test::WriteFile(outside, good);
             fs::create_symlink(outside, File());
         }, "it is a link", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "Game");
        fs::remove(outside);
        fs::create_directories(dir / "Game");
        c.make();
        const std::string before = fs::is_regular_file(File()) ? qel::test::ReadFile(File()) : "";
        qel::ClearConsole();
        SavedData store = Opened();
        EXPECT_EQ(store.Find("best"), nullptr);
        EXPECT_EQ(store.Find("other"), nullptr);
        std::vector<std::string> said = Warnings();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(File().string()), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(c.reason), std::string::npos) << said[0];
        // The game plays on and saves; this run keeps what it saved.
        ASSERT_TRUE(store.Put("best", qel::EncodeSavedValue(Integer(3))));
        store.Flush();
        ASSERT_TRUE(store.Put("best", qel::EncodeSavedValue(Integer(2))));
        store.Flush();
        EXPECT_EQ(*store.Find("best"), "i2;");
        said = Warnings();
        if (c.replacedBySave) {
            // Set aside before anything was written, byte for byte, and said where.
            const fs::path aside = File().string() + ".unreadable-1";
            EXPECT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find("kept unchanged as " + aside.string()), std::string::npos) << said[0];
            EXPECT_EQ(qel::test::ReadFile(aside), before);
            EXPECT_EQ(*Opened().Find("best"), "i2;");
        } else {
            // One line says it could not be written, however often it fails.
            ASSERT_EQ(said.size(), 2u);
            EXPECT_NE(said[1].find("could not be written"), std::string::npos) << said[1];
        }
        // Nothing outside the folder changed.
        if (fs::exists(outside)) {
            EXPECT_EQ(qel::test::ReadFile(outside), good);
        }
        if (fs::is_directory(File())) {
            EXPECT_TRUE(fs::is_directory(File() / "inside"));
        }
    }
}

TEST_F(SavedDataStore, EachStoreSetAsideKeepsANameOfItsOwn)
{
    // Three damaged stores in turn, each met by a new run: none replaces another.
    for (int n = 1; n <= 3; ++n) {
        fs::create_directories(dir / "Game");
        qel::test::WriteFile(File(), "damaged " + std::to_string(n));
        SavedData store = Opened();
        EXPECT_EQ(store.Find("best"), nullptr);
        store.Put("best", "i1;");
        store.Close();
    }
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(qel::test::ReadFile(File().string() + ".unreadable-" + std::to_string(n)),
                  "damaged " + std::to_string(n));
    EXPECT_EQ(*Opened().Find("best"), "i1;");
}

TEST_F(SavedDataStore, AStoreDamagedWhileTheGameRunsIsSetAsideBeforeTheNextWrite)
{
    SavedData store = Opened();
    ASSERT_TRUE(store.Put("a", "i1;"));
    store.Flush();
    qel::test::WriteFile(File(), "another program's bytes");
    ASSERT_TRUE(store.Put("b", "i2;"));
    store.Flush();
    EXPECT_EQ(qel::test::ReadFile(File().string() + ".unreadable-1"), "another program's bytes");
    const std::vector<std::string> said = Warnings();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("kept unchanged as " + File().string() + ".unreadable-1"), std::string::npos) << said[0];
    // What stood in the unreadable store is not known: what this run changed is written.
    SavedData next = Opened();
    EXPECT_EQ(next.Find("a"), nullptr);
    EXPECT_EQ(*next.Find("b"), "i2;");
}

TEST_F(SavedDataStore, WritersMergeTheirOwnChangesIntoTheStoreAsItIsThen)
{
    {
        SavedData first = Opened();
        first.Put("shared", "i1;");
        first.Put("gone", "i1;");
        first.Put("mine", "i0;");
        first.Close();
    }
    // Two runs at once over one store, each changing its own keys, one
    // removing a key the other never touches, saving in turn.
    SavedData a = Opened();
    SavedData b = Opened();
    ASSERT_NE(a.Find("shared"), nullptr);
    ASSERT_NE(b.Find("shared"), nullptr);
    for (int i = 1; i <= 5; ++i) {
        a.Put("a", "i" + std::to_string(i) + ";");
        a.Flush();
        b.Put("b", "i" + std::to_string(10 * i) + ";");
        if (i == 2) b.Remove("gone");
        if (i == 3) b.Remove("mine");
        b.Flush();
        if (i == 4) a.Put("mine", "i4;");
    }
    a.Close();
    b.Close();
    SavedData next = Opened();
    EXPECT_EQ(*next.Find("a"), "i5;");
    EXPECT_EQ(*next.Find("b"), "i50;");
    EXPECT_EQ(*next.Find("shared"), "i1;");
    EXPECT_EQ(next.Find("gone"), nullptr);
    // Put again after the other removed it: the latest write wins.
    EXPECT_EQ(*next.Find("mine"), "i4;");
    // A writer sees the other's keys once it has written.
    EXPECT_EQ(*a.Find("b"), "i50;");
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(SavedDataStore, TwoProcessesSavingAtOnceLoseNothing)
{
    {
        SavedData first = Opened();
        first.Put("shared", "i1;");
        first.Put("gone", "i1;");
        first.Close();
    }
    // Each child saves its own key over and over; one of them removes a key.
    constexpr int kSaves = 300;
    std::vector<pid_t> children;
    for (const char* key : {"first", "second"}) {
        const pid_t child = ::fork();
        if (child == 0) {
            SavedData store = Opened();
            for (int i = 1; i <= kSaves; ++i) {
                store.Put(key, "i" + std::to_string(i) + ";");
                if (i == kSaves / 2 && std::string(key) == "second") store.Remove("gone");
                store.Flush();
            }
            store.Close();
            ::_exit(Warnings().empty() ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SavedData next = Opened();
    const std::string last = "i" + std::to_string(kSaves) + ";";
    ASSERT_NE(next.Find("first"), nullptr);
    ASSERT_NE(next.Find("second"), nullptr);
    EXPECT_EQ(*next.Find("first"), last);
    EXPECT_EQ(*next.Find("second"), last);
    EXPECT_EQ(*next.Find("shared"), "i1;");
    EXPECT_EQ(next.Find("gone"), nullptr);
}

TEST(SavedDataNowhere, TheFirstSaveSaysProgressWillNotBeKept)
{
    qel::test::ScopedEnv env;
    env.Unset("HOME");
    env.Unset("XDG_DATA_HOME");
    qel::ClearConsole();
    SavedData store;
    store.SetPlace(qel::GameSavePlace("Cave Run"));
    store.Flush();
    EXPECT_TRUE(Warnings().empty()) << "nothing saved, nothing said";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store.Put("best", "i1;"));
        store.Flush();
    }
    EXPECT_EQ(*store.Find("best"), "i1;");
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Progress will not be kept after this run: neither HOME nor "
                                                   "XDG_DATA_HOME names a folder to keep it in."});
    qel::ClearConsole();
}

TEST_F(SavedDataStore, AReadOnlyOrFullDiskKeepsTheDataForTheRunAndSaysSoOnce)
{
    struct Case
    {
        bool readOnly;
        std::size_t diskBytes;
        const char* reason;
    };
    const Case cases[] = {
        {true, 1 << 20, "Read-only file system"},
        {false, 64 << 10, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const fs::path disk = dir / "Disk";
        const std::optional<std::string> answer = qel::test::OnOwnDisk(disk, c.diskBytes, c.readOnly, [&] {
            qel::ClearConsole();
            SavedData store;
            store.SetPlace(qel::FolderSavePlace(disk.string()));
            const std::string big = qel::EncodeSavedValue(String(std::string(200 << 10, 'x')));
            std::string seen = store.Put("big", big) ? "kept" : "refused";
            store.Flush();
            store.Flush();
            seen += *store.Find("big") == big ? ", read back" : ", lost";
            for (const std::string& line : Warnings()) seen += "\n" + line;
            return seen;
        });
        if (!answer) GTEST_SKIP() << "this machine lets no test mount a disk of its own";
        EXPECT_EQ(*answer, "kept, read back\nSaved data could not be written to " +
                               (disk / qel::kSavedDataFileName).string() + ": " + c.reason +
                               ". This run keeps it until play stops.");
    }
}

TEST_F(SavedDataStore, AKillAtAnyMomentLeavesTheOldStoreOrTheNew)
{
    // A child saves, over and over, a value of one repeated digit; killed at
    // a random moment, the store it leaves holds one digit throughout.
    std::mt19937 rng(11);
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        if (child == 0) {
            SavedData store = Opened();
            for (int i = 0;; ++i) {
                store.Put("value", qel::EncodeSavedValue(String(std::string(300 << 10, static_cast<char>('0' + i % 10)))));
                store.Flush();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 40000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        qel::ClearConsole();
        SavedData store = Opened();
        const std::string* text = store.Find("value");
        EXPECT_TRUE(Warnings().empty()) << round;
        if (text == nullptr) continue;  // killed before its first save
        const std::optional<SavedValue> value = qel::DecodeSavedValue(*text);
        ASSERT_TRUE(value.has_value());
        ASSERT_EQ(value->text.size(), 300u << 10);
        EXPECT_EQ(value->text.find_first_not_of(value->text[0]), std::string::npos) << round;
    }
}

TEST_F(SavedDataStore, ClearForgetsAndRemovesTheStoreButNeverAFolder)
{
    SavedData store = Opened();
    ASSERT_TRUE(store.Put("best", "i1;"));
    store.Flush();
    ASSERT_TRUE(fs::exists(File()));
    EXPECT_TRUE(store.Clear());
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(store.Find("best"), nullptr);
    // Nothing stored is cleared already.
    EXPECT_TRUE(Opened().Clear());
    fs::create_directories(File() / "inside");
    EXPECT_FALSE(Opened().Clear());
    EXPECT_TRUE(fs::is_directory(File() / "inside"));
}

} // namespace
