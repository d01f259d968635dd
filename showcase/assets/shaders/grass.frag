#version 410 core
// The showcase's grass blades: root-to-tip colour with dry tips, wrapped sun
// light with translucency, point lights and distance fog; no sun shadow.
in float v_T;
in float v_Variation;
in vec3 v_Normal;
in vec3 v_WorldPos;

uniform vec3 u_BaseColor;
uniform vec3 u_TipColor;
uniform vec3 u_DryColor;
uniform float u_DryAmount;

uniform vec3 u_CameraPos;
uniform vec3 u_SunDir;
uniform vec3 u_SunColor;
uniform vec3 u_SkyColor;
uniform vec3 u_HorizonColor;
uniform vec3 u_GroundColor;
uniform float u_Ambient;
uniform float u_FogDensity;

uniform int u_PointCount;
uniform vec4 u_PointPosRange[8];
uniform vec4 u_PointColor[8];

out vec4 o_Color;

vec3 PointLights(vec3 n, vec3 p, float wrap)
{
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        if (i >= u_PointCount) break;
        vec3 L = u_PointPosRange[i].xyz - p;
        float d = length(L);
        float x = clamp(1.0 - pow(d / u_PointPosRange[i].w, 4.0), 0.0, 1.0);
        float attenuation = x * x / (0.25 * d * d + 1.0);
        float facing = max(dot(n, L / max(d, 1e-4)) * (1.0 - wrap) + wrap, 0.0);
        sum += u_PointColor[i].rgb * facing * attenuation;
    }
    return sum;
}

void main()
{
    vec3 n = dot(v_Normal, v_Normal) > 1e-10 ? normalize(v_Normal) : vec3(0.0, 1.0, 0.0);
    if (!gl_FrontFacing) n = normalize(vec3(-n.x, n.y, -n.z));

    float t = clamp(v_T, 0.0, 1.0);
    vec3 albedo = mix(u_BaseColor, u_TipColor, pow(t, 1.3));
    // No dry amount means no dry blades (smoothstep needs a non-empty range).
    float dry = u_DryAmount > 0.0 ? smoothstep(1.0 - u_DryAmount, 1.0, v_Variation) : 0.0;
    albedo = mix(albedo, u_DryColor * mix(0.6, 1.0, v_T), 0.8 * dry);
    albedo *= 0.85 + 0.3 * fract(7.31 * v_Variation);

    vec3 V = normalize(u_CameraPos - v_WorldPos);
    float ao = mix(0.35, 1.0, smoothstep(0.0, 0.7, v_T));
    float wrapped = max(dot(n, -u_SunDir), 0.0) * 0.65 + 0.35;
    float translucency = pow(max(dot(V, u_SunDir), 0.0), 3.0) * v_T * 0.7;

    vec3 ambient = mix(u_GroundColor, u_SkyColor, 0.65) * u_Ambient;

    vec3 color = albedo * (u_SunColor * (wrapped + translucency) * 0.9 + ambient
                           + PointLights(n, v_WorldPos, 0.5)) * ao;

    vec3 toFrag = v_WorldPos - u_CameraPos;
    float dist = length(toFrag);
    vec3 dir = toFrag / max(dist, 1e-4);
    float sun = max(dot(dir, -u_SunDir), 0.0);
    vec3 fogColor = mix(u_HorizonColor, u_SunColor * 0.9, pow(sun, 8.0) * 0.5);
    float f = 1.0 - exp(-pow(dist * u_FogDensity, 1.6));
    color = mix(color, fogColor, clamp(f, 0.0, 1.0));

    o_Color = vec4(color, 1.0);
}
