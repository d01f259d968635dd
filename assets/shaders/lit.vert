#version 410 core
// Lit meshes: world position, normal, uv and vertex colour for the fragment stage.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in vec3 a_Color;
// Instanced draws give each copy its own model and normal matrices.
layout(location = 4) in mat4 a_Model;
layout(location = 8) in mat3 a_NormalMatrix;
#ifdef SKINNED
// Each vertex follows up to four joints of the block below.
layout(location = 11) in vec4 a_Joints;
layout(location = 12) in vec4 a_Weights;
layout(std140) uniform Joints
{
    mat4 u_Joints[MAX_JOINTS];
};
#endif

uniform mat4 u_Model;
// The inverse transpose of the model's 3x3 part, made on the CPU: it keeps
// normals perpendicular under non-uniform scale.
uniform mat3 u_NormalMatrix;
uniform int u_Instanced;
uniform mat4 u_ViewProjection;

out vec3 v_WorldPos;
out vec3 v_Normal;
out vec2 v_UV;
out vec3 v_Color;

void main()
{
    bool instanced = u_Instanced != 0;
    vec4 position = vec4(a_Position, 1.0);
    vec3 normal = a_Normal;
#ifdef SKINNED
    // A vertex without weights stays where it is.
    mat4 skin = a_Weights.x * u_Joints[int(a_Joints.x)] + a_Weights.y * u_Joints[int(a_Joints.y)] +
                a_Weights.z * u_Joints[int(a_Joints.z)] + a_Weights.w * u_Joints[int(a_Joints.w)];
    if (dot(a_Weights, vec4(1.0)) > 0.0) {
        position = skin * position;
        normal = mat3(skin) * normal;
    }
#endif
    vec4 world = (instanced ? a_Model : u_Model) * position;
    v_WorldPos = world.xyz;
    v_Normal = (instanced ? a_NormalMatrix : u_NormalMatrix) * normal;
    v_UV = a_UV;
    v_Color = a_Color;
    gl_Position = u_ViewProjection * world;
}
