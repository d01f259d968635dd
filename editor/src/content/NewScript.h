// A new Lua script for the project, made from the built-in template with the
// typed name filled in.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// Keeps the ASCII letters, digits and "_" of name; the rest must be
// non-empty and not start with a digit. Writes "Scripts/<Name>.lua" in the
// project (the folder is created) unless a file of that name exists, and
// returns that project-relative path. On refusal the result is empty and
// *error (when not null) says why.
std::string CreateScriptFile(const std::string& projectFolder, std::string_view name, std::string* error);
// The name the New Script popup proposes: "MyScript", or "MyScript2",
// "MyScript3"... when the project's Scripts folder has that one.
std::string FreshScriptName(const std::string& projectFolder);

} // namespace qel
