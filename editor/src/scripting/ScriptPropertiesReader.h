// The script properties reader behind the editor's Details panel: runs a
// script file in a small throw-away sandbox of its own and reports the
// defaults its Properties table declares, cached per file until the file's
// modification time changes.
#pragma once

#include "world/Entity.h"

#include <string>
#include <utility>
#include <vector>

namespace qel {

struct ScriptInfo
{
    bool ok = false;    // the file ran and returned a table
    std::string error;  // empty when ok
    // The readable Properties entries, in ascending byte order of their names.
    std::vector<std::pair<std::string, ScriptProperty>> properties;
};

// path is the script's full file name. The record lives in the cache for the
// rest of the program; the next call with the same path may overwrite it.
const ScriptInfo& ReadScriptProperties(const std::string& path);

} // namespace qel
