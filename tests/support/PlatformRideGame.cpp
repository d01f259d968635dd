// The platform ride game: the guide's recipe, a probe script and the level.
#include "PlatformRideGame.h"

#include "core/Assets.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "TestSupport.h"

namespace qel::test {

namespace {

// Runs before the platform's own script (it comes first in the level), so
// it sees the platform and the player as the last frame showed them. The
// offset is taken once the player has landed on the platform.
constexpr const char* kProbe = R"(local Probe = {}

function Probe:Start()
    self.platform = Qel.Find("Platform")
    self.frames = 0
    self.worst = 0
end

function Probe:Update(dt)
    self.frames = self.frames + 1
    local px, py, pz = Qel.GetPlayerPosition()
    local x, y, z = self.platform:GetPosition()
    if self.frames == 10 then
        self.dx, self.dy, self.dz = px - x, py - y, pz - z
    elseif self.frames > 10 then
        local ex, ey, ez = px - x - self.dx, py - y - self.dy, pz - z - self.dz
        self.worst = math.max(self.worst, math.sqrt(ex * ex + ey * ey + ez * ez))
    end
    if self.frames == FRAMES then
        if self.worst < 0.01 then
            print("KEPT")
        else
            print(string.format("ride strayed %.3f m", self.worst))
        end
    end
end

return Probe
)";

// Replaces the first occurrence of what in a copy of text. The probe's placeholders FRAMES and
// KEPT each occur once in its code (the search is case-sensitive, so self.frames is not matched).
std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    text.replace(text.find(what), what.size(), with);
    return text;
}

} // namespace

// Cuts from the embedded scripting guide the first Lua block that opens with local Platform = {}.
// A missing guide is read as empty text, and a guide without such a block gives an empty string.
std::string GuidePlatformRecipe()
{
    const char* guide = GetEmbeddedAsset("docs/SCRIPTING.md");
    const std::string text = guide != nullptr ? guide : "";
    const std::string open = "```lua\nlocal Platform = {}";
    const std::size_t begin = text.find(open);
    if (begin == std::string::npos) return "";
    const std::size_t end = text.find("\n```", begin + open.size());
    // begin + 7 skips the seven characters of the fence line "```lua\n", and end + 1 keeps the
    // newline before the closing fence, so the script runs from local Platform through its last
    // line's newline.
    return text.substr(begin + 7, end + 1 - (begin + 7));
}

std::string WritePlatformRideGame(const std::filesystem::path& project, bool upDown)
{
    WriteFile(project / "Scripts/Platform.lua", GuidePlatformRecipe());
    // The frame count and the verdict line come from the header's constants, so a test reading the
    // output looks for the same words the probe prints.
    WriteFile(project / "Scripts/RideProbe.lua",
              Replaced(Replaced(kProbe, "FRAMES", std::to_string(kRideFrames)), "KEPT", kRideKept));
    World level;
    // The order of creation matters: the probe comes before the platform, which is what its timing
    // relies on.
    level.CreateEntity("Probe")->script = "Scripts/RideProbe.lua";
    Entity* ground = level.CreateEntity("Ground");
    ground->terrain.emplace();
    ground->terrain->height = 0.0f;
    Entity* platform = level.CreateEntity("Platform");
    platform->position = {0.0f, 2.0f, -4.0f};
    platform->scale = {3.0f, 0.4f, 3.0f};
    platform->mesh.emplace();
    platform->script = "Scripts/Platform.lua";
    // seconds keeps its default property type and sets only its number. upDown is typed boolean,
    // so the recipe gets true or false.
    ScriptProperty seconds;
    seconds.number = 2.0;
    platform->scriptProps["seconds"] = seconds;
    ScriptProperty lift;
    lift.type = kPropBoolean;
    lift.boolean = upDown;
    platform->scriptProps["upDown"] = lift;
    Entity* start = level.CreateEntity("Player Start");
    start->playerStart = true;
    // The start stands on the platform's top, with its height taken from the world bounds' max. x
    // and z then move it 0.4 m along +x and 0.2 m along -z from the platform's centre, inside the
    // top.
    start->position = Entity::WorldBounds(*platform).max;
    start->position.x = platform->position.x + 0.4f;
    start->position.z = platform->position.z - 0.2f;
    return SceneToJson(level);
}

} // namespace qel::test
