// The source tree's signposts: which text of a file is prose (a document,
// a comment), the paths that prose names, and their check against the tree.
#include "SourcePaths.h"

#include "TestSupport.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>

namespace qel::test {

namespace fs = std::filesystem;

namespace {

// ---- Types --------------------------------------------------------------

// How a kind of file writes its comments.
enum class Syntax {
    None,      // not read
    Markdown,  // all prose
    CLike,     // C, C++, GLSL: // and /* */, "" and '' and raw strings
    Script,    // JavaScript: as C, with `` strings
    Html,      // <!-- --> outside scripts, JavaScript inside them
    Hash,      // shell, Python, CMake: # to the line's end; Python docstrings
    Lua,       // -- to the line's end
};

// Comment text and where it starts.
struct Prose
{
    int line = 0;
    std::string text;
};

// A file's comments, and its code with them blanked (newlines kept).
struct SplitText
{
    std::vector<Prose> comments;
    std::string code;
};

// The files and folders of a tree, by path relative to its root.
struct TreeIndex
{
    std::set<std::string> files;
    std::set<std::string> folders;
    std::map<std::string, std::vector<std::string>> byName;  // file name -> paths
    std::vector<std::string> topFolders;
};

// The project's own folders: a path starting with one is a user's file.
const std::set<std::string> kProjectFolders = {"Levels", "Scripts", "Prefabs", "Assets"};
// Extensions of the files the tree is made of, for paths with a folder part.
const std::set<std::string> kTreeExtensions = {"h",  "hpp",  "cpp", "c",   "md",   "py",   "sh",   "cmake",
                                               "js", "html", "txt", "lua", "frag", "vert", "glsl", "json"};
// Extensions of a bare file name that names one of our files; a bare C or
// C++ name starting in lower case names a library's file (stb_image.h).
const std::set<std::string> kBareExtensions = {"h",  "hpp",  "cpp", "c",    "py",   "sh",  "cmake",
                                               "js", "html", "md",  "frag", "vert", "glsl"};
const std::set<std::string> kLibraryStyleExtensions = {"h", "hpp", "cpp", "c"};

// ---- Helpers ------------------------------------------------------------

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, std::size_t at, const char* start)
{
    return text.compare(at, std::char_traits<char>::length(start), start) == 0;
}

std::string Extension(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot <= slash + 1)) return "";
    return path.substr(dot + 1);
}

Syntax SyntaxOf(const std::string& file)
{
    const std::string ext = Extension(file);
    if (ext == "md") return Syntax::Markdown;
    if (ext == "h" || ext == "hpp" || ext == "cpp" || ext == "c" || ext == "frag" || ext == "vert" || ext == "glsl")
        return Syntax::CLike;
    if (ext == "js") return Syntax::Script;
    if (ext == "html") return Syntax::Html;
    if (ext == "py" || ext == "sh" || ext == "cmake" || EndsWith(file, "CMakeLists.txt")) return Syntax::Hash;
    if (ext == "lua") return Syntax::Lua;
    return Syntax::None;
}

int LinesIn(const std::string& text, std::size_t from, std::size_t to)
{
    return static_cast<int>(std::count(text.begin() + from, text.begin() + to, '\n'));
}

// Moves the comment text[from, to) out of out.code into out.comments.
void TakeComment(const std::string& text, std::size_t from, std::size_t to, std::size_t textFrom, std::size_t textTo,
                 SplitText& out)
{
    out.comments.push_back({1 + LinesIn(text, 0, textFrom), text.substr(textFrom, textTo - textFrom)});
    for (std::size_t i = from; i < to; ++i)
        if (out.code[i] != '\n') out.code[i] = ' ';
}

// The end of the quoted text whose opening quote is at 'at' (one past its
// closing quote); a newline ends a '' or "" text the lexer misread.
std::size_t QuotedEnd(const std::string& text, std::size_t at)
{
    const char quote = text[at];
    std::size_t i = at + 1;
    for (; i < text.size() && text[i] != quote; ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '\n' && quote != '`') return i;
    }
    return std::min(i + 1, text.size());
}

