// Test tool: draws the built-in level from a camera and saves the picture,
// for looking at the world draw pass before an editor exists.
//   qel_render_world <out.png> [--quality N] [--editor] [--no-postfx]
//                    [--camera X Y Z] [--target X Y Z] [--size W H]
#include "TestSupport.h"
#include "WorldRenderServices.h"

#include "render/Camera.h"
#include "world/DefaultWorld.h"
#include "world/WorldRender.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads `count` numbers after argv[i]; false when they are not there.
bool ReadNumbers(int argc, char** argv, int& i, int count, float* out)
{
    // There must be count arguments after argv[i]: with argc 5, i 2 and count 3 there are. i is
    // moved past the numbers read, so the caller's loop goes on after them; text that is not a
    // number reads as 0.
    if (i + count >= argc) return false;
    for (int k = 0; k < count; ++k) out[k] = std::strtof(argv[++i], nullptr);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: qel_render_world <out.png> [--quality N] [--editor] [--no-postfx] "
                         "[--camera X Y Z] [--target X Y Z] [--size W H]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string out = argv[1];
    qel::WorldRenderOptions options;
    // Defaults: the camera 4 up and 16 back, looking at a point 1 above the origin, drawing 640 by
    // 360.
    float camera[3] = {0.0f, 4.0f, 16.0f};
    float target[3] = {0.0f, 1.0f, 0.0f};
    float size[2] = {640.0f, 360.0f};
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        bool ok = true;
        float quality = 0.0f;
        if (std::strcmp(arg, "--quality") == 0) {
            ok = ReadNumbers(argc, argv, i, 1, &quality);
            // The value is truncated, so "--quality 2.7" gives 2.
            options.quality = static_cast<int>(quality);
        } else if (std::strcmp(arg, "--editor") == 0) {
            options.editor = true;
            options.showGrid = true;
        } else if (std::strcmp(arg, "--no-postfx") == 0) {
            options.postFX = false;
        } else if (std::strcmp(arg, "--camera") == 0) {
            ok = ReadNumbers(argc, argv, i, 3, camera);
        } else if (std::strcmp(arg, "--target") == 0) {
            ok = ReadNumbers(argc, argv, i, 3, target);
        } else if (std::strcmp(arg, "--size") == 0) {
            // Sizes below 1 are refused, so the width and height cast to int below are at least 1.
            ok = ReadNumbers(argc, argv, i, 2, size) && size[0] >= 1.0f && size[1] >= 1.0f;
        } else {
            ok = false;
        }
        // Any unknown option, or one missing its numbers, prints the usage and exits with 2.
        if (!ok) return Usage();
    }
    // Set after all the options are read, so their order does not matter.
    options.playing = !options.editor;

    qel::test::GlContext gl;
    if (!gl.Ok()) {
        std::fprintf(stderr, "no OpenGL 4.1 context\n");
        return 1;
    }
    const int width = static_cast<int>(size[0]);
    const int height = static_cast<int>(size[1]);
    qel::test::Image image;
    {
        qel::test::WorldRenderServices services;
        qel::World world = qel::MakeDefaultWorld();
        world.UpdateRuntime(options.quality);
        qel::Camera view;
        view.position = {camera[0], camera[1], camera[2]};
        view.LookAt({target[0], target[1], target[2]});
        view.SetViewportSize(size[0], size[1]);
        image = qel::test::RenderWorld(gl, world, view, options, width, height);
    }
    // Four RGBA bytes per pixel and a stride of width times 4, with the top row first as
    // RenderWorld returns it.
    if (!stbi_write_png(out.c_str(), width, height, 4, image.rgba.data(), width * 4)) {
        std::fprintf(stderr, "could not write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
