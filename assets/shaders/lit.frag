#version 410 core
// Lit meshes: GGX shading with one shadowed sun, up to 8 point lights,
// a sky-coloured ambient term and distance fog, all in linear colour.
in vec3 v_WorldPos;
in vec3 v_Normal;
in vec2 v_UV;
in vec3 v_Color;

uniform vec4 u_Color;
uniform float u_Emissive;
uniform int u_UseTexture;
uniform sampler2D u_Texture;
uniform float u_Tiling;
uniform float u_Roughness;
uniform float u_Metallic;
uniform int u_UseNormalMap;
uniform sampler2D u_NormalMap;
uniform float u_NormalStrength;

uniform vec3 u_SunDir;
uniform vec3 u_SunColor;
uniform vec3 u_SkyColor;
uniform vec3 u_HorizonColor;
uniform vec3 u_GroundColor;
uniform float u_Ambient;
uniform float u_FogDensity;
uniform vec3 u_CameraPos;

uniform int u_ShadowOn;
uniform sampler2DShadow u_ShadowMap;
uniform mat4 u_LightVP;
uniform float u_ShadowTexel;

const int MAX_POINT_LIGHTS = 8;
uniform int u_PointCount;
uniform vec4 u_PointPosRange[MAX_POINT_LIGHTS];
uniform vec4 u_PointColor[MAX_POINT_LIGHTS];

out vec4 o_Color;

const float PI = 3.14159265;

vec3 g_N;
vec3 g_V;
vec3 g_Diffuse;
vec3 g_F0;
float g_Rough;
float g_NdotV;

vec3 PerturbNormal(vec3 n, vec2 uv)
{
    vec3 m = texture(u_NormalMap, uv).xyz * 2.0 - 1.0;
    m.xy *= u_NormalStrength;
    vec3 dp1 = dFdx(v_WorldPos);
    vec3 dp2 = dFdy(v_WorldPos);
    vec2 duv1 = dFdx(uv);
    vec2 duv2 = dFdy(uv);
    vec3 a = cross(dp2, n);
    vec3 b = cross(n, dp1);
    vec3 T = a * duv1.x + b * duv2.x;
    vec3 B = a * duv1.y + b * duv2.y;
    float s = inversesqrt(max(max(dot(T, T), dot(B, B)), 1e-12));
    return normalize(mat3(T * s, B * s, n) * m);
}

// Cook-Torrance with GGX; the diffuse term is deliberately not divided by pi.
vec3 Brdf(vec3 L)
{
    float NdotL = max(dot(g_N, L), 0.0);
    if (NdotL <= 0.0) return vec3(0.0);
    vec3 H = normalize(g_V + L);
    float NdotH = max(dot(g_N, H), 0.0);
    float VdotH = max(dot(g_V, H), 0.0);
    float a = g_Rough * g_Rough;
    float a2 = a * a;
    float dd = NdotH * NdotH * (a2 - 1.0) + 1.0;
    float D = a2 / (PI * dd * dd);
    float k = (g_Rough + 1.0) * (g_Rough + 1.0) / 8.0;
    float G = (g_NdotV / (g_NdotV * (1.0 - k) + k)) * (NdotL / (NdotL * (1.0 - k) + k));
    vec3 F = g_F0 + (1.0 - g_F0) * pow(clamp(1.0 - VdotH, 0.0, 1.0), 5.0);
    vec3 spec = D * G * F / (4.0 * g_NdotV * NdotL + 1e-4);
    return ((1.0 - F) * g_Diffuse + spec * PI) * NdotL;
}

float SunShadow()
{
    if (u_ShadowOn == 0) return 1.0;
    // A 6 cm normal offset keeps lit surfaces from shadowing themselves.
    vec4 lp = u_LightVP * vec4(v_WorldPos + g_N * 0.06, 1.0);
    vec3 c = lp.xyz / lp.w * 0.5 + 0.5;
    if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
    float ref = c.z - 0.0015;
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(u_ShadowMap, vec3(c.xy + vec2(x, y) * u_ShadowTexel, ref));
    float sh = sum / 9.0;
    vec2 e = min(c.xy, 1.0 - c.xy);
    float fade = smoothstep(0.0, 0.08, min(e.x, e.y));
    return mix(1.0, sh, fade);
}

void main()
{
    vec3 n = dot(v_Normal, v_Normal) > 1e-10 ? normalize(v_Normal) : vec3(0.0, 1.0, 0.0);
    vec2 uv = v_UV * u_Tiling;
    if (!gl_FrontFacing) n = -n;
    if (u_UseNormalMap == 1) n = PerturbNormal(n, uv);
    g_N = n;

    vec3 albedo = u_Color.rgb * v_Color;
    if (u_UseTexture == 1) albedo *= texture(u_Texture, uv).rgb;
    g_Rough = clamp(u_Roughness, 0.04, 1.0);
    float metal = clamp(u_Metallic, 0.0, 1.0);
    g_Diffuse = albedo * (1.0 - metal);
    g_F0 = mix(vec3(0.04), albedo, metal);
    g_V = normalize(u_CameraPos - v_WorldPos);
    g_NdotV = max(dot(n, g_V), 1e-4);

    vec3 color = Brdf(-u_SunDir) * u_SunColor * SunShadow();

    for (int i = 0; i < MAX_POINT_LIGHTS; ++i) {
        if (i >= u_PointCount) break;
        vec3 toL = u_PointPosRange[i].xyz - v_WorldPos;
        float dist = length(toL);
        float x = clamp(1.0 - pow(dist / u_PointPosRange[i].w, 4.0), 0.0, 1.0);
        float atten = x * x / (dist * dist * 0.25 + 1.0);
        color += Brdf(toL / max(dist, 1e-4)) * u_PointColor[i].rgb * atten;
    }

    float fresnelEdge = pow(clamp(1.0 - g_NdotV, 0.0, 1.0), 5.0);
    vec3 Fa = g_F0 + (max(vec3(1.0 - g_Rough), g_F0) - g_F0) * fresnelEdge;
    vec3 hemi = mix(u_GroundColor, u_SkyColor, n.y * 0.5 + 0.5) * u_Ambient;
    vec3 R = reflect(-g_V, n);
    vec3 skyRefl = mix(u_GroundColor, mix(u_HorizonColor, u_SkyColor, smoothstep(0.0, 0.6, R.y)),
                       smoothstep(-0.15, 0.05, R.y));
    vec3 env = mix(skyRefl, mix(u_GroundColor, u_SkyColor, 0.6), g_Rough * g_Rough) * u_Ambient * 1.6;
    color += g_Diffuse * hemi * (1.0 - Fa) + env * Fa * (1.0 - 0.6 * g_Rough);

    color += albedo * u_Emissive;

    vec3 toP = v_WorldPos - u_CameraPos;
    float dist = length(toP);
    vec3 dir = toP / max(dist, 1e-4);
    float sunAmount = max(dot(dir, -u_SunDir), 0.0);
    vec3 fogColor = mix(u_HorizonColor, u_SunColor * 0.9, pow(sunAmount, 8.0) * 0.5);
    float f = 1.0 - exp(-pow(dist * u_FogDensity, 1.6));
    color = mix(color, fogColor, clamp(f, 0.0, 1.0));

    o_Color = vec4(color, u_Color.a);
}
