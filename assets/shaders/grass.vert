#version 410 core
// Placeholder until the renderer that owns this program is built.
