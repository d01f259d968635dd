// Entity records: value conversions, fallbacks and clamps.
#include "world/EntityJson.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace qel {

namespace {

// The member under key, or null when obj is not an object or lacks it
// (looked up without inserting).
const Json* Member(const Json& obj, const char* key)
{
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// Numbers of every kind and booleans (true is 1) convert to a number.
bool ToDouble(const Json& v, double& out)
{
    switch (v.type()) {
    case Json::value_t::number_integer: out = static_cast<double>(v.get_ref<const Json::number_integer_t&>()); return true;
    case Json::value_t::number_unsigned: out = static_cast<double>(v.get_ref<const Json::number_unsigned_t&>()); return true;
    case Json::value_t::number_float: out = v.get_ref<const Json::number_float_t&>(); return true;
    case Json::value_t::boolean: out = v.get_ref<const Json::boolean_t&>() ? 1.0 : 0.0; return true;
    default: return false;
    }
}

// Beyond the float range becomes an infinity, as the hardware would round.
float NarrowToFloat(double d)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (d > static_cast<double>(FLT_MAX)) return kInf;
    if (d < -static_cast<double>(FLT_MAX)) return -kInf;
    return static_cast<float>(d);
}

// Truncates toward zero and saturates; NaN gives 0.
template <typename Int>
Int SaturatingCast(double d)
{
    if (std::isnan(d)) return 0;
    d = std::trunc(d);
    constexpr double kLow = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<Int>::max());
    if (d <= kLow) return std::numeric_limits<Int>::min();
    if (d >= kHigh) return std::numeric_limits<Int>::max();
    return static_cast<Int>(d);
}

template <typename Int>
Int GetInteger(const Json& obj, const char* key, Int fallback)
{
    double d = 0.0;
    const Json* m = Member(obj, key);
    return m != nullptr && ToDouble(*m, d) ? SaturatingCast<Int>(d) : fallback;
}

float ElementToFloat(const Json& element, float fallback)
{
    double d = 0.0;
    if (ToDouble(element, d)) return NarrowToFloat(d);
    // A null can only come from a non-finite value we wrote ourselves.
    if (element.is_null()) return fallback;
    throw Json::type_error::create(302, "type must be number, but is " + std::string(element.type_name()), &element);
}

Json Number(float f)
{
    return static_cast<double>(f);
}

Json MeshToJson(const MeshComponent& m)
{
    Json j = {{"shape", m.shape},
              {"color", Vec3ToJson(m.color)},
              {"emissive", Number(m.emissive)},
              {"rockVariant", m.rockVariant},
              {"solid", m.solid},
              {"roughness", Number(m.roughness)},
              {"metallic", Number(m.metallic)}};
    if (!m.castShadows) j["castShadows"] = false;
    if (!m.model.empty()) j["model"] = m.model;
    if (!m.texture.empty()) j["texture"] = m.texture;
    if (!m.normalMap.empty()) {
        j["normalMap"] = m.normalMap;
        j["normalStrength"] = Number(m.normalStrength);
    }
    if (m.tiling != 1.0f) j["tiling"] = Number(m.tiling);
    return j;
}

Json LightToJson(const LightComponent& l)
{
    return {{"type", l.type}, {"color", Vec3ToJson(l.color)}, {"intensity", Number(l.intensity)}, {"range", Number(l.range)}};
}

Json GrassToJson(const GrassComponent& g)
{
    return {{"width", Number(g.width)},
            {"depth", Number(g.depth)},
            {"density", Number(g.density)},
            {"bladeHeight", Number(g.bladeHeight)},
            {"bladeWidth", Number(g.bladeWidth)},
            {"rootColor", Vec3ToJson(g.rootColor)},
            {"tipColor", Vec3ToJson(g.tipColor)},
            {"windStrength", Number(g.windStrength)},
            {"windSpeed", Number(g.windSpeed)},
            {"windAngle", Number(g.windAngle)},
            {"seed", g.seed}};
}

Json BehaviourToJson(const BehaviourComponent& b)
{
    return {{"spin", Vec3ToJson(b.spin)},
            {"bobHeight", Number(b.bobHeight)},
            {"bobSpeed", Number(b.bobSpeed)},
            {"collectible", b.collectible}};
}

