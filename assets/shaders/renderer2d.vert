#version 410 core
// Batched 2D quads: world-space corners with colour, uv, texture slot and shape.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec4 a_Color;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in float a_TexIndex;
layout(location = 4) in float a_Shape;

uniform mat4 u_ViewProjection;

out vec4 v_Color;
out vec2 v_UV;
flat out int v_TexIndex;
flat out int v_Shape;

void main()
{
    v_Color = a_Color;
    v_UV = a_UV;
    v_TexIndex = int(a_TexIndex + 0.5);
    v_Shape = int(a_Shape + 0.5);
    gl_Position = u_ViewProjection * vec4(a_Position, 1.0);
}
