// The walking level, its probe script and the probe's lines read back.
#include "WalkProbe.h"

#include <sstream>

namespace qel::test {

// Builds a level with a single entity: flat terrain 400 across at height 0, plus the game mode
// script the run should load.
World FlatWalkLevel(const std::string& gameModeScript)
{
    constexpr float kGroundSize = 400.0f;
    World level;
    Entity* ground = level.CreateEntity("Ground");
    ground->terrain.emplace();
    ground->terrain->size = kGroundSize;
    ground->terrain->height = 0.0f;
    level.settings.gameModeScript = gameModeScript;
    return level;
}

// The probe prints a line only when the key state or the position to three decimals changes, so a
// standing player adds no lines. With slow set, a dt under 0.099 grows the loop by a fifth
// (100000, 120000, 144000), and any longer frame shrinks it by 3%.
std::string WalkProbeScript(bool slow, bool freeCursor)
{
    // The game's step stops growing at a tenth of a second: a slow probe
    // grows its loop until its frames take that long, and eases off after.
    return std::string("local Probe = {}\n"
                       "local slow = ") +
           (slow ? "true" : "false") +
           "\n"
           "function Probe:Start()\n" +
           (freeCursor ? "    Qel.SetCursorFree(true)\n" : "") +
           "    self.frame = 0\n"
           "    self.seen = ''\n"
           "    self.work = 100000\n"
           "end\n"
           "function Probe:Update(dt)\n"
           "    self.frame = self.frame + 1\n"
           "    if slow then\n"
           "        if dt < 0.099 then self.work = math.floor(self.work * 1.2) else self.work = math.floor(self.work * 0.97) end\n"
           "        local sum = 0\n"
           "        for i = 1, self.work do sum = sum + i end\n"
           "    end\n"
           "    local x, y, z = Qel.GetPlayerPosition()\n"
           "    local line = string.format('%s %.3f %.3f', Qel.KeyDown('W') and 'down' or 'up', x, z)\n"
           "    if line ~= self.seen then\n"
           "        self.seen = line\n"
           "        print('probe ' .. self.frame .. ' ' .. line)\n"
           "    end\n"
           "end\n"
           "return Probe\n";
}

// Lines without the mark are skipped, and any text before the mark, such as a log prefix, is
// ignored.
std::vector<WalkStep> WalkSteps(const std::vector<std::string>& lines)
{
    constexpr const char* kMark = "probe ";
    std::vector<WalkStep> steps;
    for (const std::string& line : lines) {
        const std::size_t at = line.find(kMark);
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + std::char_traits<char>::length(kMark)));
        WalkStep s;
        std::string state;
        // A line "probe 12 down 1.500 -3.250" becomes frame 12, down, x 1.5, z -3.25. Any state
        // other than "down" counts as up, and a line whose fields fail to parse is dropped.
        if (fields >> s.frame >> state >> s.x >> s.z) {
            s.down = state == "down";
            steps.push_back(s);
        }
    }
    return steps;
}

} // namespace qel::test