Json ScriptPropertyToJson(const ScriptProperty& p)
{
    switch (p.type) {
    case kPropBoolean: return p.boolean;
    case kPropString: return p.text;
    case kPropColor: return Vec3ToJson(p.color);
    default: return p.number;
    }
}

MeshComponent MeshFromJson(const Json& j)
{
    MeshComponent m;
    m.shape = std::clamp(JsonGetInt(j, "shape", m.shape), static_cast<int>(kShapeCube), static_cast<int>(kShapeModel));
    m.color = JsonGetVec3(j, "color", m.color);
    m.emissive = JsonGetFloat(j, "emissive", m.emissive);
    m.rockVariant = JsonGetInt(j, "rockVariant", m.rockVariant);
    m.solid = JsonGetBool(j, "solid", m.solid);
    m.model = JsonGetString(j, "model", m.model);
    m.texture = JsonGetString(j, "texture", m.texture);
    m.tiling = JsonGetFloat(j, "tiling", m.tiling);
    m.castShadows = JsonGetBool(j, "castShadows", m.castShadows);
    m.roughness = JsonGetFloat(j, "roughness", m.roughness);
    m.metallic = JsonGetFloat(j, "metallic", m.metallic);
    m.normalMap = JsonGetString(j, "normalMap", m.normalMap);
    m.normalStrength = JsonGetFloat(j, "normalStrength", m.normalStrength);
    return m;
}

LightComponent LightFromJson(const Json& j)
{
    LightComponent l;
    l.type = std::clamp(JsonGetInt(j, "type", l.type), static_cast<int>(kLightPoint), static_cast<int>(kLightSun));
    l.color = JsonGetVec3(j, "color", l.color);
    l.intensity = JsonGetFloat(j, "intensity", l.intensity);
    l.range = JsonGetFloat(j, "range", l.range);
    return l;
}

TerrainComponent TerrainFromJson(const Json& j)
{
    constexpr int kMinResolution = 8;
    constexpr int kMaxResolution = 512;
    TerrainComponent t;
    t.size = JsonGetFloat(j, "size", t.size);
    t.resolution = std::clamp(JsonGetInt(j, "resolution", t.resolution), kMinResolution, kMaxResolution);
    t.height = JsonGetFloat(j, "height", t.height);
    t.scale = JsonGetFloat(j, "scale", t.scale);
    t.seed = JsonGetInt(j, "seed", t.seed);
    t.lowColor = JsonGetVec3(j, "lowColor", t.lowColor);
    t.highColor = JsonGetVec3(j, "highColor", t.highColor);
    return t;
}

GrassComponent GrassFromJson(const Json& j)
{
    GrassComponent g;
    g.width = JsonGetFloat(j, "width", g.width);
    g.depth = JsonGetFloat(j, "depth", g.depth);
    g.density = JsonGetFloat(j, "density", g.density);
    g.bladeHeight = JsonGetFloat(j, "bladeHeight", g.bladeHeight);
    g.bladeWidth = JsonGetFloat(j, "bladeWidth", g.bladeWidth);
    g.rootColor = JsonGetVec3(j, "rootColor", g.rootColor);
    g.tipColor = JsonGetVec3(j, "tipColor", g.tipColor);
    g.windStrength = JsonGetFloat(j, "windStrength", g.windStrength);
    g.windSpeed = JsonGetFloat(j, "windSpeed", g.windSpeed);
    g.windAngle = JsonGetFloat(j, "windAngle", g.windAngle);
    g.seed = JsonGetInt(j, "seed", g.seed);
    return g;
}

BehaviourComponent BehaviourFromJson(const Json& j)
{
    BehaviourComponent b;
    b.spin = JsonGetVec3(j, "spin", b.spin);
    b.bobHeight = JsonGetFloat(j, "bobHeight", b.bobHeight);
    b.bobSpeed = JsonGetFloat(j, "bobSpeed", b.bobSpeed);
    b.collectible = JsonGetBool(j, "collectible", b.collectible);
    return b;
}

