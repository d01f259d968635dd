// Placeholder scanning for qel::Format and the start-up error box.
#include "core/Log.h"

#include "core/Process.h"

#include <cstdlib>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace qel {
namespace detail {

namespace {

// The "{:.N}" precision: leading blanks and a sign allowed, digits up to the
// first non-digit, an empty number is 0.
int ParsePrecision(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = (*p == '-');
        ++p;
    }
    long value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Digits are taken only while the value is below 100000, so a long run cannot overflow:
        // "{:.1234567}" stops at 123456 and skips the rest.
        if (value < 100000) value = value * 10 + (*p - '0');
        ++p;
    }
    // A negative number such as "{:.-3}" gives -3, which FormatTo treats like -1 and leaves the
    // stream's precision unchanged.
    return static_cast<int>(negative ? -value : value);
}

} // namespace

const char* WriteUntilPlaceholder(std::ostream& out, const char* fmt, int* precision, bool* closed)
{
    const char* p = fmt;
    while (*p != '\0') {
        // Doubled braces are tested before a single one, so "{{}" writes "{" and then the lone "}"
        // as plain text.
        if (p[0] == '{' && p[1] == '{') {
            out.put('{');
            p += 2;
        } else if (p[0] == '}' && p[1] == '}') {
            out.put('}');
            p += 2;
        } else if (p[0] == '{') {
            const char* inside = p + 1;
            const char* close = inside;
            while (*close != '\0' && *close != '}') ++close;
            *precision = -1;
            // Any other text between the braces is ignored: "{x}" still takes an argument, with
            // precision -1.
            if (inside[0] == ':' && inside[1] == '.') *precision = ParsePrecision(inside + 2, close);
            *closed = (*close == '}');
            // For an unclosed "{:.2", the position of the terminating NUL is returned and closed
            // is false, so FormatTo writes this argument and then drops the rest.
            return *closed ? close + 1 : close;
        } else {
            out.put(*p);
            ++p;
        }
    }
    // The format ended while arguments were left: they are dropped.
    return nullptr;
}

void WriteTail(std::ostream& out, const char* fmt)
{
    for (const char* p = fmt; *p != '\0';) {
        // A single brace is plain text here because no argument is left: "{}" with no arguments
        // prints "{}".
        if ((p[0] == '{' && p[1] == '{') || (p[0] == '}' && p[1] == '}')) {
            out.put(p[0]);
            p += 2;
        } else {
            out.put(*p);
            ++p;
        }
    }
}

} // namespace detail

void ShowErrorBox(const std::string& title, const std::string& message)
{
    // Logged first, so the text reaches stderr even when no box can be shown.
    LogError("{}: {}", title, message);
#ifdef __EMSCRIPTEN__
    // The page's own message box (web/shell.html).
    EM_ASM({ if (Module.qelShowMessage) Module.qelShowMessage(UTF8ToString($0), UTF8ToString($1)); }, title.c_str(),
           message.c_str());
#else
    if (!IsOnPath("zenity")) return;
    RunProcess({"zenity", "--error", "--no-markup", "--title=" + title, "--text=" + message});
#endif
}

void ShowStartupError(const std::string& what)
{
    ShowErrorBox("Qel Engine could not start",
                 what + "\n\nQel Engine needs a graphics card with OpenGL 4.1 support. Updating your graphics drivers "
                        "usually fixes this.");
}

void ShowStoppedError(const std::string& what)
{
    ShowErrorBox("Qel Engine stopped", what);
}

} // namespace qel
