#version 410 core
// Lit meshes: world position, normal, uv and vertex colour for the fragment stage.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in vec3 a_Color;
// Instanced draws give each copy its own model matrix.
layout(location = 4) in mat4 a_Model;

uniform mat4 u_Model;
uniform int u_Instanced;
uniform mat4 u_ViewProjection;

out vec3 v_WorldPos;
out vec3 v_Normal;
out vec2 v_UV;
out vec3 v_Color;

void main()
{
    mat4 model = u_Instanced != 0 ? a_Model : u_Model;
    vec4 world = model * vec4(a_Position, 1.0);
    v_WorldPos = world.xyz;
    // The inverse transpose keeps normals perpendicular under non-uniform scale.
    v_Normal = transpose(inverse(mat3(model))) * a_Normal;
    v_UV = a_UV;
    v_Color = a_Color;
    gl_Position = u_ViewProjection * world;
}
