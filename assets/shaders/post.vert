#version 410 core
// Post-processing: one triangle covering the target, made from the vertex index.
out vec2 v_UV;

void main()
{
    vec2 p = vec2((gl_VertexID * 2) & 2, gl_VertexID & 2);
    v_UV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
