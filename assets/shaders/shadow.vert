#version 410 core
// Sun shadow map: positions in the light's clip space; only depth is kept.
layout(location = 0) in vec3 a_Position;
// Instanced draws give each copy its own matrix.
layout(location = 4) in mat4 a_LightModelVP;

uniform mat4 u_LightModelVP;
uniform int u_Instanced;

void main()
{
    gl_Position = (u_Instanced != 0 ? a_LightModelVP : u_LightModelVP) * vec4(a_Position, 1.0);
}