// C, C++, GLSL and JavaScript in text[from, to): comments out, strings
// skipped (C++ raw strings too; a quote after a digit separates digits).
void SplitCLike(const std::string& text, std::size_t from, std::size_t to, bool script, SplitText& out)
{
    std::size_t i = from;
    while (i < to) {
        const char c = text[i];
        const char before = i > 0 ? text[i - 1] : ' ';
        if (StartsWith(text, i, "//")) {
            const std::size_t end = std::min(text.find('\n', i), to);
            TakeComment(text, i, end, i + 2, end, out);
            i = end;
        } else if (StartsWith(text, i, "/*")) {
            const std::size_t close = text.find("*/", i + 2);
            const std::size_t end = close == std::string::npos ? to : std::min(close + 2, to);
            TakeComment(text, i, end, i + 2, close == std::string::npos ? to : close, out);
            i = end;
        } else if (!script && c == 'R' && i + 1 < to && text[i + 1] == '"' &&
                   !std::isalnum(static_cast<unsigned char>(before))) {
            const std::size_t open = text.find('(', i);
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = text.find(close, open);
            i = end == std::string::npos ? to : end + close.size();
        } else if (c == '"' || (c == '\'' && !std::isalnum(static_cast<unsigned char>(before))) ||
                   (script && c == '`')) {
            i = QuotedEnd(text, i);
        } else {
            ++i;
        }
    }
}

// Shell, Python and CMake: a '#' that starts a word outside quotes starts a
// comment; a Python text in triple quotes that opens a line is a docstring.
void SplitHash(const std::string& text, SplitText& out)
{
    std::size_t i = 0;
    bool lineStart = true;  // only blanks since the line began
    while (i < text.size()) {
        const char c = text[i];
        const char before = i > 0 ? text[i - 1] : '\n';
        if (StartsWith(text, i, "\"\"\"") || StartsWith(text, i, "'''")) {
            const std::size_t close = text.find(text.substr(i, 3), i + 3);
            const std::size_t end = close == std::string::npos ? text.size() : close + 3;
            if (lineStart) TakeComment(text, i, end, i + 3, end - 3, out);
            i = end;
        } else if (c == '#' && std::isspace(static_cast<unsigned char>(before))) {
            const std::size_t end = std::min(text.find('\n', i), text.size());
            TakeComment(text, i, end, i + 1, end, out);
            i = end;
        } else if (c == '"' || (c == '\'' && !std::isalnum(static_cast<unsigned char>(before)))) {
            i = QuotedEnd(text, i);
        } else {
            ++i;
        }
        if (c == '\n') lineStart = true;
        else if (!std::isspace(static_cast<unsigned char>(c))) lineStart = false;
    }
}

// Lua: "--" to the line's end outside quotes.
void SplitLua(const std::string& text, SplitText& out)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (StartsWith(text, i, "--")) {
            const std::size_t end = std::min(text.find('\n', i), text.size());
            TakeComment(text, i, end, i + 2, end, out);
            i = end;
        } else if (text[i] == '"' || text[i] == '\'') {
            i = QuotedEnd(text, i);
        } else {
            ++i;
        }
    }
}

// HTML: <!-- --> comments outside <script> elements, JavaScript inside.
void SplitHtml(const std::string& text, SplitText& out)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t comment = text.find("<!--", i);
        const std::size_t script = text.find("<script", i);
        if (comment == std::string::npos && script == std::string::npos) break;
        if (comment < script) {
            const std::size_t close = text.find("-->", comment);
            const std::size_t end = close == std::string::npos ? text.size() : close + 3;
            TakeComment(text, comment, end, comment + 4, end - 3, out);
            i = end;
        } else {
            const std::size_t open = std::min(text.find('>', script), text.size());
            const std::size_t close = std::min(text.find("</script>", open), text.size());
            SplitCLike(text, open, close, true, out);
            i = close;
        }
    }
}

