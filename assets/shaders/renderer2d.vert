#version 410 core
// Batched 2D quads: world-space corners with colour, uv, texture slot and
// shape. What is the same over a quad is passed flat, and the slot's texel
// settings are looked up here, once per corner rather than per fragment.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec4 a_Color;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in float a_TexIndex;
layout(location = 4) in float a_Shape;

uniform mat4 u_ViewProjection;
// Per slot: width and height in texels, nearest filtering, repeat wrapping
// (set for batches sampled from the slot array).
uniform vec4 u_SlotTexels[16];

flat out vec4 v_Color;
out vec2 v_UV;
flat out int v_TexIndex;
flat out int v_Shape;
flat out vec4 v_SlotTexel;

void main()
{
    v_Color = a_Color;
    v_UV = a_UV;
    v_TexIndex = int(a_TexIndex + 0.5);
    v_Shape = int(a_Shape + 0.5);
    v_SlotTexel = u_SlotTexels[clamp(v_TexIndex, 0, 15)];
    gl_Position = u_ViewProjection * vec4(a_Position, 1.0);
}
