// The shape every project is given when the editor starts on it: the core
// folders, the starter scripts and the scripting guide, and for a new
// project (one without a "Levels" folder) the starter prefabs and levels.
#pragma once

#include <string>

namespace qel {

// Writes what is missing into the project folder (created when needed).
// Starter scripts and "SCRIPTING.md" are written only where no file of that
// name exists, so a user's edits are never overwritten. Failures are
// skipped silently: the editor starts with whatever exists.
void EnsureProjectScaffold(const std::string& projectFolder);

} // namespace qel
