// The web build's stand-in for the glad loader: WebGL2 is OpenGL ES 3.0,
// whose functions emscripten links directly, so there is nothing to load.
#pragma once

#include <GLES3/gl3.h>

#define GLAD_GL_VERSION_4_1 0
#define gladLoadGL(getProcAddress) 1
