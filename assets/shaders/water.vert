#version 410 core
// Water surface: Gerstner waves that calm down near the shore.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec2 a_Flow;
layout(location = 2) in float a_Shore;
layout(location = 3) in float a_Across;

uniform mat4 u_ViewProjection;
uniform float u_Time;
uniform float u_WaveHeight;
uniform float u_WaveLength;
uniform float u_WaveSpeed;
uniform vec2 u_Wind;

out vec3 v_WorldPos;
out vec3 v_Normal;
out vec2 v_Flow;
out float v_Shore;
out float v_Across;
out float v_Crest;

vec2 Rotate(vec2 d, float a)
{
    return vec2(d.x * cos(a) - d.y * sin(a), d.x * sin(a) + d.y * cos(a));
}

void Gerstner(vec2 dir, float wavelength, float amplitude, vec3 p,
              inout vec3 offset, inout vec3 tangent, inout vec3 binormal)
{
    vec2 d = normalize(dir);
    float k = 6.2831853 / wavelength;
    float c = sqrt(9.8 / k) * u_WaveSpeed;
    float f = k * (dot(d, p.xz) - c * u_Time);
    float q = 0.16 / (k * amplitude + 1e-4);
    float s = sin(f);
    float co = cos(f);
    float ka = k * amplitude;
    offset += vec3(q * amplitude * d.x * co, amplitude * s, q * amplitude * d.y * co);
    tangent += vec3(-q * d.x * d.x * ka * s, d.x * ka * co, -q * d.x * d.y * ka * s);
    binormal += vec3(-q * d.x * d.y * ka * s, d.y * ka * co, -q * d.y * d.y * ka * s);
}

void main()
{
    vec3 offset = vec3(0.0);
    vec3 tangent = vec3(1.0, 0.0, 0.0);
    vec3 binormal = vec3(0.0, 0.0, 1.0);

    if (u_WaveHeight > 0.001) {
        float H = u_WaveHeight;
        float L = u_WaveLength;
        Gerstner(u_Wind, L, 0.50 * H, a_Position, offset, tangent, binormal);
        Gerstner(Rotate(u_Wind, 0.6), 0.62 * L, 0.28 * H, a_Position, offset, tangent, binormal);
        Gerstner(Rotate(u_Wind, -0.5), 0.37 * L, 0.15 * H, a_Position, offset, tangent, binormal);
        Gerstner(Rotate(u_Wind, 1.2), 0.23 * L, 0.07 * H, a_Position, offset, tangent, binormal);
    }

    // Calm water along the shore.
    float fade = clamp(a_Shore / 4.0, 0.0, 1.0);
    offset *= fade;
    tangent = mix(vec3(1.0, 0.0, 0.0), tangent, fade);
    binormal = mix(vec3(0.0, 0.0, 1.0), binormal, fade);

    v_Crest = u_WaveHeight > 0.001 ? offset.y / u_WaveHeight : 0.0;
    vec3 world = a_Position + offset;
    v_WorldPos = world;
    v_Normal = normalize(cross(binormal, tangent));
    v_Flow = a_Flow;
    v_Shore = a_Shore;
    v_Across = a_Across;
    gl_Position = u_ViewProjection * vec4(world, 1.0);
}