WaterComponent WaterFromJson(const Json& j)
{
    WaterComponent w;
    w.kind = std::clamp(JsonGetInt(j, "kind", w.kind), static_cast<int>(kWaterLake), static_cast<int>(kWaterOcean));
    if (const Json* points = Member(j, "points"); points != nullptr && points->is_array()) {
        w.points.reserve(points->size());
        // A malformed point stays in place, at the entity's origin.
        for (const Json& p : *points) w.points.push_back(JsonToVec3(p, glm::vec3(0.0f)));
    }
    w.riverWidth = JsonGetFloat(j, "riverWidth", w.riverWidth);
    w.oceanSize = JsonGetFloat(j, "oceanSize", w.oceanSize);
    w.shallowColor = JsonGetVec3(j, "shallowColor", w.shallowColor);
    w.deepColor = JsonGetVec3(j, "deepColor", w.deepColor);
    w.opacity = JsonGetFloat(j, "opacity", w.opacity);
    w.waveHeight = JsonGetFloat(j, "waveHeight", w.waveHeight);
    w.waveLength = JsonGetFloat(j, "waveLength", w.waveLength);
    w.waveSpeed = JsonGetFloat(j, "waveSpeed", w.waveSpeed);
    w.rippleStrength = JsonGetFloat(j, "rippleStrength", w.rippleStrength);
    w.rippleScale = JsonGetFloat(j, "rippleScale", w.rippleScale);
    w.flowSpeed = JsonGetFloat(j, "flowSpeed", w.flowSpeed);
    w.foam = JsonGetFloat(j, "foam", w.foam);
    w.foamWidth = JsonGetFloat(j, "foamWidth", w.foamWidth);
    w.windAngle = JsonGetFloat(j, "windAngle", w.windAngle);
    return w;
}

// The JSON form alone decides a property's type; unusable forms are skipped.
void ReadScriptProps(const Json& props, std::map<std::string, ScriptProperty>& out)
{
    for (auto it = props.begin(); it != props.end(); ++it) {
        const Json& v = it.value();
        ScriptProperty p;
        if (v.is_number()) {
            p.type = kPropNumber;
            p.number = v.get<double>();
        } else if (v.is_boolean()) {
            p.type = kPropBoolean;
            p.boolean = v.get<bool>();
        } else if (v.is_string()) {
            p.type = kPropString;
            p.text = v.get<std::string>();
        } else if (v.is_array() && v.size() == 3) {
            p.type = kPropColor;
            p.color = JsonToVec3(v, p.color);
        } else {
            continue;
        }
        out.emplace(it.key(), std::move(p));
    }
}

// Reads a component when its key is present, whatever the member's value.
template <typename Component, typename Reader>
void ReadComponent(const Json& record, const char* key, std::optional<Component>& out, Reader read)
{
    const auto it = record.find(key);
    if (it != record.end()) out = read(*it);
}

} // namespace

bool JsonGetBool(const Json& obj, const char* key, bool fallback)
{
    const Json* m = Member(obj, key);
    return m != nullptr && m->is_boolean() ? m->get<bool>() : fallback;
}

std::string JsonGetString(const Json& obj, const char* key, std::string fallback)
{
    const Json* m = Member(obj, key);
    return m != nullptr && m->is_string() ? m->get<std::string>() : fallback;
}

std::uint32_t JsonGetUInt(const Json& obj, const char* key, std::uint32_t fallback)
{
    return GetInteger(obj, key, fallback);
}

int JsonGetInt(const Json& obj, const char* key, int fallback)
{
    return GetInteger(obj, key, fallback);
}

float JsonGetFloat(const Json& obj, const char* key, float fallback)
{
    double d = 0.0;
    const Json* m = Member(obj, key);
    return m != nullptr && ToDouble(*m, d) ? NarrowToFloat(d) : fallback;
}

glm::vec3 JsonGetVec3(const Json& obj, const char* key, glm::vec3 fallback)
{
    const Json* m = Member(obj, key);
    return m != nullptr ? JsonToVec3(*m, fallback) : fallback;
}

glm::vec3 JsonToVec3(const Json& value, glm::vec3 fallback)
{
    if (!value.is_array() || value.size() != 3) return fallback;
    return {ElementToFloat(value[0], fallback.x), ElementToFloat(value[1], fallback.y),
            ElementToFloat(value[2], fallback.z)};
}