SplitText Split(const std::string& text, Syntax syntax)
{
    SplitText out{{}, text};
    switch (syntax) {
    case Syntax::Markdown: out.comments.push_back({1, text}); break;
    case Syntax::CLike: SplitCLike(text, 0, text.size(), false, out); break;
    case Syntax::Script: SplitCLike(text, 0, text.size(), true, out); break;
    case Syntax::Html: SplitHtml(text, out); break;
    case Syntax::Hash: SplitHash(text, out); break;
    case Syntax::Lua: SplitLua(text, out); break;
    case Syntax::None: break;
    }
    return out;
}

// Whether written names a file of the tree: a path with a folder part
// that is no run-time path, or a bare name of our own.
bool IsClaim(const std::string& written, const std::vector<std::string>& topFolders)
{
    const std::string ext = Extension(written);
    const std::size_t slash = written.find('/');
    if (slash == std::string::npos) {
        if (kBareExtensions.count(ext) == 0) return false;
        return kLibraryStyleExtensions.count(ext) == 0 || std::isupper(static_cast<unsigned char>(written[0]));
    }
    const std::string first = written.substr(0, slash);
    if (kProjectFolders.count(first) != 0 || first.rfind("build", 0) == 0) return false;
    if (written.find("./") != std::string::npos) return false;  // a relative example, "../x.h"
    const bool top = std::find(topFolders.begin(), topFolders.end(), first) != topFolders.end();
    return top || kTreeExtensions.count(ext) != 0;
}

// A C or C++ line that declares or defines symbol: a type, a variable or a
// function of that name, not a use of it.
bool Defines(const std::string& code, const std::string& symbol)
{
    const std::regex type("\\b(struct|class|enum|union|using|namespace|define)\\s+(class\\s+)?" + symbol + "\\b");
    const std::regex declaration(
        "(^|\\n)[ \\t]*(template\\s*<[^>]*>\\s*)?(?!return\\b|else\\b|delete\\b|throw\\b|case\\b)"
        "([\\w:<>,*&]+[ \\t]+)+[*&]*" +
        symbol + "[ \\t]*(\\[|=|\\{|\\(|;)");
    return std::regex_search(code, type) || std::regex_search(code, declaration);
}

TreeIndex IndexTree(const fs::path& root)
{
    TreeIndex tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_u8string();
        const std::string name = it->path().filename().u8string();
        if (it->is_directory()) {
            // Build folders, the page's build output and version control are
            // no part of the source.
            if (name[0] == '.' || (it.depth() == 0 && name.rfind("build", 0) == 0) || rel == "web/dist") {
                it.disable_recursion_pending();
                continue;
            }
            tree.folders.insert(rel);
            if (it.depth() == 0) tree.topFolders.push_back(name);
        } else if (it->is_regular_file()) {
            tree.files.insert(rel);
            tree.byName[name].push_back(rel);
        }
    }
    return tree;
}

// The tree's files a written path names: itself, a file whose path ends
// with it ("core/Log.h"), or the pair a path without extension names
// ("tests/support/ImageFiles"). A folder of that name gives found without
// files.
std::vector<std::string> FilesNamed(const TreeIndex& tree, const std::string& written, bool& found)
{
    std::string path = written;
    while (!path.empty() && path.back() == '/') path.pop_back();
    std::vector<std::string> files;
    if (path.find('/') == std::string::npos) {
        const auto named = tree.byName.find(path);
        if (named != tree.byName.end()) files = named->second;
        found = !files.empty() || tree.folders.count(path) != 0;
        return files;
    }
    const auto matches = [&path](const std::string& candidate) {
        return candidate == path || EndsWith(candidate, "/" + path);
    };
    for (const std::string& file : tree.files) {
        const std::string ext = Extension(file);
        const std::string stem = ext.empty() ? file : file.substr(0, file.size() - ext.size() - 1);
        if (matches(file) || matches(stem)) files.push_back(file);
    }
    found = !files.empty() || std::any_of(tree.folders.begin(), tree.folders.end(), matches);
    return files;
}

}  // namespace

