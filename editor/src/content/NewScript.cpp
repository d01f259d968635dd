// New scripts from the template "starter/Scripts/NewScript.lua", whose
// every "$NAME" stands for the script's name.
#include "content/NewScript.h"

#include "core/Assets.h"
#include "world/ProjectFiles.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace qel {

namespace {

constexpr const char* kProposedScriptName = "MyScript";

// Keeps only ASCII letters, digits and "_", dropping every other byte, so "My Door!" gives
// "MyDoor"; an empty result is refused by CreateScriptFile.
std::string KeepNameCharacters(std::string_view typed)
{
    std::string name;
    for (const char c : typed) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes above 127 are never letters here, whatever the locale.
        if (u < 128 && (std::isalnum(u) || c == '_')) name += c;
    }
    return name;
}

std::string FillTemplate(std::string text, const std::string& name)
{
    constexpr std::string_view kPlaceholder = "$NAME";
    // The search resumes just past the inserted name, so text inside a replacement is never
    // searched again; "$NAME.new()" with "Door" gives "Door.new()".
    for (std::size_t at = text.find(kPlaceholder); at != std::string::npos;
         at = text.find(kPlaceholder, at + name.size())) {
        text.replace(at, kPlaceholder.size(), name);
    }
    return text;
}

// Answers empty so a refusal can be returned directly as CreateScriptFile's result.
std::string Refuse(std::string* error, std::string message)
{
    if (error != nullptr) *error = std::move(message);
    return {};
}

} // namespace

std::string CreateScriptFile(const std::string& projectFolder, std::string_view typed, std::string* error)
{
    const std::string name = KeepNameCharacters(typed);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return Refuse(error, "Use letters, numbers and _ only, starting with a letter (e.g. MyDoor).");

    const fs::path folder = fs::u8path(projectFolder) / "Scripts";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path file = folder / (name + ".lua");
    // A status error leaves ec set, so the name counts as free and the write below is tried.
    const fs::file_status status = fs::status(file, ec);
    if (!ec && status.type() != fs::file_type::not_found)
        return Refuse(error, "A script called " + name + ".lua already exists.");

    // Without the embedded template the script is written empty.
    const char* templ = GetEmbeddedAsset("starter/Scripts/NewScript.lua");
    if (!WriteTextFile(file, FillTemplate(templ != nullptr ? templ : "", name)))
        return Refuse(error, "Could not write " + file.u8string());
    return "Scripts/" + name + ".lua";
}

std::string FreshScriptName(const std::string& projectFolder)
{
    const fs::path folder = fs::u8path(projectFolder) / "Scripts";
    std::error_code ec;
    std::string name = kProposedScriptName;
    // A status error makes exists false and ends the search; with MyScript.lua and MyScript2.lua
    // present the answer is "MyScript3".
    for (int n = 2; fs::exists(folder / (name + ".lua"), ec); ++n)
        name = std::string(kProposedScriptName) + std::to_string(n);
    return name;
}

} // namespace qel
