#version 410 core
// Particles: one camera-facing square per instance.
layout(location = 0) in vec2 a_Corner;          // -1..1
layout(location = 1) in vec4 i_PositionSize;    // centre xyz, side in metres
layout(location = 2) in vec4 i_Color;

uniform mat4 u_ViewProjection;
uniform vec3 u_CameraRight;
uniform vec3 u_CameraUp;

out vec2 v_Corner;
out vec4 v_Color;

void main()
{
    vec3 offset = (u_CameraRight * a_Corner.x + u_CameraUp * a_Corner.y) * (0.5 * i_PositionSize.w);
    v_Corner = a_Corner;
    v_Color = i_Color;
    gl_Position = u_ViewProjection * vec4(i_PositionSize.xyz + offset, 1.0);
}
