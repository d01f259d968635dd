#version 410 core
// Lit meshes: world position, normal, uv and vertex colour for the fragment stage.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in vec3 a_Color;
// Instanced draws give each copy its own model and normal matrices.
layout(location = 4) in mat4 a_Model;
layout(location = 8) in mat3 a_NormalMatrix;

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
    vec4 world = (instanced ? a_Model : u_Model) * vec4(a_Position, 1.0);
    v_WorldPos = world.xyz;
    v_Normal = (instanced ? a_NormalMatrix : u_NormalMatrix) * a_Normal;
    v_UV = a_UV;
    v_Color = a_Color;
    gl_Position = u_ViewProjection * world;
}
