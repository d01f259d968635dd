#version 410 core
// Batched 2D quads: world-space corners with colour, uv, texture slot and
// shape. What the fragments need is packed into as few outputs as possible
// (a software rasteriser sets up and stores every output of every
// triangle, and interpolates each smooth one per fragment): the colour
// and the slot's settings with the shape flat, the uv smooth.
// ARRAY_SAMPLER: the array's own sampler, set for the batch, filters and
// wraps every texture as the texture would, so the uv is taken to the
// texture's corner of its layer here, once per corner.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec4 a_Color;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in uvec2 a_SlotShape;  // texture slot, shape

uniform mat4 u_ViewProjection;
// Per slot: width and height in texels, nearest filtering, repeat wrapping
// (set for batches sampled from the slot array).
uniform vec4 u_SlotTexels[16];
uniform float u_SlotSide;  // the slot array's layers are this many texels a side

flat out vec4 v_Color;
// xy: where to sample (the uv, or with ARRAY_SAMPLER its place in the
// layer); zw: the place in the quad from (-1, -1) to (1, 1), for discs and
// glows.
out vec4 v_UV;
// The slot's width and height in texels, negative for nearest filtering
// and repeat wrapping respectively; the slot; the shape.
flat out vec4 v_Slot;

void main()
{
    int slot = clamp(int(a_SlotShape.x), 0, 15);
    vec4 texel = u_SlotTexels[slot];
    v_Color = a_Color;
#ifdef ARRAY_SAMPLER
    v_UV.xy = a_UV * texel.xy * (1.0 / u_SlotSide);
#else
    v_UV.xy = a_UV;
#endif
    v_UV.zw = 2.0 * a_UV - 1.0;
    v_Slot = vec4(texel.z > 0.5 ? -texel.x : texel.x, texel.w > 0.5 ? -texel.y : texel.y, float(slot),
                  float(a_SlotShape.y));
    gl_Position = u_ViewProjection * vec4(a_Position, 1.0);
}
