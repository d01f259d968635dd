#version 410 core
// Sky: one screen-covering triangle at the far plane, made from the vertex index.
out vec2 v_Ndc;

void main()
{
    vec2 p = vec2((gl_VertexID * 2) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    v_Ndc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
