// The probe game: its scripts, its level and the lines it prints.
#include "ProbeGame.h"

#include "world/SceneFile.h"
#include "world/World.h"

#include "TestSupport.h"

#include <sstream>

namespace qel::test {

namespace {

// One stage after another, each started by a timer of the one before, so
// the lines come in one order whatever the frames' lengths. The steps are
// short enough that a frame of the longest step (0.1 s) cannot carry the
// glider over the box unseen.
constexpr const char* kConductor = R"(local Probe = {}

function Probe:Start()
    print(string.format('probe: level time at start %.2f', Qel.LevelTime()))
    local runs = (Qel.LoadData('probe runs') or 0) + 1
    Qel.SaveData('probe runs', runs)
    Qel.SaveData('probe scratch', {kept = true})
    Qel.DeleteData('probe scratch')
    print('probe: run ' .. runs .. ', scratch ' .. tostring(Qel.LoadData('probe scratch')))
    local hit, _, hy, _, distance = Qel.Raycast(0, 5, -10, 0, -1, 0, 20)
    print(string.format('probe: ray hit %s at height %.1f, %.1f m away', hit:GetName(), hy, distance))
    print('probe: ray past everything ' .. select('#', Qel.Raycast(0, 5, -10, 0, 1, 0, 20)))
    Qel.After(0.01, function() print('probe: cancelled timer fired') end):Cancel()
    self.entity:RotateTo(0, 90, 0, 0.2, 'inout')
    self.entity:ScaleTo(3, 0.2, 'out')
    local count = 0
    local every
    every = Qel.Every(0.02, function()
        count = count + 1
        if count == 3 then
            every:Cancel()
            Qel.After(0.05, function() self:Glide(count) end)
        end
    end)
end

function Probe:Glide(count)
    print(string.format('probe: every stopped at %d, level time past 0.1 %s', count, tostring(Qel.LevelTime() >= 0.1)))
    Qel.Find('Glider'):MoveTo(4, 1, -10, 0.5)
    Qel.After(0.6, function() self:Ride() end)
end

function Probe:Ride()
    local platform = Qel.Find('Platform')
    local x, y, z = platform:GetPosition()
    local from = Qel.GetPlayerPosition()
    platform:MoveTo(x + 2, y + 1, z, 0.3)
    Qel.After(0.45, function()
        local to = Qel.GetPlayerPosition()
        local px = platform:GetPosition()
        print(string.format('probe: platform moved %.1f m, player carried %.1f m', px - x, to - from))
        local _, yaw = self.entity:GetRotation()
        print(string.format('probe: turned to %.1f, scaled to %.1f', yaw, (self.entity:GetScale())))
        print('probe: done')
    end)
end

return Probe
)";

// Logs both ends of each touch with the scripted object's own name first. Box and Glider both run
// it, so one touch gives two lines, and ProbeGameLines expects Box's line before Glider's.
constexpr const char* kToucher = R"(local Toucher = {}
function Toucher:OnTouch(other) print('probe: touch ' .. self.entity:GetName() .. ' ' .. other:GetName()) end
function Toucher:OnTouchEnd(other) print('probe: touch end ' .. self.entity:GetName() .. ' ' .. other:GetName()) end
return Toucher
)";

// Adds a box with a mesh at the given position and scale. It returns the entity so the caller can
// attach a script.
Entity* AddBox(World& level, const char* name, const glm::vec3& at, const glm::vec3& scale)
{
    Entity* e = level.CreateEntity(name);
    e->position = at;
    e->scale = scale;
    e->mesh.emplace();
    return e;
}

} // namespace

std::string WriteProbeGame(const std::filesystem::path& project)
{
    // The scripts are written under the project before the scene text is built; the scene refers
    // to them only by project path.
    WriteFile(project / "Scripts/Probe.lua", kConductor);
    WriteFile(project / "Scripts/Toucher.lua", kToucher);
    World level;
    // The probe is created ahead of every object it later finds by name.
    level.CreateEntity("Probe")->script = "Scripts/Probe.lua";
    Entity* ground = level.CreateEntity("Ground");
    ground->terrain.emplace();
    ground->terrain->height = 0.0f;
    // Box is what the conductor's ray from height 5 straight down at x 0, z -10 lands on. The
    // expected line puts its top at 2.0, which is 3.0 m below the ray's start.
    AddBox(level, "Box", {0.0f, 1.0f, -10.0f}, glm::vec3(2.0f))->script = "Scripts/Toucher.lua";
    // Glider starts 4 m along -x from Box on the same row and glides to x 4, right through Box.
    // That gives one touch and one touch-end line for each of the two.
    AddBox(level, "Glider", {-4.0f, 1.0f, -10.0f}, glm::vec3(1.0f))->script = "Scripts/Toucher.lua";
    // Platform has no script of its own. The conductor's Ride moves it 2 m along x and 1 m up.
    Entity* platform = AddBox(level, "Platform", {6.0f, 2.0f, -4.0f}, {3.0f, 0.4f, 3.0f});
    Entity* start = level.CreateEntity("Player Start");
    start->playerStart = true;
    // The start is the platform's top centre, so the player rides it and is expected to be carried
    // the same 2.0 m.
    start->position = Entity::WorldBounds(*platform).max;
    start->position.x = platform->position.x;
    start->position.z = platform->position.z;
    return SceneToJson(level);
}

// Only the run number changes between runs. Scratch is deleted before it is read, so it prints
// nil, and the upward ray hits nothing, so the count of Raycast's results is 0.
std::vector<std::string> ProbeGameLines(int run)
{
    return {
        "probe: level time at start 0.00",
        "probe: run " + std::to_string(run) + ", scratch nil",
        "probe: ray hit Box at height 2.0, 3.0 m away",
        "probe: ray past everything 0",
        "probe: every stopped at 3, level time past 0.1 true",
        "probe: touch Box Glider",
        "probe: touch Glider Box",
        "probe: touch end Box Glider",
        "probe: touch end Glider Box",
        "probe: platform moved 2.0 m, player carried 2.0 m",
        "probe: turned to 90.0, scaled to 3.0",
        kProbeDone,
    };
}

// Keeps each line from its first kProbePrefix onwards, so whatever the log puts before the prefix
// does not matter. Lines without the prefix are dropped.
std::vector<std::string> ProbeLinesIn(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t at = line.find(kProbePrefix);
        if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
}

} // namespace qel::test
