// The input frames fed to Dear ImGui: a double-click is told by the events'
// own times, characters come in the frame the queue gives them, every
// repeat of a held key is one repeat; a paste is cut to its field's room.
#include "core/ImGuiInputBridge.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Each case pushes two full clicks into one queue before any frame is taken, then drains it frame
// by frame. Only the events' own times, whether poll times or server times, can then decide the
// double-click, not how the frames fall.
TEST(FedInputFrames, ADoubleClickIsToldByTheEventsNotTheFrames)
{
    const glm::vec2 at{100.0f, 80.0f};
    // A negative server gap marks the cases whose presses carry no server time, so `hasServerTime`
    // is left false for both presses.
    constexpr double kNoServerTime = -1.0;
    // The server's milliseconds wrap 64 ms after the first press.
    constexpr std::uint32_t kFirstServerMs = 0xFFFFFFC0u;
    struct Case
    {
        const char* what;
        double gap;          // seconds between the two presses' polls
        double serverGap;    // seconds between them by the server's times
        glm::vec2 moved;     // the second press from the first
        float frameSeconds;  // every frame's length
        bool isDouble;
    };
    // In the last case the presses are polled 1.5 s apart but stamped 100 ms apart, so they count
    // as a double. In the fourth and fifth cases they are polled together but stamped 0.6 s or 1 s
    // apart, so they do not. The 20-pixel move is the one case where place alone decides.
    const Case cases[] = {
        {"close in time and place over half-second frames", 0.1, kNoServerTime, {0.0f, 0.0f}, 0.5f, true},
        {"close in time but too far apart", 0.1, kNoServerTime, {20.0f, 0.0f}, 0.5f, false},
        {"half a second apart over quick frames", 0.5, kNoServerTime, {0.0f, 0.0f}, 0.01f, false},
        {"0.6 s apart by the server, polled together", 0.0, 0.6, {0.0f, 0.0f}, 1.6f, false},
        {"1 s apart by the server, polled together", 0.0, 1.0, {0.0f, 0.0f}, 1.6f, false},
        {"100 ms apart by the server, polled 1.5 s apart", 1.5, 0.1, {0.0f, 0.0f}, 1.5f, true},
    };
    for (const Case& c : cases) {
        qel::test::ImGuiContextScope context;
        qel::InputQueue queue;
        qel::InputFrame frame;
        // Only the press gets a server time; its release shares the poll time and place but keeps
        // the default time fields.
        const auto click = [&](double time, double serverSeconds, glm::vec2 where) {
            qel::InputEvent press{qel::InputEvent::Kind::Button, 0, true, where, {time}};
            press.time.hasServerTime = c.serverGap != kNoServerTime;
            // The offset is added in 32-bit unsigned arithmetic, so a second press 0.1 s later is
            // stamped 100 ms past the first and lands 36 ms past the wrap.
            press.time.serverMs = kFirstServerMs + static_cast<std::uint32_t>(serverSeconds * 1000.0);
            queue.Push(press);
            queue.Push({qel::InputEvent::Kind::Button, 0, false, where, {time}});
        };
        click(10.0, 0.0, at);
        click(10.0 + c.gap, c.serverGap, at + c.moved);
        int clicks = 0;
        int doubles = 0;
        // The queue splits the two clicks into separate frames. Each frame sets DeltaTime before
        // feeding so Dear ImGui's clock advances by the case's frame length.
        while (queue.TakeFrame(frame)) {
            ImGui::GetIO().DeltaTime = c.frameSeconds;
            qel::compat::FeedInputFrame(frame);
            ImGui::NewFrame();
            clicks += ImGui::IsMouseClicked(ImGuiMouseButton_Left) ? 1 : 0;
            doubles += ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) ? 1 : 0;
            ImGui::EndFrame();
        }
        // Both single clicks must register in every case; only the double count changes between
        // cases.
        EXPECT_EQ(clicks, 2) << c.what;
        EXPECT_EQ(doubles, c.isDouble ? 1 : 0) << c.what;
    }
}

TEST(FedInputFrames, TheFramesCharactersReplaceThoseTakenAtPollTime)
{
    qel::test::ImGuiContextScope context;
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharacter('z');  // as the GLFW backend does while polling
    qel::InputFrame frame;
    frame.chars = {'a', 'b'};
    // The 'z' queued at poll time must be gone; only the frame's characters remain.
    qel::compat::FeedInputFrame(frame);
    EXPECT_EQ(std::vector<ImWchar>(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end()),
              (std::vector<ImWchar>{'a', 'b'}));
}

