#version 410 core
// Instanced grass blades: distance thinning, wind, and bending away from
// interactors.
layout(location = 0) in vec2 a_Blade;   // side -1..1, height fraction t 0..1
layout(location = 1) in vec4 i_PosRot;  // root xyz, facing angle
layout(location = 2) in vec4 i_Params;  // height scale, width scale, lod rank, variation

uniform mat4 u_ViewProjection;
uniform vec3 u_CameraPos;
uniform float u_Time;

uniform float u_BladeHeight;
uniform float u_BladeWidth;
uniform vec2 u_WindDir;
uniform float u_WindStrength;
uniform float u_WindSpeed;
uniform float u_GustScale;
uniform float u_Flutter;
uniform float u_LodStart;
uniform float u_LodEnd;
uniform float u_MaxDistance;
uniform float u_InteractRadius;
uniform float u_InteractStrength;
uniform int u_InteractorCount;
uniform vec4 u_Interactors[4];

out float v_T;
out float v_Variation;
out vec3 v_Normal;
out vec3 v_WorldPos;

float Hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float Noise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = p - i;
    vec2 w = f * f * (3.0 - 2.0 * f);
    return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), w.x),
               mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0, 1.0)), w.x), w.y);
}

// smoothstep with a zero or reversed range read as a step at e0, the same
// rule the CPU side uses for its thinning.
float Ramp(float e0, float e1, float x)
{
    return e1 > e0 ? smoothstep(e0, e1, x) : step(e0, x);
}

void main()
{
    vec3 root = i_PosRot.xyz;
    float heightScale = i_Params.x;
    float widthScale = i_Params.y;
    float rank = i_Params.z;
    float variation = i_Params.w;
    float t = a_Blade.y;

    float dist = length(root.xz - u_CameraPos.xz);
    float lod = Ramp(u_LodStart, u_LodEnd, dist);
    float keep = clamp((1.0 - 0.9 * lod - rank) * 15.0, 0.0, 1.0)
               * (1.0 - Ramp(0.85 * u_MaxDistance, u_MaxDistance, dist));

    float height = u_BladeHeight * heightScale * keep;
    float width = u_BladeWidth * widthScale * (1.0 + 2.5 * lod);

    vec2 facing = vec2(cos(i_PosRot.w), sin(i_PosRot.w));
    vec2 side = vec2(-facing.y, facing.x);
    float taper = 1.0 - 0.4 * t * t;
    vec3 sideways = vec3(side.x, 0.0, side.y) * a_Blade.x * width * taper;

    float phase = dot(root.xz, u_WindDir) * u_GustScale - u_Time * u_WindSpeed;
    float g = 0.5 * sin(phase) + 0.5;
    float gust = 0.8 * g * g + 0.45 * Noise(0.08 * root.xz - u_WindDir * u_Time * u_WindSpeed * 0.6);
    float flutter = sin(5.0 * u_Time + 40.0 * variation + 1.3 * root.x) * u_Flutter;
    vec2 bend = u_WindDir * (gust + flutter) * u_WindStrength + facing * (0.12 + 0.25 * variation);

    for (int i = 0; i < 4; ++i) {
        if (i >= u_InteractorCount) break;
        vec3 p = u_Interactors[i].xyz;
        vec2 away = root.xz - p.xz;
        float e = length(away);
        float vertical = 1.0 - smoothstep(1.5, 3.0, abs(root.y - p.y));
        float push = (1.0 - Ramp(0.0, u_InteractRadius, e)) * u_InteractStrength * vertical;
        bend += (e > 1e-4 ? away / e : facing) * push * 1.8;
    }

    float bendLength = length(bend);
    float amount = min(bendLength, 1.6);
    bend = bendLength > 1e-4 ? bend / bendLength * amount : vec2(0.0);

    float k = t * t;
    vec3 offset = vec3(bend.x, 0.0, bend.y) * k * height;
    float up = t * height * (1.0 - 0.35 * amount * k);
    vec3 world = root + sideways + vec3(0.0, up, 0.0) + offset;

    v_Normal = normalize(mix(vec3(facing.x, 0.0, facing.y), vec3(0.0, 1.0, 0.0), 0.55)
                         + vec3(bend.x, 0.0, bend.y) * 0.3);
    v_T = t;
    v_Variation = variation;
    v_WorldPos = world;
    gl_Position = u_ViewProjection * vec4(world, 1.0);
}
