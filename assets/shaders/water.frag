#version 410 core
// Water surface: ripples, flow-mapped rivers, fresnel sky reflection, foam,
// a soft shoreline and distance fog.
in vec3 v_WorldPos;
in vec3 v_Normal;
in vec2 v_Flow;
in float v_Shore;
in float v_Across;
in float v_Crest;

uniform int u_Kind;
uniform float u_Time;
uniform vec3 u_CameraPos;
uniform vec3 u_SunDir;
uniform vec3 u_SunColor;
uniform vec3 u_SkyColor;
uniform vec3 u_HorizonColor;
uniform vec3 u_GroundColor;
uniform float u_Ambient;
uniform float u_FogDensity;

uniform vec3 u_Shallow;
uniform vec3 u_Deep;
uniform float u_Opacity;
uniform float u_WaveHeight;
uniform float u_WaveSpeed;
uniform float u_Ripple;
uniform float u_RippleScale;
uniform float u_FlowSpeed;
uniform float u_Foam;
uniform float u_FoamWidth;
uniform vec2 u_Wind;

out vec4 o_Color;

float Hash(vec2 c)
{
    return fract(sin(dot(c, vec2(127.1, 311.7))) * 43758.5453);
}

float Noise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = p - i;
    vec2 w = f * f * (3.0 - 2.0 * f);
    float a = Hash(i);
    float b = Hash(i + vec2(1.0, 0.0));
    float c = Hash(i + vec2(0.0, 1.0));
    float d = Hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

float Ripples(vec2 p, float t)
{
    vec2 w = u_Wind;
    return 0.5 * Noise(p + w * 0.6 * t)
         + 0.3 * Noise(2.1 * p - vec2(w.y, -w.x) * 0.9 * t)
         + 0.2 * Noise(4.3 * p + vec2(0.7 * t, -0.5 * t));
}

vec2 RippleGradient(vec2 p, float t)
{
    const float e = 0.06;
    float r = Ripples(p, t);
    return vec2(Ripples(p + vec2(e, 0.0), t) - r, Ripples(p + vec2(0.0, e), t) - r) / e;
}

void main()
{
    vec3 N = normalize(v_Normal);
    vec2 xz = v_WorldPos.xz;
    vec2 p = xz * u_RippleScale;
    vec2 flow = v_Flow * u_FlowSpeed;

    vec2 gradient;
    float foamNoise;
    if (u_Kind == 1) {
        // Two flow-mapped layers cross-fade so the pattern never stretches.
        float cycle = 0.35 * u_Time;
        float ph0 = fract(cycle);
        float ph1 = fract(cycle + 0.5);
        float weight = abs(1.0 - 2.0 * ph0);
        float t = 0.2 * u_Time;
        vec2 g0 = RippleGradient(p - 2.0 * ph0 * flow, t);
        vec2 g1 = RippleGradient(p - 2.0 * ph1 * flow + vec2(3.7, 1.3), t);
        gradient = mix(g0, g1, weight) * (0.6 + 0.4 * length(flow));
        foamNoise = mix(Noise(1.3 * xz - 3.0 * ph0 * flow),
                        Noise(1.3 * xz - 3.0 * ph1 * flow + vec2(5.0, 5.0)), weight);
    } else {
        gradient = RippleGradient(p, 0.5 * u_Time * u_WaveSpeed);
        foamNoise = Noise(1.3 * xz + u_Wind * 0.3 * u_Time);
    }

    N = normalize(N + vec3(-gradient.x, 0.0, -gradient.y) * u_Ripple * 0.3);

    vec3 V = normalize(u_CameraPos - v_WorldPos);
    vec3 L = -u_SunDir;
    float fresnel = 0.02 + 0.98 * pow(clamp(1.0 - max(dot(N, V), 0.0), 0.0, 1.0), 5.0);

    float depthBlend = u_Kind == 2 ? 1.0 : smoothstep(0.0, max(3.0 * u_FoamWidth, 1.0), v_Shore);
    vec3 base = mix(u_Shallow, u_Deep, depthBlend);
    vec3 lit = base * (u_SunColor * (0.5 * max(dot(N, L), 0.0) + 0.2)
                       + mix(u_GroundColor, u_SkyColor, 0.6) * u_Ambient);

    vec3 R = reflect(-V, N);
    vec3 sky = mix(u_HorizonColor, u_SkyColor, pow(clamp(R.y, 0.0, 1.0), 0.5));
    float specular = 4.0 * pow(max(dot(R, L), 0.0), 220.0);
    vec3 color = mix(lit, sky, 0.9 * fresnel) + u_SunColor * specular;

    float shoreFoam = 1.0 - smoothstep(0.0, u_FoamWidth, v_Shore + (foamNoise - 0.5) * 0.8 * u_FoamWidth);
    float rapids = u_Kind == 1 ? smoothstep(1.3, 2.4, length(flow)) * smoothstep(0.55, 0.8, foamNoise) : 0.0;
    float crest = u_WaveHeight > 0.001 ? smoothstep(0.45, 0.95, v_Crest) * smoothstep(0.35, 0.7, foamNoise) : 0.0;
    float foam = clamp((shoreFoam * smoothstep(0.3, 0.6, foamNoise + 0.25) + rapids + crest) * u_Foam, 0.0, 1.0);
    color = mix(color, vec3(0.93, 0.97, 1.0) * (0.6 * u_SunColor + 0.4), foam);

    float alpha = max(mix(u_Opacity, 1.0, 0.7 * fresnel), foam);
    if (u_Kind != 2) alpha *= smoothstep(0.0, 0.18, v_Shore);

    vec3 toFrag = v_WorldPos - u_CameraPos;
    float dist = length(toFrag);
    vec3 dir = toFrag / max(dist, 1e-4);
    float sun = max(dot(dir, -u_SunDir), 0.0);
    vec3 fogColor = mix(u_HorizonColor, u_SunColor * 0.9, pow(sun, 8.0) * 0.5);
    float f = 1.0 - exp(-pow(dist * u_FogDensity, 1.6));
    color = mix(color, fogColor, clamp(f, 0.0, 1.0));

    o_Color = vec4(color, alpha);
}