// ---- Public functions ---------------------------------------------------

std::vector<PathClaim> PathClaimsIn(const std::string& file, const std::string& text,
                                    const std::vector<std::string>& topFolders)
{
    // A path or a file name, not inside a longer path, a URL, a placeholder
    // ("<name>.lua", "*.png") or a variable.
    static const std::regex kPath("(^|[^\\w./<>*$%{}~@:\\\\-])([A-Za-z_][\\w.-]*(/[\\w.-]+)*/?)(?![\\w/<>*${])");
    static const std::regex kSymbolClaim("`([A-Za-z_]\\w*)(\\(\\))?`(,\\s*|\\s+\\(|\\s+in\\s+)`([^`\\s]+)`");
    const Syntax syntax = SyntaxOf(file);
    std::vector<PathClaim> claims;
    for (const Prose& prose : Split(text, syntax).comments) {
        const std::string& t = prose.text;
        for (auto m = std::sregex_iterator(t.begin(), t.end(), kPath); m != std::sregex_iterator(); ++m) {
            std::string written = (*m)[2].str();
            while (!written.empty() && written.back() == '.') written.pop_back();
            if (!IsClaim(written, topFolders)) continue;
            claims.push_back({file, prose.line + LinesIn(t, 0, (*m).position(2)), written, ""});
        }
        if (syntax != Syntax::Markdown) continue;
        for (auto m = std::sregex_iterator(t.begin(), t.end(), kSymbolClaim); m != std::sregex_iterator(); ++m) {
            if (!IsClaim((*m)[4].str(), topFolders)) continue;
            claims.push_back({file, prose.line + LinesIn(t, 0, (*m).position(4)), (*m)[4].str(), (*m)[1].str()});
        }
    }
    std::stable_sort(claims.begin(), claims.end(),
                     [](const PathClaim& a, const PathClaim& b) { return a.line < b.line; });
    return claims;
}

std::vector<std::string> FalseClaims(const fs::path& root, const std::vector<AllowedPath>& allowed)
{
    const TreeIndex tree = IndexTree(root);
    std::set<std::string> allowedUsed;
    std::vector<std::string> lies;
    for (const std::string& file : tree.files) {
        if (SyntaxOf(file) == Syntax::None) continue;
        for (const PathClaim& claim : PathClaimsIn(file, ReadFile(root / fs::u8path(file)), tree.topFolders)) {
            const std::string where = claim.file + ":" + std::to_string(claim.line) + " names " + claim.path;
            const auto allow = std::find_if(allowed.begin(), allowed.end(),
                                            [&claim](const AllowedPath& a) { return claim.path == a.path; });
            if (allow != allowed.end()) {
                allowedUsed.insert(allow->path);
                continue;
            }
            bool found = false;
            const std::vector<std::string> files = FilesNamed(tree, claim.path, found);
            if (!found) {
                lies.push_back(where + ", which is not in the source tree");
                continue;
            }
            if (claim.symbol.empty()) continue;
            const bool defined = std::any_of(files.begin(), files.end(), [&](const std::string& named) {
                const std::string text = ReadFile(root / fs::u8path(named));
                const Syntax syntax = SyntaxOf(named);
                if (syntax != Syntax::CLike) return text.find(claim.symbol) != std::string::npos;
                return Defines(Split(text, syntax).code, claim.symbol);
            });
            if (!defined) lies.push_back(where + " as where " + claim.symbol + " is, which it does not define");
        }
    }
    for (const AllowedPath& a : allowed)
        if (allowedUsed.count(a.path) == 0)
            lies.push_back(std::string("the allowed path ") + a.path + " is named nowhere: take it off the list");
    return lies;
}

}  // namespace qel::test
