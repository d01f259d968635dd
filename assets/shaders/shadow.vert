#version 410 core
// Sun shadow map: positions in the light's clip space; only depth is kept.
layout(location = 0) in vec3 a_Position;

uniform mat4 u_LightModelVP;

void main()
{
    gl_Position = u_LightModelVP * vec4(a_Position, 1.0);
}