Json Vec3ToJson(glm::vec3 v)
{
    return Json::array({Number(v.x), Number(v.y), Number(v.z)});
}

Json TerrainToJson(const TerrainComponent& t)
{
    return {{"size", Number(t.size)},
            {"resolution", t.resolution},
            {"height", Number(t.height)},
            {"scale", Number(t.scale)},
            {"seed", t.seed},
            {"lowColor", Vec3ToJson(t.lowColor)},
            {"highColor", Vec3ToJson(t.highColor)}};
}

Json WaterToJson(const WaterComponent& w)
{
    Json points = Json::array();
    for (const glm::vec3& p : w.points) points.push_back(Vec3ToJson(p));
    return {{"kind", w.kind},
            {"points", std::move(points)},
            {"riverWidth", Number(w.riverWidth)},
            {"oceanSize", Number(w.oceanSize)},
            {"shallowColor", Vec3ToJson(w.shallowColor)},
            {"deepColor", Vec3ToJson(w.deepColor)},
            {"opacity", Number(w.opacity)},
            {"waveHeight", Number(w.waveHeight)},
            {"waveLength", Number(w.waveLength)},
            {"waveSpeed", Number(w.waveSpeed)},
            {"rippleStrength", Number(w.rippleStrength)},
            {"rippleScale", Number(w.rippleScale)},
            {"flowSpeed", Number(w.flowSpeed)},
            {"foam", Number(w.foam)},
            {"foamWidth", Number(w.foamWidth)},
            {"windAngle", Number(w.windAngle)}};
}

Json EntityToJson(const Entity& e)
{
    Json j = {{"id", e.id},
              {"name", e.name},
              {"position", Vec3ToJson(e.position)},
              {"rotation", Vec3ToJson(e.rotation)},
              {"scale", Vec3ToJson(e.scale)},
              {"visible", e.visible},
              {"playerStart", e.playerStart}};
    if (e.mesh) j["mesh"] = MeshToJson(*e.mesh);
    if (e.light) j["light"] = LightToJson(*e.light);
    if (e.terrain) j["terrain"] = TerrainToJson(*e.terrain);
    if (e.grass) j["grass"] = GrassToJson(*e.grass);
    if (e.behaviour) j["behaviour"] = BehaviourToJson(*e.behaviour);
    if (e.water) j["water"] = WaterToJson(*e.water);
    if (!e.script.empty()) {
        j["script"] = e.script;
        Json props = Json::object();
        for (const auto& [name, prop] : e.scriptProps) props[name] = ScriptPropertyToJson(prop);
        j["scriptProps"] = std::move(props);
    }
    if (!e.prefab.empty()) j["prefab"] = e.prefab;
    return j;
}

Entity EntityFromJson(const Json& record)
{
    Entity e;
    e.id = JsonGetUInt(record, "id", e.id);
    e.name = JsonGetString(record, "name", e.name);
    e.position = JsonGetVec3(record, "position", e.position);
    e.rotation = JsonGetVec3(record, "rotation", e.rotation);
    e.scale = JsonGetVec3(record, "scale", e.scale);
    e.visible = JsonGetBool(record, "visible", e.visible);
    e.playerStart = JsonGetBool(record, "playerStart", e.playerStart);
    if (!record.is_object() || record.empty()) return e;

    ReadComponent(record, "mesh", e.mesh, MeshFromJson);
    ReadComponent(record, "light", e.light, LightFromJson);
    ReadComponent(record, "terrain", e.terrain, TerrainFromJson);
    ReadComponent(record, "grass", e.grass, GrassFromJson);
    ReadComponent(record, "behaviour", e.behaviour, BehaviourFromJson);
    ReadComponent(record, "water", e.water, WaterFromJson);

    if (const auto script = record.find("script"); script != record.end() && script->is_string()) {
        e.script = script->get<std::string>();
        if (const auto props = record.find("scriptProps"); props != record.end() && props->is_object())
            ReadScriptProps(*props, e.scriptProps);
    }
    e.prefab = JsonGetString(record, "prefab", e.prefab);
    return e;
}

} // namespace qel
