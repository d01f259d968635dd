#version 410 core
// Batched 2D quads: texel times tint, with disc and glow masks. The batch's
// textures are layers of one array texture, so each fragment makes one
// lookup whatever its quad's texture (a switch over sampler slots makes a
// software rasteriser sample every slot).
flat in vec4 v_Color;  // one colour per quad
in vec2 v_UV;
// The slot's width and height in texels, negative for nearest filtering
// and repeat wrapping respectively; the slot; the shape (0 rect, 1 disc,
// 2 glow).
flat in vec4 v_Slot;

uniform highp sampler2DArray u_Slots;
uniform float u_SlotSide;  // the array's layers are this many texels a side

out vec4 o_Color;

// The texture occupies the bottom-left width x height texels of its layer;
// wrapping and filtering are done here as the texture's own settings would:
// nearest takes the texel's centre, linear stays at least half a texel from
// the edge, as clamping to the edge samples.
vec4 SampleSlot(vec2 uv)
{
    bool nearest = v_Slot.x < 0.0;
    vec2 size = abs(v_Slot.xy);
    vec2 st = v_Slot.y < 0.0 ? fract(uv) : uv;
    vec2 texel = clamp(st * size, vec2(nearest ? 0.0 : 0.5), size - 0.5);
    texel = nearest ? floor(texel) + 0.5 : texel;
    // A multiply: the reciprocal of a uniform is not a division per fragment.
    return textureLod(u_Slots, vec3(texel * (1.0 / u_SlotSide), v_Slot.z), 0.0);
}

// The shape's alpha: a disc with a rim smoothed over about 1.5 pixels, or
// a soft glow falling with the square of the distance to the rim. Without
// branches: a software rasteriser would run both sides anyway.
float ShapeAlpha(vec2 uv, float shape)
{
    // inside: 1 at the centre, 0 on the rim. The disc is smoothstep's mirror
    // image, 1 - smoothstep(1 - aa, 1, d), in fewer operations.
    float d = 2.0 * length(uv - 0.5);
    float inside = 1.0 - d;
    float t = clamp(inside / (1.5 * fwidth(d)), 0.0, 1.0);
    float disc = t * t * (3.0 - 2.0 * t);
    float glow = max(inside, 0.0) * max(inside, 0.0);
    return shape < 0.5 ? 1.0 : (shape < 1.5 ? disc : glow);
}

void main()
{
    vec4 color = SampleSlot(v_UV) * v_Color;
    color.a *= ShapeAlpha(v_UV, v_Slot.w);
    if (color.a < 0.003)
        discard;
    o_Color = color;
}
