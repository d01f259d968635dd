#version 410 core
// Post-processing, one pass per mode: 0 bright pass, 1 downsample,
// 2 upsample, 3 final composite (bloom, exposure, tone curve, vignette).
in vec2 v_UV;

uniform int u_Mode;
uniform sampler2D u_Source;
uniform sampler2D u_Bloom;
uniform vec2 u_Texel;
uniform float u_Threshold;
uniform float u_Exposure;
uniform float u_BloomStrength;
uniform float u_Vignette;

out vec4 o_Color;

// A bad pixel (NaN or infinite) turns black, so it never spreads through the bloom.
vec3 Clean(vec3 c)
{
    if (any(isnan(c)) || any(isinf(c))) return vec3(0.0);
    return clamp(c, 0.0, 1000.0);
}

vec3 Box4(vec2 uv)
{
    vec3 sum = Clean(texture(u_Source, uv + u_Texel * vec2(-1.0, -1.0)).rgb);
    sum += Clean(texture(u_Source, uv + u_Texel * vec2(1.0, -1.0)).rgb);
    sum += Clean(texture(u_Source, uv + u_Texel * vec2(-1.0, 1.0)).rgb);
    sum += Clean(texture(u_Source, uv + u_Texel * vec2(1.0, 1.0)).rgb);
    return sum * 0.25;
}

vec3 Tap(vec2 uv, float x, float y)
{
    return texture(u_Source, uv + u_Texel * vec2(x, y)).rgb;
}

// Soft shoulder: values below k pass unchanged, larger ones approach 1.
float ToneMap(float x)
{
    const float k = 0.75;
    if (x < k) return x;
    return k + (1.0 - k) * (1.0 - exp(-(x - k) / (1.0 - k)));
}

void main()
{
    if (u_Mode == 0) {
        vec3 c = Box4(v_UV);
        float bright = max(c.r, max(c.g, c.b));
        float knee = 0.25 * u_Threshold;
        float soft = clamp(bright - u_Threshold + knee, 0.0, 2.0 * knee);
        soft = soft * soft / (4.0 * knee + 1e-4);
        float weight = max(soft, bright - u_Threshold) / max(bright, 1e-4);
        o_Color = vec4(min(c * weight, vec3(64.0)), 1.0);
    } else if (u_Mode == 1) {
        o_Color = vec4(Box4(v_UV), 1.0);
    } else if (u_Mode == 2) {
        vec3 sum = Tap(v_UV, 0.0, 0.0) * 4.0;
        sum += (Tap(v_UV, -1.0, 0.0) + Tap(v_UV, 1.0, 0.0) + Tap(v_UV, 0.0, -1.0) + Tap(v_UV, 0.0, 1.0)) * 2.0;
        sum += Tap(v_UV, -1.0, -1.0) + Tap(v_UV, 1.0, -1.0) + Tap(v_UV, -1.0, 1.0) + Tap(v_UV, 1.0, 1.0);
        o_Color = vec4(sum / 16.0, 1.0);
    } else {
        vec3 c = Clean(texture(u_Source, v_UV).rgb) + Clean(texture(u_Bloom, v_UV).rgb) * u_BloomStrength;
        c *= u_Exposure;
        c = vec3(ToneMap(c.r), ToneMap(c.g), ToneMap(c.b));
        vec2 d = v_UV - 0.5;
        c *= 1.0 - u_Vignette * smoothstep(0.2, 0.8, 2.0 * dot(d, d));
        o_Color = vec4(c, 1.0);
    }
}
