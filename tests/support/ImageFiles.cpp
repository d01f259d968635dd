// Hand-made image headers, and whole images through stb_image_write where
// it writes the format.
#include "ImageFiles.h"

#include <stb_image_write.h>

#include <cstdint>
#include <vector>

namespace qel::test {

namespace {

void Big16(std::string& out, int v)
{
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void Big32(std::string& out, std::uint32_t v)
{
    Big16(out, static_cast<int>(v >> 16));
    Big16(out, static_cast<int>(v & 0xFFFF));
}

void Little16(std::string& out, int v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Little32(std::string& out, std::uint32_t v)
{
    Little16(out, static_cast<int>(v & 0xFFFF));
    Little16(out, static_cast<int>(v >> 16));
}

std::vector<unsigned char> Gradient(int width, int height)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 % 251);
    return rgb;
}

void Append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Deflate's bits, first bit of a byte lowest; Huffman codes go in from
// their top bit.
class BitWriter
{
public:
    void Bits(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1u);
    }
    void Code(std::uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1u);
    }
    std::string Finish()
    {
        if (m_Used != 0) m_Out += static_cast<char>(m_Byte);
        return m_Out;
    }

private:
    void Bit(std::uint32_t bit)
    {
        m_Byte |= static_cast<unsigned char>(bit << m_Used);
        if (++m_Used == 8) {
            m_Out += static_cast<char>(m_Byte);
            m_Byte = 0;
            m_Used = 0;
        }
    }
    std::string m_Out;
    unsigned char m_Byte = 0;
    int m_Used = 0;
};

void Chunk(std::string& png, const char* type, const std::string& data)
{
    Big32(png, static_cast<std::uint32_t>(data.size()));
    png += type;
    png += data;
    Big32(png, 0);  // the CRC, unchecked
}

} // namespace

std::string BlackPng(int side)
{
    constexpr std::uint32_t kLiteralZero = 0x30;     // 8 bits
    constexpr std::uint32_t kLength258 = 0xC5;       // 8 bits
    constexpr std::uint32_t kEndOfBlock = 0;         // 7 bits
    constexpr std::uint64_t kMatch = 258;
    constexpr std::uint64_t kAdlerBase = 65521;
    const std::uint64_t bytes = static_cast<std::uint64_t>(side) * (3 * static_cast<std::uint64_t>(side) + 1);
    BitWriter bits;
    bits.Bits(1, 1);  // the last block
    bits.Bits(1, 2);  // fixed codes
    bits.Code(kLiteralZero, 8);
    for (std::uint64_t done = 1; done < bytes;) {
        if (bytes - done >= kMatch) {
            bits.Code(kLength258, 8);
            bits.Code(0, 5);  // distance 1
            done += kMatch;
        } else {
            bits.Code(kLiteralZero, 8);
            ++done;
        }
    }
    bits.Code(kEndOfBlock, 7);
    std::string zlib("\x78\x01", 2);
    zlib += bits.Finish();
    Big32(zlib, static_cast<std::uint32_t>((bytes % kAdlerBase) << 16 | 1));  // Adler-32 of zeros

    std::string header;
    Big32(header, static_cast<std::uint32_t>(side));
    Big32(header, static_cast<std::uint32_t>(side));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1A\n", 8);
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", zlib);
    Chunk(png, "IEND", "");
    return png;
}

const std::vector<ImageFormatName>& AllImageFormats()
{
    static const std::vector<ImageFormatName> formats = {
        {ImageFormat::Png, ".png"}, {ImageFormat::Jpeg, ".jpg"}, {ImageFormat::Tga, ".tga"},
        {ImageFormat::Bmp, ".bmp"}, {ImageFormat::Psd, ".psd"},  {ImageFormat::Hdr, ".hdr"},
        {ImageFormat::Pnm, ".ppm"}, {ImageFormat::Gif, ".gif"}};
    return formats;
}

std::string ImageHeaderClaiming(ImageFormat format, int width, int height)
{
    std::string out;
    switch (format) {
    case ImageFormat::Png:
        out = std::string("\x89PNG\r\n\x1A\n", 8);
        Big32(out, 13);
        out += "IHDR";
        Big32(out, static_cast<std::uint32_t>(width));
        Big32(out, static_cast<std::uint32_t>(height));
        out += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
        Big32(out, 0);                                   // the CRC, unchecked
        break;
    case ImageFormat::Jpeg:
        out = std::string("\xFF\xD8\xFF\xC0", 4);  // start, baseline frame
        Big16(out, 17);
        out += '\x08';
        Big16(out, height);
        Big16(out, width);
        out += std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
        break;
    case ImageFormat::Tga:
        out = std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
        Little16(out, width);
        Little16(out, height);
        out += std::string("\x18\x00", 2);  // 24 bits, bottom row first
        break;
    case ImageFormat::Bmp:
        out = "BM";
        Little32(out, 54);
        Little32(out, 0);
        Little32(out, 54);
        Little32(out, 40);
        Little32(out, static_cast<std::uint32_t>(width));
        Little32(out, static_cast<std::uint32_t>(height));
        Little16(out, 1);
        Little16(out, 24);
        out += std::string(24, '\0');
        break;
    case ImageFormat::Psd:
        out = "8BPS";
        Big16(out, 1);
        out += std::string(6, '\0');
        Big16(out, 3);  // channels
        Big32(out, static_cast<std::uint32_t>(height));
        Big32(out, static_cast<std::uint32_t>(width));
        Big16(out, 8);  // bits
        Big16(out, 3);  // RGB
        break;
    case ImageFormat::Hdr:
        out = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) +
              "\n";
        break;
    case ImageFormat::Pnm:
        out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        break;
    case ImageFormat::Gif:
        out = "GIF89a";
        Little16(out, width);
        Little16(out, height);
        out += std::string("\x00\x00\x00", 3);
        break;
    }
    return out;
}

std::string WholeImage(ImageFormat format, int width, int height)
{
    const std::vector<unsigned char> rgb = Gradient(width, height);
    std::string out;
    switch (format) {
    case ImageFormat::Png: stbi_write_png_to_func(Append, &out, width, height, 3, rgb.data(), width * 3); break;
    case ImageFormat::Jpeg: stbi_write_jpg_to_func(Append, &out, width, height, 3, rgb.data(), 90); break;
    case ImageFormat::Tga: stbi_write_tga_to_func(Append, &out, width, height, 3, rgb.data()); break;
    case ImageFormat::Bmp: stbi_write_bmp_to_func(Append, &out, width, height, 3, rgb.data()); break;
    case ImageFormat::Hdr: {
        std::vector<float> colour(rgb.begin(), rgb.end());
        for (float& c : colour) c /= 255.0f;
        stbi_write_hdr_to_func(Append, &out, width, height, 3, colour.data());
        break;
    }
    case ImageFormat::Psd:
        out = ImageHeaderClaiming(format, width, height);
        out += std::string(12, '\0');  // colour data, resources, layers: empty
        Big16(out, 0);                 // raw planes
        for (int c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < rgb.size() / 3; ++i) out += static_cast<char>(rgb[i * 3 + c]);
        break;
    case ImageFormat::Pnm:
        out = ImageHeaderClaiming(format, width, height);
        out.append(rgb.begin(), rgb.end());
        break;
    case ImageFormat::Gif:
        // One white pixel: a two-colour table and the smallest LZW stream.
        out = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
                          ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          35);
        break;
    }
    return out;
}

} // namespace qel::test
