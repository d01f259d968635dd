#version 410 core
// Particles: a soft round spot in the particle's colour, unlit.
in vec2 v_Corner;
in vec4 v_Color;

out vec4 o_Color;

void main()
{
    float fade = 1.0 - smoothstep(0.35, 1.0, length(v_Corner));
    if (fade <= 0.0) discard;
    o_Color = vec4(v_Color.rgb, v_Color.a * fade);
}
