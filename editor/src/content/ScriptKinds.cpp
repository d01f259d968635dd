// Object scripts told from level scripts by their text.
#include "content/ScriptKinds.h"

#include "core/FileRead.h"
#include "world/ProjectFiles.h"

#include <algorithm>

namespace qel {

bool IsObjectScriptText(const std::string& text)
{
    // This is a plain substring search, so the name also counts inside a comment or a string.
    return text.find("self.entity") != std::string::npos;
}

std::vector<ScriptChoice> LevelScriptChoices(const std::string& projectFolder, const std::vector<std::string>& scripts)
{
    std::vector<ScriptChoice> choices;
    choices.reserve(scripts.size());
    for (const std::string& path : scripts) {
        const FileRead file = ReadFileBytes(ResolveProjectPath(projectFolder, path));
        choices.push_back({path, file.ok && IsObjectScriptText(file.text)});
    }
    // The partition is stable, so each group keeps the input list's order. A read failure left
    // objectScript false, which puts that file in the first group.
    std::stable_partition(choices.begin(), choices.end(), [](const ScriptChoice& c) { return !c.objectScript; });
    return choices;
}

} // namespace qel
