// Which of the project's scripts are written for an object and which for
// the level (its Game Mode or Game Instance). The scripting guide's
// convention: only an object's script has `self.entity`, so a script whose
// text names it is an object script. The level's script pickers list the
// others first and mark these.
#pragma once

#include <string>
#include <vector>

namespace qel {

struct ScriptChoice
{
    std::string path;  // project-relative, as the project's list gives it
    bool objectScript = false;
};

// The text names `self.entity`.
bool IsObjectScriptText(const std::string& text);

// The scripts, level scripts first, each group in the list's order. A file
// that cannot be read counts as a level script.
std::vector<ScriptChoice> LevelScriptChoices(const std::string& projectFolder, const std::vector<std::string>& scripts);

} // namespace qel
