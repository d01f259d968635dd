#version 410 core
// The showcase's lit meshes: Lambert sun, hemisphere ambient, up to 8 point
// lights and distance fog; no shadows, no PBR, no normal maps.
in vec3 v_WorldPos;
in vec3 v_Normal;
in vec2 v_UV;
in vec3 v_Color;

uniform vec4 u_Color;
uniform float u_Emissive;
uniform int u_UseTexture;
uniform float u_Tiling;
uniform sampler2D u_Texture;

uniform vec3 u_SunDir;
uniform vec3 u_SunColor;
uniform vec3 u_SkyColor;
uniform vec3 u_HorizonColor;
uniform vec3 u_GroundColor;
uniform float u_Ambient;
uniform float u_FogDensity;
uniform vec3 u_CameraPos;

uniform int u_PointCount;
uniform vec4 u_PointPosRange[8];
uniform vec4 u_PointColor[8];

out vec4 o_Color;

void main()
{
    vec3 n = normalize(v_Normal);
    vec3 albedo = u_Color.rgb * v_Color;
    if (u_UseTexture == 1) albedo *= texture(u_Texture, v_UV * u_Tiling).rgb;

    float sun = max(dot(n, -u_SunDir), 0.0);
    vec3 hemisphere = mix(u_GroundColor, u_SkyColor, n.y * 0.5 + 0.5) * u_Ambient;

    vec3 light = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        if (i >= u_PointCount) break;
        vec3 toL = u_PointPosRange[i].xyz - v_WorldPos;
        float d = length(toL);
        float x = clamp(1.0 - pow(d / u_PointPosRange[i].w, 4.0), 0.0, 1.0);
        float attenuation = x * x / (0.25 * d * d + 1.0);
        light += u_PointColor[i].rgb * max(dot(n, toL / max(d, 0.0001)), 0.0) * attenuation;
    }

    vec3 color = albedo * (u_SunColor * sun + hemisphere + light) + albedo * u_Emissive;

    vec3 toFrag = v_WorldPos - u_CameraPos;
    float dist = length(toFrag);
    vec3 dir = toFrag / max(dist, 0.0001);
    vec3 fogColor = mix(u_HorizonColor, 0.9 * u_SunColor, pow(max(dot(dir, -u_SunDir), 0.0), 8.0) * 0.5);
    float f = 1.0 - exp(-pow(dist * u_FogDensity, 1.6));
    color = mix(color, fogColor, clamp(f, 0.0, 1.0));

    o_Color = vec4(color, u_Color.a);
}