TEST(FedInputFrames, EveryRepeatOfAHeldKeyIsOneRepeatAtAnyFrameRate)
{
    struct Case
    {
        const char* what;
        float frameSeconds;
        int repeats;
    };
    // The key is held across all the frames; its repeats come in some of them.
    const Case cases[] = {{"half-second frames", 0.5f, 3}, {"quick frames", 0.004f, 5}, {"two-second frames", 2.0f, 2}};
    for (const Case& c : cases) {
        qel::test::ImGuiContextScope context;
        qel::InputQueue queue;
        qel::InputFrame frame;
        // The first press is queued once, before the loop, and is taken in frame 0.
        queue.Push({qel::InputEvent::Kind::Key, GLFW_KEY_BACKSPACE, true, {}});
        int pressed = 0;
        int repeated = 0;
        // Frames well past the last repeat, each as long as the case's; a
        // repeat comes before each of the first frames after the press.
        constexpr int kFramesAfter = 40;
        for (int i = 0; i < c.repeats + kFramesAfter; ++i) {
            // Frames 1 through `repeats` each receive exactly one repeat, pushed just before that
            // frame is taken.
            if (i > 0 && i <= c.repeats) {
                qel::InputEvent repeat{qel::InputEvent::Kind::Key, GLFW_KEY_BACKSPACE, true, {}};
                repeat.repeat = true;
                queue.Push(repeat);
            }
            // Past the last repeat nothing is queued, yet the key stays held through the remaining
            // frames. So the count also checks that no further repeats appear at any of the three
            // frame lengths.
            queue.TakeFrame(frame);
            ImGui::GetIO().DeltaTime = c.frameSeconds;
            qel::compat::FeedInputFrame(frame);
            ImGui::NewFrame();
            // Repeats are fed after NewFrame and before the queries, so the queries in this same
            // frame already see them.
            qel::compat::FeedKeyRepeats(frame);
            // With repeat off, only the first press counts. With repeat on, the press and each fed
            // repeat count once, which gives 1 + repeats.
            pressed += ImGui::IsKeyPressed(GLFW_KEY_BACKSPACE, false) ? 1 : 0;
            repeated += ImGui::IsKeyPressed(GLFW_KEY_BACKSPACE, true) ? 1 : 0;
            ImGui::EndFrame();
        }
        EXPECT_EQ(pressed, 1) << c.what;
        EXPECT_EQ(repeated, 1 + c.repeats) << c.what;
    }
}

TEST(FedInputFrames, ScrollsAndCharactersComeFromTheFrameAndWideCharactersAreRefused)
{
    qel::test::ImGuiContextScope context;
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheel = 5.0f;  // as the GLFW backend adds while polling
    qel::InputFrame frame;
    frame.scroll = glm::vec2(0.0f, -2.0f);
    // This code point is above U+FFFF, and the test expects it to be refused and counted rather
    // than queued.
    constexpr unsigned int kGrinning = 0x1F600;
    frame.chars = {'a', kGrinning, 0xE9};
    // RefusedCharacters is a running total across calls, so the check compares against the value
    // read just before the feed.
    const int refusedBefore = qel::compat::RefusedCharacters();
    qel::compat::FeedInputFrame(frame);
    // The frame's scroll replaces the 5 added at poll time; it is not added to it.
    EXPECT_FLOAT_EQ(io.MouseWheel, -2.0f);
    EXPECT_EQ(std::vector<ImWchar>(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end()),
              (std::vector<ImWchar>{'a', 0xE9}));
    EXPECT_EQ(qel::compat::RefusedCharacters(), refusedBefore + 1);
}

TEST(TextFieldPaste, APasteIsCutToTheRoomAtACharacterBoundary)
{
    const auto times = [](const std::string& text, int count) {
        std::string all;
        for (int i = 0; i < count; ++i) all += text;
        return all;
    };
    const std::string e = "\xC3\xA9";                // é, two bytes
    const std::string euro = "\xE2\x82\xAC";         // €, three bytes
    const std::string grinning = "\xF0\x9F\x98\x80"; // beyond U+FFFF
    struct Case
    {
        const char* what;
        std::string text;
        std::size_t room;
        std::string fitted;
        int refused;
    };
    // "a" plus 100 copies of é is 201 bytes. With room for 127, the 126 bytes after "a" hold 63
    // two-byte characters, and a 64th would be split. "ab€" is 5 bytes, so € cannot fit in 4.
    // "a\nb\tc" fits in 3 because the break and the tab are dropped.
    const Case cases[] = {
        {"a text that fits is kept whole", "Rover 2", 127, "Rover 2", 0},
        {"200 bytes into 127", std::string(200, 'a'), 127, std::string(127, 'a'), 0},
        {"10 KB into 127", std::string(10240, 'b'), 127, std::string(127, 'b'), 0},
        {"two-byte characters stop short of a split one", "a" + times(e, 100), 127, "a" + times(e, 63), 0},
        {"a three-byte character that does not fit is left out", "ab" + euro, 4, "ab", 0},
        {"characters beyond U+FFFF are refused, not replaced", "x" + grinning + "y", 127, "xy", 1},
        {"line breaks and tabs a field drops take no room", "a\nb\tc", 3, "abc", 0},
        {"no room", "abc", 0, "", 0},
    };
    for (const Case& c : cases) {
        int refused = 0;
        // FitPaste returns the fitted text and writes the number of refused characters through its
        // third argument.
        EXPECT_EQ(qel::compat::FitPaste(c.text.c_str(), c.room, &refused), c.fitted) << c.what;
        EXPECT_EQ(refused, c.refused) << c.what;
    }
}

