#version 410 core
// Batched 2D quads: world-space corners with colour, uv, texture slot and
// shape. What the fragments need is packed into as few outputs as possible
// (a software rasteriser sets up and stores every output of every
// triangle): the colour and the slot's settings flat, the uv smooth with
// the shape and nearest filtering, which are the same over the quad.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec4 a_Color;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in uvec2 a_SlotShape;  // texture slot, shape

uniform mat4 u_ViewProjection;
// Per slot: width and height in texels, nearest filtering, repeat wrapping
// (set for batches sampled from the slot array).
uniform vec4 u_SlotTexels[16];

flat out vec4 v_Color;
out vec4 v_UV;         // uv, shape, nearest
flat out vec4 v_Slot;  // the slot's width and height, the slot, repeat

void main()
{
    int slot = clamp(int(a_SlotShape.x), 0, 15);
    vec4 texel = u_SlotTexels[slot];
    v_Color = a_Color;
    v_UV = vec4(a_UV, float(a_SlotShape.y), texel.z);
    v_Slot = vec4(texel.xy, float(slot), texel.w);
    gl_Position = u_ViewProjection * vec4(a_Position, 1.0);
}
