#version 410 core
// Batched 2D quads whose textures do not all fit the layers of one array
// texture (large, mipmapped, or linear and repeating): texel times tint,
// with disc and glow masks, each texture in a slot of its own.
flat in vec4 v_Color;  // one colour per quad
// xy: the uv; zw: the place in the quad from (-1, -1) to (1, 1).
in vec4 v_UV;
// The slot's width and height in texels, negative for nearest filtering
// and repeat wrapping respectively; the slot; the shape (0 rect, 1 disc,
// 2 glow).
flat in vec4 v_Slot;

uniform sampler2D u_Textures[16];

out vec4 o_Color;

// Constant indices only: some drivers reject dynamic sampler-array indexing.
vec4 SampleSlot(int slot, vec2 uv)
{
    switch (slot) {
    case 0: return texture(u_Textures[0], uv);
    case 1: return texture(u_Textures[1], uv);
    case 2: return texture(u_Textures[2], uv);
    case 3: return texture(u_Textures[3], uv);
    case 4: return texture(u_Textures[4], uv);
    case 5: return texture(u_Textures[5], uv);
    case 6: return texture(u_Textures[6], uv);
    case 7: return texture(u_Textures[7], uv);
    case 8: return texture(u_Textures[8], uv);
    case 9: return texture(u_Textures[9], uv);
    case 10: return texture(u_Textures[10], uv);
    case 11: return texture(u_Textures[11], uv);
    case 12: return texture(u_Textures[12], uv);
    case 13: return texture(u_Textures[13], uv);
    case 14: return texture(u_Textures[14], uv);
    case 15: return texture(u_Textures[15], uv);
    }
    return vec4(1.0);
}

// The shape's alpha at q (the quad from -1 to 1): a disc with a rim
// smoothed over about 1.5 pixels, or a soft glow falling with the square of
// the distance to the rim.
float ShapeAlpha(vec2 q, float shape)
{
    // inside: 1 at the centre, 0 on the rim. The disc is smoothstep's mirror
    // image, 1 - smoothstep(1 - aa, 1, d), in fewer operations.
    float d = length(q);
    float inside = 1.0 - d;
    float t = clamp(inside / (1.5 * fwidth(d)), 0.0, 1.0);
    float disc = t * t * (3.0 - 2.0 * t);
    float glow = max(inside, 0.0) * max(inside, 0.0);
    return shape < 0.5 ? 1.0 : (shape < 1.5 ? disc : glow);
}

void main()
{
    vec4 color = SampleSlot(int(v_Slot.z), v_UV.xy) * v_Color;
    color.a *= ShapeAlpha(v_UV.zw, v_Slot.w);
    if (color.a < 0.003)
        discard;
    o_Color = color;
}
