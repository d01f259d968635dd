// Log lines and the "{}" message formatter.
//
// Every diagnostic the engine prints is one line built by qel::Format and
// written by LogInfo (stdout), LogWarn or LogError (stderr). Runtime text such
// as exception messages, paths or script output is always passed as an
// argument, never as the format: LogError("{}", text).
#pragma once

#include <cstddef>
#include <cstdio>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace qel {

namespace detail {

// Writes fmt up to and including the next placeholder's argument slot.
// Returns the position after the placeholder, or nullptr when fmt ended
// without one. On a placeholder, *precision receives the "{:.N}" number
// (or -1) and *closed whether a "}" ended it.
const char* WriteUntilPlaceholder(std::ostream& out, const char* fmt, int* precision, bool* closed);

// Writes the rest of fmt with only "{{" and "}}" unescaped.
void WriteTail(std::ostream& out, const char* fmt);

// A null text ends the message: nothing more is written.
inline void WriteText(std::ostream& out, const char* v)
{
    if (v == nullptr) {
        out.setstate(std::ios::failbit);
        return;
    }
    out << v;
}

// Arrays of char are written up to their first NUL and never past their end;
// as one template, an array can never decay into the unbounded pointer path.
template <typename T>
void WriteArg(std::ostream& out, const T& v)
{
    if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
        constexpr std::size_t kLength = std::extent_v<T>;
        std::size_t n = 0;
        while (n < kLength && v[n] != '\0') ++n;
        out.write(v, static_cast<std::streamsize>(n));
    } else if constexpr (std::is_convertible_v<const T&, const char*>) {
        WriteText(out, v);
    } else {
        out << v;
    }
}

} // namespace detail

inline void FormatTo(std::ostream& out, const char* fmt)
{
    detail::WriteTail(out, fmt);
}

template <typename First, typename... Rest>
void FormatTo(std::ostream& out, const char* fmt, First&& first, Rest&&... rest)
{
    int precision = -1;
    bool closed = false;
    const char* next = detail::WriteUntilPlaceholder(out, fmt, &precision, &closed);
    if (next == nullptr || !out) return;

    const std::ios::fmtflags flags = out.flags();
    const std::streamsize oldPrecision = out.precision();
    if (precision >= 0) {
        out.precision(precision);
        out.setf(std::ios::fixed, std::ios::floatfield);
    }
    detail::WriteArg(out, first);
    out.flags(flags);
    out.precision(oldPrecision);

    if (!closed || !out) return;
    FormatTo(out, next, std::forward<Rest>(rest)...);
}

template <typename... Args>
std::string Format(const char* fmt, Args&&... args)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());  // never the user's digit grouping
    FormatTo(out, fmt, std::forward<Args>(args)...);
    return out.str();
}

template <typename... Args>
void LogInfo(const char* fmt, Args&&... args)
{
    std::printf("[Qel] %s\n", Format(fmt, std::forward<Args>(args)...).c_str());
    std::fflush(stdout);
}

template <typename... Args>
void LogWarn(const char* fmt, Args&&... args)
{
    std::fprintf(stderr, "[Qel][warn] %s\n", Format(fmt, std::forward<Args>(args)...).c_str());
}

template <typename... Args>
void LogError(const char* fmt, Args&&... args)
{
    std::fprintf(stderr, "[Qel][error] %s\n", Format(fmt, std::forward<Args>(args)...).c_str());
}

// Logs the failure and shows it in a modal message box; returns when the
// box is closed (or at once when no dialog tool is available).
void ShowErrorBox(const std::string& title, const std::string& message);

// The start-up failure box of both programs: the failure's text and advice
// about OpenGL 4.1 drivers under "Qel Engine could not start".
void ShowStartupError(const std::string& what);

// The box of a failure after start-up: "Qel Engine stopped" with what happened.
void ShowStoppedError(const std::string& what);

} // namespace qel