// UTF-8 of one code point up to U+FFFF.
std::string Utf8(unsigned int c)
{
    // One, two or three bytes are chosen by the thresholds 0x80 and 0x800. For example, 0xE9
    // becomes C3 A9, the bytes of `e` above.
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

// The characters a name, a script path or a property cannot hold.
bool Dropped(unsigned int c)
{
    // These are the ranges the cases below expect FitPaste to drop silently: controls, directional
    // and separator marks, private use, and non-characters.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 ||
           c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFDD0 && c <= 0xFDEF) || c >= 0xFFFE;
}

TEST(TextFieldPaste, ControlAndFormatCharactersNeverReachAField)
{
    struct Case
    {
        const char* what;
        unsigned int c;
    };
    const Case cases[] = {
        {"escape (C0)", 0x1B},               {"DEL", 0x7F},
        {"first C1 control", 0x80},           {"next line (C1)", 0x85},
        {"last C1 control", 0x9F},            {"Arabic letter mark", 0x061C},
        {"left-to-right mark", 0x200E},       {"right-to-left mark", 0x200F},
        {"line separator", 0x2028},           {"paragraph separator", 0x2029},
        {"left-to-right embedding", 0x202A},  {"right-to-left override", 0x202E},
        {"left-to-right isolate", 0x2066},    {"pop directional isolate", 0x2069},
        {"private use", 0xE000},              {"non-character U+FDD0", 0xFDD0},
        {"non-character U+FDEF", 0xFDEF},     {"non-character U+FFFE", 0xFFFE},
        {"non-character U+FFFF", 0xFFFF},
    };
    for (const Case& c : cases) {
        int refused = 0;
        // Each character sits between "Crate" and "2", so dropping it joins the two. Unlike a
        // character beyond U+FFFF, it is not counted as refused.
        EXPECT_EQ(qel::compat::FitPaste(("Crate" + Utf8(c.c) + "2").c_str(), 127, &refused), "Crate2") << c.what;
        EXPECT_EQ(refused, 0) << c.what;
    }
    // Their neighbours are text and stay.
    for (const unsigned int kept : {0x20u, 0x7Eu, 0xA0u, 0xE9u, 0x061Bu, 0x200Du, 0x2030u, 0x2065u, 0xF900u, 0xFDCFu,
                                    0xFDF0u, 0xFFFDu}) {
        EXPECT_EQ(qel::compat::FitPaste(Utf8(kept).c_str(), 127), Utf8(kept)) << std::hex << kept;
    }
}

TEST(TextFieldPaste, RandomBytesFitAsWholeCharactersAFieldKeeps)
{
    // The fixed seed makes a failing run number reproducible.
    std::mt19937 random(63);
    // Zero is left out because a zero byte would end the C string passed to FitPaste.
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<unsigned int> codePoint(0, 0xFFFF);
    std::uniform_int_distribution<std::size_t> room(0, 64);
    for (int run = 0; run < 20000; ++run) {
        // Half the runs raw bytes, half encoded code points of the whole 16-bit range.
        std::string text;
        for (int i = 0; i < 24; ++i) {
            const unsigned int c = codePoint(random);
            // Code point 0 is replaced by "a" for the same reason: it would end the string early.
            text += run % 2 == 0 ? std::string(1, static_cast<char>(byte(random))) : (c == 0 ? "a" : Utf8(c));
        }
        const std::size_t fieldRoom = room(random);
        const std::string fitted = qel::compat::FitPaste(text.c_str(), fieldRoom);
        // The room is a byte count, so the fitted text's size can never exceed it.
        ASSERT_LE(fitted.size(), fieldRoom) << run;
        // Each fitted character is decoded once, and the loop checks three things: it must decode,
        // be a character a field keeps, and re-encode to the same bytes. The last check rejects
        // any longer-than-needed encoding that slips through from the raw-byte runs.
        for (const char* s = fitted.c_str(), *end = s + fitted.size(); s < end;) {
            unsigned int c = 0;
            const int length = ImTextCharFromUtf8(&c, s, end);
            ASSERT_GT(length, 0) << run;
            ASSERT_FALSE(Dropped(c)) << run << ": U+" << std::hex << c;
            ASSERT_EQ(Utf8(c), std::string(s, s + length)) << run << ": not the shortest UTF-8";
            s += length;
        }
    }
}

} // namespace
