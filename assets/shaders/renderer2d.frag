#version 410 core
// Batched 2D quads: texel times tint, with disc and glow masks. The batch's
// textures are layers of one array texture, so each fragment makes one
// lookup whatever its quad's texture (a switch over sampler slots makes a
// software rasteriser sample every slot).
flat in vec4 v_Color;  // one colour per quad
in vec2 v_UV;
flat in int v_TexIndex;
flat in int v_Shape;
flat in vec4 v_SlotTexel;  // the slot's width, height, nearest, repeat

uniform highp sampler2DArray u_Slots;
uniform float u_SlotSide;  // the array's layers are this many texels a side

out vec4 o_Color;

// The texture occupies the bottom-left width x height texels of its layer;
// wrapping and filtering are done here as the texture's own settings would:
// nearest takes the texel's centre, linear stays at least half a texel from
// the edge, as clamping to the edge samples.
vec4 SampleSlot(int slot, vec2 uv)
{
    vec4 t = v_SlotTexel;
    bool nearest = t.z > 0.5;
    vec2 st = t.w > 0.5 ? fract(uv) : uv;
    vec2 texel = clamp(st * t.xy, vec2(nearest ? 0.0 : 0.5), t.xy - 0.5);
    texel = nearest ? floor(texel) + 0.5 : texel;
    return textureLod(u_Slots, vec3(texel / u_SlotSide, float(slot)), 0.0);
}

void main()
{
    vec4 color = SampleSlot(v_TexIndex, v_UV) * v_Color;
    if (v_Shape == 1) {
        // Disc with a rim smoothed over about 1.5 pixels.
        float d = 2.0 * length(v_UV - 0.5);
        float aa = 1.5 * fwidth(d);
        color.a *= 1.0 - smoothstep(1.0 - aa, 1.0, d);
    } else if (v_Shape == 2) {
        // Soft glow falling with the square of the distance to the rim.
        float d = clamp(2.0 * length(v_UV - 0.5), 0.0, 1.0);
        color.a *= (1.0 - d) * (1.0 - d);
    }
    if (color.a < 0.003)
        discard;
    o_Color = color;
}
