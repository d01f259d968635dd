// Reading the back buffer into a PNG file.
#include "core/Screenshot.h"

#include <glad/gl.h>
#include <stb_image_write.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel {

bool SaveBackBufferPng(const std::string& path, int width, int height)
{
    constexpr std::size_t kChannels = 4;
    const std::size_t stride = static_cast<std::size_t>(width) * kChannels;
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height));

    // A scene may leave its own framebuffer bound for reading.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // Translucent UI or a cleared alpha must never make the image transparent.
    for (std::size_t i = kChannels - 1; i < pixels.size(); i += kChannels) pixels[i] = 255;

    // OpenGL's rows run bottom-up.
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path.c_str(), width, height, static_cast<int>(kChannels), pixels.data(),
                          static_cast<int>(stride)) != 0;
}

} // namespace qel
