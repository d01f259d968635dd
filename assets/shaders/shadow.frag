#version 410 core
// Sun shadow map: the framebuffer has no colour buffer, so this value is never read.
out vec4 o_Color;

void main()
{
    o_Color = vec4(1.0);
}
