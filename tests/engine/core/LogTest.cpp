// Format's placeholder rules and the log lines' prefixes and streams.
#include "core/Log.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <locale>
#include <string>

namespace {

using qel::Format;

struct FormatCase
{
    const char* name;
    std::string actual;
    std::string expected;
};

TEST(Format, PlaceholderTable)
{
    const char* nullText = nullptr;
    char* mutableNull = nullptr;
    // The array holds "bad", a NUL, then "tail", so Format must stop at the first NUL and print
    // only "bad".
    char infoLog[16] = "bad\0tail";
    // No NUL inside: the bytes after it must never be read.
    char unterminated[3] = {'a', 'b', 'c'};
    // The second array sits directly after the unterminated three bytes of text, so a read past
    // them would put "END" into the output instead of "<xyz>".
    struct
    {
        char text[3];
        char after[4];
    } packed = {{'x', 'y', 'z'}, "END"};
    const char constUnterminated[2] = {'o', 'k'};
    // The largest value a 64-bit size_t holds must print in full, with no sign and no exponent.
    const std::size_t big = 18446744073709551615ull;
    // Each Format call runs as the table is built, so every case is already formatted before any
    // check runs.
    const FormatCase cases[] = {
        {"no args unescapes", Format("{{x}}"), "{x}"},
        {"placeholder without arg is copied", Format("{}"), "{}"},
        {"second placeholder without arg", Format("{} {}", std::string("x")), "x {}"},
        {"surplus args dropped", Format("{}", 1, 2), "1"},
        {"braces around placeholder", Format("{{{}}}", 5), "{5}"},
        {"precision", Format("{:.1f}", 3.14159), "3.1"},
        {"general notation", Format("{}", 3.14159), "3.14159"},
        {"precision is per argument", Format("{:.1f} {}", 3.14159, 3.14159), "3.1 3.14159"},
        {"half", Format("{}", 0.5), "0.5"},
        {"hundred", Format("{}", 100.0), "100"},
        {"million", Format("{}", 1000000.0), "1e+06"},
        {"precision zero", Format("{:.0f}", 2.5), "2"},
        {"precision on int", Format("{:.3f}", 42), "42"},
        {"precision on string", Format("{:.1f}", std::string("abc")), "abc"},
        {"negative precision", Format("{:.-2f}", 3.14159), "3.14159"},
        {"empty precision is zero", Format("{:.}", 3.7), "4"},
        {"digit inside is plain", Format("{0} {1}", 1, 2), "1 2"},
        {"unclosed takes arg and ends", Format("a{", 3, 4), "a3"},
        {"null text ends output", Format("a{}b{}", nullText, 7), "a"},
        {"null mutable text ends output", Format("a{}b", mutableNull), "a"},
        {"char array to first NUL", Format("log: {}", infoLog), "log: bad"},
        {"char array without NUL", Format("<{}>", unterminated), "<abc>"},
        {"char array before other bytes", Format("<{}>", packed.text), "<xyz>"},
        {"const char array without NUL", Format("<{}>", constUnterminated), "<ok>"},
        {"literal", Format("<{}>", "lit"), "<lit>"},
        {"negative int", Format("{}", -12), "-12"},
        {"size_t", Format("{}", big), "18446744073709551615"},
        {"single close brace", Format("a}b{}", 1), "a}b1"},
        {"tail keeps placeholders", Format("{} {:.2f} {{", 1), "1 {:.2f} {"},
        {"percent unchanged", Format("%d {}", std::string("%s")), "%d %s"},
        {"grass line", Format("Grass built: {} blades in {} chunks ({:.1f} ms)", std::size_t{12}, std::size_t{3}, 1.25),
         "Grass built: 12 blades in 3 chunks (1.2 ms)"},
    };
    // Each row is checked on its own and tagged with its name, so one mismatch does not hide the
    // others.
    for (const FormatCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// A global locale with digit grouping must not reach the log text.
TEST(Format, UsesTheClassicLocale)
{
    // This facet groups digits in threes with commas. If Format used the global locale, 1234567
    // would come out as "1,234,567" and 1234.5 as "1,234.5".
    struct Grouping : std::numpunct<char>
    {
        char do_thousands_sep() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The previous global locale is saved and restored right after formatting, before the check,
    // so later tests do not inherit the grouping locale.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    const std::string text = Format("{} {:.1f}", 1234567, 1234.5);
    std::locale::global(old);
    EXPECT_EQ(text, "1234567 1234.5");
}

TEST(Log, PrefixesAndStreams)
{
    // Both streams are captured because info lines go to stdout while warnings and errors go to
    // stderr, each with its own "[Qel]" prefix.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    qel::LogInfo("Playing: {}", "Qel Editor");
    qel::LogWarn("careful {}", 1);
    // The "%d" inside the argument must come through untouched, which shows the text is never read
    // as a printf format.
    qel::LogError("{}", std::string("100%d done"));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "[Qel] Playing: Qel Editor\n");
    EXPECT_EQ(err, "[Qel][warn] careful 1\n[Qel][error] 100%d done\n");
}

TEST(Log, MultiLineTextHasOnePrefix)
{
    testing::internal::CaptureStderr();
    // The embedded newline gets no second prefix, and the whole message ends with exactly one
    // newline.
    qel::LogError("Shader compile failed ({}):\n{}", std::string("a.vert"), "0:1 error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Qel][error] Shader compile failed (a.vert):\n0:1 error\n");
}

} // namespace
