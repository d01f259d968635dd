#version 410 core
// Sky: gradient from the horizon up to the zenith and down to the ground,
// with the sun's disk and halo.
in vec2 v_Ndc;

uniform mat4 u_InvViewProjection;
uniform vec3 u_CameraPos;
uniform vec3 u_SunDir;
uniform vec3 u_SunColor;
uniform vec3 u_SkyColor;
uniform vec3 u_HorizonColor;
uniform vec3 u_GroundColor;

out vec4 o_Color;

void main()
{
    vec4 q = u_InvViewProjection * vec4(v_Ndc, 1.0, 1.0);
    vec3 dir = normalize(q.xyz / q.w - u_CameraPos);
    float up = dir.y;
    vec3 color;
    if (up >= 0.0)
        color = mix(u_HorizonColor, u_SkyColor, pow(clamp(up, 0.0, 1.0), 0.45));
    else
        color = mix(u_HorizonColor, u_GroundColor * 0.8, clamp(-4.0 * up, 0.0, 1.0));
    float sun = max(dot(dir, -u_SunDir), 0.0);
    color += u_SunColor * pow(sun, 900.0) * 6.0 + u_SunColor * pow(sun, 12.0) * 0.25;
    o_Color = vec4(color, 1.0);
}
