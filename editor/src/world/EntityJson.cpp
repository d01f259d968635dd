// Entity records: value conversions, fallbacks and clamps.
#include "world/EntityJson.h"

#include "core/Log.h"
#include "world/JsonWriters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace qel {

namespace {

// The innermost live NumberFallbackCount on this thread, or null when none lives; each count keeps
// the one it replaced in m_Outer, so nested counts form a stack.
thread_local NumberFallbackCount* t_FallbackCount = nullptr;

// The member under key, or null when obj is not an object or lacks it
// (looked up without inserting).
const Json* FindMember(const Json& obj, const char* key)
{
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    // A null member is treated as absent, so the keyed readers that use this give the fallback for
    // it without counting it.
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// Numbers of every kind and booleans (true is 1) convert to a number.
bool ToDouble(const Json& v, double& out)
{
    // Strings, arrays, objects and nulls return false and leave out untouched; for example, true
    // gives 1.0.
    switch (v.type()) {
    case Json::value_t::number_integer: out = static_cast<double>(v.get_ref<const Json::number_integer_t&>()); return true;
    case Json::value_t::number_unsigned: out = static_cast<double>(v.get_ref<const Json::number_unsigned_t&>()); return true;
    case Json::value_t::number_float: out = v.get_ref<const Json::number_float_t&>(); return true;
    case Json::value_t::boolean: out = v.get_ref<const Json::boolean_t&>() ? 1.0 : 0.0; return true;
    default: return false;
    }
}

// A number beyond the float range takes the fallback, like a saved
// non-finite value: an infinity would spread NaN through every query.
float NarrowToFloat(double d, float fallback)
{
    // NaN fails this test too, because a comparison with NaN is false, so NaN and both infinities
    // take the fallback and are counted; for example, 1e39 gives the fallback while 3.5e38
    // narrows.
    if (std::fabs(d) <= static_cast<double>(FLT_MAX)) return static_cast<float>(d);
    NoteNumberFallback();
    return fallback;
}

// Truncates toward zero and saturates; NaN gives 0.
template <typename Int>
Int SaturatingCast(double d)
{
    // Nothing is counted here; for example, 3.9 gives 3, -3.9 gives -3 and 1e20 gives the type's
    // maximum, while -5 read as uint32 gives 0.
    if (std::isnan(d)) return 0;
    d = std::trunc(d);
    constexpr double kLow = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<Int>::max());
    if (d <= kLow) return std::numeric_limits<Int>::min();
    if (d >= kHigh) return std::numeric_limits<Int>::max();
    return static_cast<Int>(d);
}

// An out-of-range integer saturates instead of taking the fallback, and a null or non-number
// member gives the fallback without being counted.
template <typename Int>
Int GetInteger(const Json& obj, const char* key, Int fallback)
{
    double d = 0.0;
    const Json* m = FindMember(obj, key);
    return m != nullptr && ToDouble(*m, d) ? SaturatingCast<Int>(d) : fallback;
}

// Reads one vec3 component: numbers and booleans convert, a null takes that component's fallback
// and is counted, and any other form throws.
float ElementToFloat(const Json& element, float fallback)
{
    double d = 0.0;
    if (ToDouble(element, d)) return NarrowToFloat(d, fallback);
    // A null stands for a non-finite value that was saved.
    if (element.is_null()) {
        NoteNumberFallback();
        return fallback;
    }
    throw Json::type_error::create(302, "type must be number, but is " + std::string(element.type_name()), &element);
}

// Field lists: each record described once for the reader and the writers,
// keys in ascending order. A third argument says when a key is written.

const auto kMeshFields = [](auto& v, auto& m) {
    // The third argument matters only to the writers; castShadows is written only when it is
    // false, and normalStrength only alongside a normal map.
    v("castShadows", m.castShadows, !m.castShadows);
    v("color", m.color);
    v("emissive", m.emissive);
    v("metallic", m.metallic);
    v("model", m.model, !m.model.empty());
    v("normalMap", m.normalMap, !m.normalMap.empty());
    v("normalStrength", m.normalStrength, !m.normalMap.empty());
    v("rockVariant", m.rockVariant);
    v("roughness", m.roughness);
    v("shape", m.shape);
    v("solid", m.solid);
    v("texture", m.texture, !m.texture.empty());
    // A tiling of exactly 1, the default, is left out of the record.
    v("tiling", m.tiling, m.tiling != 1.0f);
};

const auto kLightFields = [](auto& v, auto& l) {
    v("color", l.color);
    v("intensity", l.intensity);
    v("range", l.range);
    v("type", l.type);
};

const auto kTerrainFields = [](auto& v, auto& t) {
    v("height", t.height);
    v("highColor", t.highColor);
    v("lowColor", t.lowColor);
    v("resolution", t.resolution);
    v("scale", t.scale);
    v("seed", t.seed);
    v("size", t.size);
};

const auto kGrassFields = [](auto& v, auto& g) {
    v("bladeHeight", g.bladeHeight);
    v("bladeWidth", g.bladeWidth);
    v("density", g.density);
    v("depth", g.depth);
    v("rootColor", g.rootColor);
    v("seed", g.seed);
    v("tipColor", g.tipColor);
    v("width", g.width);
    v("windAngle", g.windAngle);
    v("windSpeed", g.windSpeed);
    v("windStrength", g.windStrength);
};

const auto kBehaviourFields = [](auto& v, auto& b) {
    v("bobHeight", b.bobHeight);
    v("bobSpeed", b.bobSpeed);
    v("collectible", b.collectible);
    v("spin", b.spin);
};

const auto kWaterFields = [](auto& v, auto& w) {
    v("deepColor", w.deepColor);
    v("flowSpeed", w.flowSpeed);
    v("foam", w.foam);
    v("foamWidth", w.foamWidth);
    v("kind", w.kind);
    v("oceanSize", w.oceanSize);
    v("opacity", w.opacity);
    // points is a list, read by JsonFieldReader's vector overload, so it is the one field here
    // that does not hold a single value.
    v("points", w.points);
    v("rippleScale", w.rippleScale);
    v("rippleStrength", w.rippleStrength);
    v("riverWidth", w.riverWidth);
    v("shallowColor", w.shallowColor);
    v("waveHeight", w.waveHeight);
    v("waveLength", w.waveLength);
    v("waveSpeed", w.waveSpeed);
    v("windAngle", w.windAngle);
};

const auto kParticlesFields = [](auto& v, auto& p) {
    v("burst", p.burst);
    v("emitting", p.emitting);
    v("endAlpha", p.endAlpha);
    v("endColor", p.endColor);
    v("endSize", p.endSize);
    v("gravity", p.gravity);
    v("lifetime", p.lifetime);
    // Values read here, maxParticles among them, pass through ClampParticleParams in
    // EntityFromJson.
    v("maxParticles", p.maxParticles);
    v("rate", p.rate);
    v("speed", p.speed);
    v("spread", p.spread);
    v("startAlpha", p.startAlpha);
    v("startColor", p.startColor);
    v("startSize", p.startSize);
};

template <typename W>
void WriteScriptProps(W& w, const std::map<std::string, ScriptProperty>& props)
{
    w.BeginObject();
    for (const auto& [name, p] : props) {
        w.Key(name);
        // Each property is written in the JSON form that ReadScriptProps maps back to the same
        // type; an unknown type value is written as its number.
        switch (p.type) {
        case kPropBoolean: w.Bool(p.boolean); break;
        case kPropString: w.String(p.text); break;
        case kPropColor: WriteVec3(w, p.color); break;
        default: w.Number(p.number); break;
        }
    }
    w.EndObject();
}

// Writes the component under key when it is present.
template <typename W, typename Component, typename Fields>
void Optional(W& w, const char* key, const std::optional<Component>& c, Fields fields)
{
    // An absent component writes no key, so on reading the optional stays empty.
    if (!c) return;
    w.Key(key);
    WriteFields(w, *c, fields);
}

MeshComponent MeshFromJson(const Json& j)
{
    MeshComponent m = ReadFields<MeshComponent>(j, kMeshFields);
    // For example, a saved shape of 9 becomes kShapeModel and -2 becomes kShapeCube.
    m.shape = std::clamp(m.shape, static_cast<int>(kShapeCube), static_cast<int>(kShapeModel));
    return m;
}

LightComponent LightFromJson(const Json& j)
{
    LightComponent l = ReadFields<LightComponent>(j, kLightFields);
    // A saved type of 7 becomes kLightSun.
    l.type = std::clamp(l.type, static_cast<int>(kLightPoint), static_cast<int>(kLightSun));
    return l;
}

TerrainComponent TerrainFromJson(const Json& j)
{
    constexpr int kMinResolution = 8;
    constexpr int kMaxResolution = 512;
    TerrainComponent t = ReadFields<TerrainComponent>(j, kTerrainFields);
    // For example, 1000 becomes 512 and 2 becomes 8.
    t.resolution = std::clamp(t.resolution, kMinResolution, kMaxResolution);
    return t;
}

WaterComponent WaterFromJson(const Json& j)
{
    WaterComponent w = ReadFields<WaterComponent>(j, kWaterFields);
    w.kind = std::clamp(w.kind, static_cast<int>(kWaterLake), static_cast<int>(kWaterOcean));
    return w;
}

// The JSON form alone decides a property's type; unusable forms are skipped.
void ReadScriptProps(const Json& props, std::map<std::string, ScriptProperty>& out)
{
    // props is an object here, because EntityFromJson checks for that before calling.
    for (auto it = props.begin(); it != props.end(); ++it) {
        const Json& v = it.value();
        ScriptProperty p;
        // Only this skipped form is counted; an array of the wrong length or an object is skipped
        // at the final else without a count.
        if (v.is_null() || (v.is_number() && !std::isfinite(v.get<double>()))) {
            // The property keeps its script's default.
            NoteNumberFallback();
            continue;
        }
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
    // A null member still creates the component; its reader then sees a non-object, so every field
    // keeps its default, and "mesh": null gives a default mesh.
    const auto it = record.find(key);
    if (it != record.end()) out = read(*it);
}

} // namespace

bool JsonGetBool(const Json& obj, const char* key, bool fallback)
{
    const Json* m = FindMember(obj, key);
    // Only a JSON boolean is accepted, so the number 1 gives the fallback, unlike the number
    // readers, which accept booleans.
    return m != nullptr && m->is_boolean() ? m->get<bool>() : fallback;
}

std::string JsonGetString(const Json& obj, const char* key, std::string fallback)
{
    const Json* m = FindMember(obj, key);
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

// The lookup is done here, not through FindMember, so that a null member can be counted before the
// fallback is returned; a string member gives the fallback uncounted.
float JsonGetFloat(const Json& obj, const char* key, float fallback)
{
    if (!obj.is_object()) return fallback;
    const auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    double d = 0.0;
    if (ToDouble(*it, d)) return NarrowToFloat(d, fallback);
    if (it->is_null()) NoteNumberFallback();
    return fallback;
}

glm::vec3 JsonGetVec3(const Json& obj, const char* key, glm::vec3 fallback)
{
    const Json* m = FindMember(obj, key);
    // May throw through JsonToVec3 when the member is a three-element array holding a string,
    // array or object.
    return m != nullptr ? JsonToVec3(*m, fallback) : fallback;
}

glm::vec3 JsonToVec3(const Json& value, glm::vec3 fallback)
{
    // A wrong length or a non-array gives the whole fallback and is not counted.
    if (!value.is_array() || value.size() != 3) return fallback;
    return {ElementToFloat(value[0], fallback.x), ElementToFloat(value[1], fallback.y),
            ElementToFloat(value[2], fallback.z)};
}

// Makes this count the thread's innermost one, and the destructor restores the outer one, so
// counts must end in the reverse order of their start, as scoped objects do.
NumberFallbackCount::NumberFallbackCount() : m_Outer(std::exchange(t_FallbackCount, this)) {}

NumberFallbackCount::~NumberFallbackCount()
{
    t_FallbackCount = m_Outer;
}

std::string NumberFallbackCount::Note(const std::string& source) const
{
    // With a count of 1 the sentence reads "number was"; with 2 or more it reads "numbers were".
    if (m_Count == 0) return {};
    return Format("{}: {} {} not finite or out of range and took the default", source, m_Count,
                  m_Count == 1 ? "number was" : "numbers were");
}

void NoteNumberFallback()
{
    // With no count alive, the fallback goes unrecorded.
    if (t_FallbackCount != nullptr) ++t_FallbackCount->m_Count;
}

Json Vec3ToJson(glm::vec3 v)
{
    // The components are widened to double, so the array holds JSON floating-point numbers.
    return Json::array({static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
}

template <typename Writer>
void WriteEntityRecord(Writer& w, const Entity& e)
{
    // Keys come out in ascending order, like the field lists, and the runtime members of Entity
    // are never written.
    w.BeginObject();
    Optional(w, "behaviour", e.behaviour, kBehaviourFields);
    Optional(w, "grass", e.grass, kGrassFields);
    w.Key("id");
    w.UInt(e.id);
    Optional(w, "light", e.light, kLightFields);
    Optional(w, "mesh", e.mesh, kMeshFields);
    WriteMember(w, "name", e.name);
    Optional(w, "particles", e.particles, kParticlesFields);
    WriteMember(w, "playerStart", e.playerStart);
    WriteMember(w, "position", e.position);
    if (!e.prefab.empty()) WriteMember(w, "prefab", e.prefab);
    WriteMember(w, "rotation", e.rotation);
    WriteMember(w, "scale", e.scale);
    // scriptProps are written only with a script, which matches the reader, since it looks for
    // them only when script is a string.
    if (!e.script.empty()) {
        WriteMember(w, "script", e.script);
        w.Key("scriptProps");
        WriteScriptProps(w, e.scriptProps);
    }
    Optional(w, "terrain", e.terrain, kTerrainFields);
    WriteMember(w, "visible", e.visible);
    Optional(w, "water", e.water, kWaterFields);
    w.EndObject();
}

// Explicit instantiations, so the definition kept in this file serves the three writers that the
// header names.
template void WriteEntityRecord(JsonTreeWriter&, const Entity&);
template void WriteEntityRecord(JsonTextWriter&, const Entity&);
template void WriteEntityRecord(JsonBytesWriter&, const Entity&);

namespace {

template <typename Component, typename Fields>
Json ToTree(const Component& c, Fields fields)
{
    // Builds a standalone tree of one component from the same field list that the record writer
    // uses.
    JsonTreeWriter w;
    WriteFields(w, c, fields);
    return w.Take();
}

} // namespace

Json TerrainToJson(const TerrainComponent& terrain)
{
    return ToTree(terrain, kTerrainFields);
}

Json WaterToJson(const WaterComponent& water)
{
    return ToTree(water, kWaterFields);
}

Json EntityToJson(const Entity& entity)
{
    JsonTreeWriter w;
    WriteEntityRecord(w, entity);
    return w.Take();
}

void JsonFieldReader::operator()(const char* key, float& value, bool) const
{
    // The current value is the fallback, so ReadFields, which starts from a default-constructed
    // record, keeps each default whose key is missing or unusable.
    value = JsonGetFloat(object, key, value);
}

void JsonFieldReader::operator()(const char* key, int& value, bool) const
{
    value = JsonGetInt(object, key, value);
}

void JsonFieldReader::operator()(const char* key, bool& value, bool) const
{
    value = JsonGetBool(object, key, value);
}

void JsonFieldReader::operator()(const char* key, std::string& value, bool) const
{
    value = JsonGetString(object, key, value);
}

void JsonFieldReader::operator()(const char* key, glm::vec3& value, bool) const
{
    value = JsonGetVec3(object, key, value);
}

void JsonFieldReader::operator()(const char* key, std::vector<glm::vec3>& points, bool) const
{
    // A malformed point stays in place, at the entity's origin.
    const Json* list = FindMember(object, key);
    if (list == nullptr || !list->is_array()) return;
    points.reserve(list->size());
    // Points are appended to the vector, which is empty when it comes from a fresh record; a
    // non-array point becomes [0, 0, 0].
    for (const Json& p : *list) points.push_back(JsonToVec3(p, glm::vec3(0.0f)));
}

Entity EntityFromJson(const Json& record)
{
    Entity e;
    // On a non-object record each of these returns its fallback, which yields a default entity.
    e.id = JsonGetUInt(record, "id", e.id);
    e.name = JsonGetString(record, "name", e.name);
    e.position = JsonGetVec3(record, "position", e.position);
    e.rotation = JsonGetVec3(record, "rotation", e.rotation);
    e.scale = JsonGetVec3(record, "scale", e.scale);
    e.visible = JsonGetBool(record, "visible", e.visible);
    e.playerStart = JsonGetBool(record, "playerStart", e.playerStart);
    // From here on, components and the script are read only from a non-empty object.
    if (!record.is_object() || record.empty()) return e;

    ReadComponent(record, "mesh", e.mesh, MeshFromJson);
    ReadComponent(record, "light", e.light, LightFromJson);
    ReadComponent(record, "terrain", e.terrain, TerrainFromJson);
    // Grass and behaviour have no clamps, so their values are kept as read.
    ReadComponent(record, "grass", e.grass, [](const Json& j) { return ReadFields<GrassComponent>(j, kGrassFields); });
    ReadComponent(record, "behaviour", e.behaviour,
                  [](const Json& j) { return ReadFields<BehaviourComponent>(j, kBehaviourFields); });
    ReadComponent(record, "water", e.water, WaterFromJson);
    ReadComponent(record, "particles", e.particles, [](const Json& j) {
        return ClampParticleParams(ReadFields<ParticlesComponent>(j, kParticlesFields));
    });

    // A non-string script is ignored together with its scriptProps.
    if (const auto script = record.find("script"); script != record.end() && script->is_string()) {
        e.script = script->get<std::string>();
        if (const auto props = record.find("scriptProps"); props != record.end() && props->is_object())
            ReadScriptProps(*props, e.scriptProps);
    }
    e.prefab = JsonGetString(record, "prefab", e.prefab);
    return e;
}

} // namespace qel
