// An RGBA8 GL texture with its size: from pixels, an image file or a
// generated checkerboard. Images that cannot be used become 1x1 magenta.
#pragma once

#include "render/ImageFile.h"
#include "render/MipChain.h"

#include <glad/gl.h>
#include <glm/glm.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qel {

struct TextureOptions
{
    bool nearest = false;  // nearest filtering instead of linear
    bool repeat = false;   // repeat wrapping instead of clamp to edge
    bool mipmaps = false;  // build the mipmap chain
};

class Texture
{
public:
    // rgbaPixels: width * height * 4 bytes, bottom row first. mips: the
    // mipmap chain built already (BuildMipChain of the pixels), since the
    // GL's own build stalls a software rasteriser's frame; null: the GL
    // builds it.
    Texture(int width, int height, const std::uint8_t* rgbaPixels, TextureOptions options,
            const MipChain* mips = nullptr);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Leaves `unit` active.
    void Bind(int unit) const;

    // Never null: an unreadable, undecodable or oversized image gives the
    // 1x1 magenta texture and an error line.
    static std::unique_ptr<Texture> LoadFile(const std::string& path, TextureOptions options);
    // LoadFile in two steps, for a file read away from the GL thread: the
    // decode (any thread; a failure's reason, as the error line gives it, in
    // problem), then the texture of what it gave (GL thread). A stop ends
    // the decode soon, as a file cut there would.
    static DecodedImage DecodeFile(const std::string& path, int maxSize, const std::atomic<bool>* stop = nullptr);
    // mips: built from the image, for options with mipmaps, or null.
    static std::unique_ptr<Texture> FromDecoded(const std::string& path, const DecodedImage& image,
                                                TextureOptions options, const MipChain* mips = nullptr);
    // The largest side DecodeFile may give this GL context. GL thread.
    static int LargestFileSide();
    // LoadFile of the file under the engine asset folder.
    static std::unique_ptr<Texture> LoadAsset(const std::string& relativePath, TextureOptions options);
    // size x size pixels of cells x cells squares; evenColor at the bottom-left.
    // Size or cells below 1 count as 1.
    static std::unique_ptr<Texture> Checkerboard(int size, int cells, const glm::vec4& oddColor,
                                                 const glm::vec4& evenColor, TextureOptions options);

    GLuint Id() const { return m_Id; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    TextureOptions Options() const { return m_Options; }
    // Unique among every texture this process makes (GL names and addresses
    // are reused after deletion); the pixels never change after creation.
    std::uint64_t Serial() const { return m_Serial; }

private:
    GLuint m_Id = 0;
    int m_Width = 0;
    int m_Height = 0;
    TextureOptions m_Options;
    std::uint64_t m_Serial = 0;
};

} // namespace qel
