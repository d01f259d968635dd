// The camera game: its level, its probe and the probe's lines read back.
#include "CameraGame.h"

#include "world/SceneFile.h"
#include "world/World.h"

#include "TestSupport.h"

#include <sstream>

namespace qel::test {

namespace {

// WriteCameraGame swaps START for the case's code; every printed line begins with kMark, which
// CameraLines searches for.
constexpr const char* kProbe = R"(local Probe = {}

function Probe:Start()
    self.frame = 0
    START
end

function Probe:Update(dt)
    self.frame = self.frame + 1
    local dx, dy, dz = Qel.GetLookDirection()
    local cx, cy, cz = Qel.GetCamera()
    print(string.format("camera %d %.4f %.4f %.4f at %.4f %.4f %.4f", self.frame, dx, dy, dz, cx, cy, cz))
end

return Probe
)";

constexpr const char* kMark = "camera ";

// The entity belongs to level; it gets only a position, a scale and a mesh with colour and
// emissive glow.
Entity& AddBox(World& level, const std::string& name, const glm::vec3& centre, const glm::vec3& scale,
               const glm::vec3& color, float glow)
{
    Entity* box = level.CreateEntity(name);
    box->position = centre;
    box->scale = scale;
    box->mesh.emplace();
    box->mesh->color = color;
    box->mesh->emissive = glow;
    return *box;
}

}  // namespace

std::string WriteCameraGame(const std::filesystem::path& project, const std::string& startCode)
{
    std::string probe = kProbe;
    // 5 is the length of "START"; only its first occurrence is replaced.
    probe.replace(probe.find("START"), 5, startCode);
    WriteFile(project / "Scripts/CameraProbe.lua", probe);
    World level;
    // The script path matches the file just written under project.
    level.CreateEntity("Probe")->script = "Scripts/CameraProbe.lua";
    Entity* ground = level.CreateEntity("Ground");
    ground->terrain.emplace();
    ground->terrain->height = 0.0f;
    level.CreateEntity("Start")->playerStart = true;
    AddBox(level, "Red", kCameraGameRedBox, glm::vec3(2.0f), {1.0f, 0.0f, 0.0f}, 1.0f);
    // A cube's box is 0.51 of its scale each way: z from 1.995 to 2.505.
    AddBox(level, "Wall", {0.0f, 2.0f, 2.25f}, {10.0f, 4.0f, 0.5f}, {0.1f, 0.2f, 0.9f}, 0.5f);
    return SceneToJson(level);
}

std::vector<CameraLine> CameraLines(const std::string& text)
{
    std::vector<CameraLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(kMark);
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + std::char_traits<char>::length(kMark)));
        CameraLine c;
        std::string word;
        fields >> c.frame >> c.look.x >> c.look.y >> c.look.z >> word >> c.camera.x >> c.camera.y >> c.camera.z;
        // A line cut short, or without "at" between the two vectors, fails the read and is
        // dropped.
        if (fields && word == "at") lines.push_back(c);
    }
    return lines;
}

bool IsRedBox(int r, int g, int b) { return r > 150 && g < 90 && b < 90; }

// Blue must top red by more than 50 and green by more than 30, so a grey or white pixel never
// counts.
bool IsWall(int r, int g, int b) { return b > 120 && b > r + 50 && b > g + 30; }

// Red must exceed green, and green exceed blue, each by more than 20.
bool IsCapsule(int r, int g, int b) { return r > 90 && r > g + 20 && g > b + 20; }

// The square starts at (x - half, y - half) and is 2 * half wide and high; e.g. half 4 about (240,
// 202) starts at (236, 198).
int CountAround(const Image& image, int x, int y, int half, bool (*colour)(int, int, int))
{
    return CountPixels(image, x - half, y - half, 2 * half, 2 * half, colour);
}

}  // namespace qel::test
