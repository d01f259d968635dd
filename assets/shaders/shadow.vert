#version 410 core
// Sun shadow map: positions in the light's clip space; only depth is kept.
layout(location = 0) in vec3 a_Position;
// Instanced draws give each copy its own matrix.
layout(location = 4) in mat4 a_LightModelVP;

#ifdef SKINNED
layout(location = 11) in vec4 a_Joints;
layout(location = 12) in vec4 a_Weights;
layout(std140) uniform Joints
{
    mat4 u_Joints[MAX_JOINTS];
};
#endif

uniform mat4 u_LightModelVP;
uniform int u_Instanced;

void main()
{
    vec4 position = vec4(a_Position, 1.0);
#ifdef SKINNED
    mat4 skin = a_Weights.x * u_Joints[int(a_Joints.x)] + a_Weights.y * u_Joints[int(a_Joints.y)] +
                a_Weights.z * u_Joints[int(a_Joints.z)] + a_Weights.w * u_Joints[int(a_Joints.w)];
    if (dot(a_Weights, vec4(1.0)) > 0.0) position = skin * position;
#endif
    gl_Position = (u_Instanced != 0 ? a_LightModelVP : u_LightModelVP) * position;
}
