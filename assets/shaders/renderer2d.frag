#version 410 core
// Batched 2D quads: texel times tint, with disc and glow masks. The batch's
// textures are layers of one array texture, so each fragment makes one
// lookup whatever its quad's texture (a switch over sampler slots makes a
// software rasteriser sample every slot). A software rasteriser runs every
// line for every fragment, branches included, so what a batch does not
// need is left out of its variant:
// ARRAY_SAMPLER: the array's own sampler, set for the batch, filters and
// wraps every texture as the texture would; the uv is already in the
// texture's corner of its layer, its edges copied beside it there.
// SHAPES: some quad of the batch is a disc or a glow.
flat in vec4 v_Color;  // one colour per quad
// xy: where to sample; zw: the place in the quad from (-1, -1) to (1, 1).
in vec4 v_UV;
// The slot's width and height in texels, negative for nearest filtering
// and repeat wrapping respectively; the slot; the shape (0 rect, 1 disc,
// 2 glow).
flat in vec4 v_Slot;

uniform highp sampler2DArray u_Slots;
uniform float u_SlotSide;  // the array's layers are this many texels a side

out vec4 o_Color;

#ifdef ARRAY_SAMPLER
vec4 SampleSlot(vec2 uv)
{
    return textureLod(u_Slots, vec3(uv, v_Slot.z), 0.0);
}
#else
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
#endif

#ifdef SHAPES
// The shape's alpha at q (the quad from -1 to 1): a disc with a rim
// smoothed over about 1.5 pixels, or a soft glow falling with the square of
// the distance to the rim. Without branches: a software rasteriser would
// run both sides anyway.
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
#endif

void main()
{
    vec4 color = SampleSlot(v_UV.xy) * v_Color;
#ifdef SHAPES
    color.a *= ShapeAlpha(v_UV.zw, v_Slot.w);
#endif
    if (color.a < 0.003)
        discard;
    o_Color = color;
}
