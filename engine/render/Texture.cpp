// RGBA8 textures: upload, image files through stb_image, checkerboards and
// the magenta fallback.
#include "render/Texture.h"

#include "core/Assets.h"
#include "core/Log.h"
#include "render/ImageFile.h"
#include "render/TextureChanges.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace qel {

namespace {

GLint MinFilter(TextureOptions options)
{
    if (options.mipmaps) return options.nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    return options.nearest ? GL_NEAREST : GL_LINEAR;
}

std::uint8_t ColorByte(float value)
{
    if (!(value > 0.0f)) return 0;  // below 0, and NaN
    if (value > 1.0f) return 255;
    return static_cast<std::uint8_t>(static_cast<int>(value * 255.0f + 0.5f));
}

std::unique_ptr<Texture> MagentaFallback(TextureOptions options)
{
    const std::uint8_t magenta[4] = {255, 0, 255, 255};
    return std::make_unique<Texture>(1, 1, magenta, options);
}

GLint MaxTextureSize()
{
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

} // namespace

Texture::Texture(int width, int height, const std::uint8_t* rgbaPixels, TextureOptions options, const MipChain* mips)
    : m_Width(width), m_Height(height), m_Options(options)
{
    // Textures are made on upload threads' shared contexts too.
    static std::atomic<std::uint64_t> s_LastSerial{0};
    m_Serial = ++s_LastSerial;
    // A texture name the interface showed may come back with other contents.
    NoteTextureChange();
    glGenTextures(1, &m_Id);
    glBindTexture(GL_TEXTURE_2D, m_Id);
    // The filters before the pixels: the GL then sizes the texture's storage
    // for its levels at once, where storage for level 0 alone would be
    // copied again when level 1 came (twice the image for a moment).
    const GLint wrap = m_Options.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m_Options.nearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilter(m_Options));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_Width, m_Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgbaPixels);
    if (m_Options.mipmaps && mips != nullptr) {
        GLint level = 0;
        for (const MipLevel& mip : *mips)
            glTexImage2D(GL_TEXTURE_2D, ++level, GL_RGBA8, mip.width, mip.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         mip.pixels.data());
    } else if (m_Options.mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
    }
}

Texture::~Texture()
{
    if (m_Id != 0) glDeleteTextures(1, &m_Id);
}

void Texture::Bind(int unit) const
{
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, m_Id);
}

std::unique_ptr<Texture> Texture::LoadFile(const std::string& path, TextureOptions options)
{
    return FromDecoded(path, DecodeFile(path, LargestFileSide()), options);
}

DecodedImage Texture::DecodeFile(const std::string& path, int maxSize, const std::atomic<bool>* stop)
{
    if (!IsRegularFile(path)) {
        // Reported like a missing file; a named pipe would block the decoder.
        DecodedImage none;
        none.problem = "can't fopen";
        return none;
    }
    DecodedImage image = DecodeImage(path, 4, true, maxSize, stop);
    if (!image.pixels && !image.outOfMemory) image.problem = "it " + image.problem;
    return image;
}

std::unique_ptr<Texture> Texture::FromDecoded(const std::string& path, const DecodedImage& image,
                                              TextureOptions options, const MipChain* mips)
{
    if (!image.pixels) {
        LogError("Failed to load texture {}: {}", path, image.problem);
        return MagentaFallback(options);
    }
    return std::make_unique<Texture>(image.width, image.height, image.pixels.get(), options, mips);
}

int Texture::LargestFileSide()
{
    // The size is checked before decoding: GL would leave an oversized
    // texture incomplete (sampling black), and decoding it would take
    // gigabytes.
    return std::min(kMaxImageSize, MaxTextureSize());
}

std::unique_ptr<Texture> Texture::LoadAsset(const std::string& relativePath, TextureOptions options)
{
    return LoadFile(EngineAssetPath(relativePath), options);
}

std::unique_ptr<Texture> Texture::Checkerboard(int size, int cells, const glm::vec4& oddColor,
                                               const glm::vec4& evenColor, TextureOptions options)
{
    size = std::max(size, 1);
    cells = std::max(cells, 1);
    const int edge = std::max(size / cells, 1);

    const std::uint8_t odd[4] = {ColorByte(oddColor.r), ColorByte(oddColor.g), ColorByte(oddColor.b),
                                 ColorByte(oddColor.a)};
    const std::uint8_t even[4] = {ColorByte(evenColor.r), ColorByte(evenColor.g), ColorByte(evenColor.b),
                                  ColorByte(evenColor.a)};

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            const bool parity = (((r / edge) & 1) ^ ((c / edge) & 1)) != 0;
            std::copy_n(parity ? odd : even, 4, &pixels[(static_cast<std::size_t>(r) * size + c) * 4]);
        }
    }
    return std::make_unique<Texture>(size, size, pixels.data(), options);
}

} // namespace qel
