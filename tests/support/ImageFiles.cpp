// Hand-made image headers, and whole images through stb_image_write where
// it writes the format.
#include "ImageFiles.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qel::test {

namespace {

// Also the side that every lying header claims, and the width of CutWideHdr's row.
constexpr int kMaxSide = 16384;  // the engine's limit

// Writes the low 16 bits of v, high byte first, and drops any higher bits, so 0x12345 gives 0x23,
// 0x45.
void Big16(std::string& out, int v)
{
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

// Two 16-bit halves, high half first, so 13 becomes 00 00 00 0D.
void Big32(std::string& out, std::uint32_t v)
{
    Big16(out, static_cast<int>(v >> 16));
    Big16(out, static_cast<int>(v & 0xFFFF));
}

// Low byte first, so 16384 becomes 0x00, 0x40.
void Little16(std::string& out, int v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// Low half first, so 54 becomes 36 00 00 00.
void Little32(std::string& out, std::uint32_t v)
{
    Little16(out, static_cast<int>(v & 0xFFFF));
    Little16(out, static_cast<int>(v >> 16));
}

// Each byte is i * 7 mod 251, so its values run from 0 to 250; byte 40 is 280 % 251 = 29.
std::vector<unsigned char> Gradient(int width, int height)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 % 251);
    return rgb;
}

// The write callback for stb_image_write's *_to_func calls: context is the std::string passed as
// their second argument, and each call appends size bytes to it.
void Append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Deflate's bits, first bit of a byte lowest; Huffman codes go in from
// their top bit.
class BitWriter
{
public:
    // Fixed-width fields such as block headers and extra bits go in lowest bit first, so Bits(2,
    // 2) writes 0 and then 1.
    void Bits(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1u);
    }
    // Huffman codes go in top bit first, so Code(0b10, 2) writes 1 and then 0.
    void Code(std::uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1u);
    }
    // A partly filled last byte goes out with its unused top bits zero.
    std::string Finish()
    {
        if (m_Used != 0) m_Out += static_cast<char>(m_Byte);
        return m_Out;
    }

private:
    // Bits fill each byte from bit 0 upwards, and the byte is appended once all 8 are set.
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
    // The length counts the data only, not the type or the CRC.
    Big32(png, static_cast<std::uint32_t>(data.size()));
    png += type;
    png += data;
    Big32(png, 0);  // the CRC, unchecked
}

// Zeros in one dynamic-code deflate block as small as deflate goes: a
// 1-bit code for a match of 258 at distance 1 (itself a 1-bit code), 2 bits
// for a zero and for the block's end.
std::string DeflatedZeros(std::uint64_t bytes)
{
    constexpr std::uint64_t kMatch = 258;
    constexpr std::uint64_t kAdlerBase = 65521;
    // The header counts start from deflate's bases: 257 + 29 = 286 literal/length codes, 1 + 0
    // distance codes and 4 + 14 = 18 code length codes.
    BitWriter bits;
    bits.Bits(1, 1);   // the last block
    bits.Bits(2, 2);   // dynamic codes
    bits.Bits(29, 5);  // 286 literal/length codes, to reach 285 (a match of 258)
    bits.Bits(0, 5);   // one distance code
    bits.Bits(14, 4);  // 18 code length codes, to reach 1 in their order
    // Code length codes, in deflate's order: 18 (a run of zeros) 1 bit, 1 and 2 two bits.
    constexpr int kOrder[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    // Symbol 18 gets 1, symbols 1 and 2 get 2, and all others 0. As canonical codes that makes 18
    // "0", 1 "10" and 2 "11", which are the codes that length and zeros emit.
    for (const int symbol : kOrder) bits.Bits(symbol == 18 ? 1 : symbol == 1 || symbol == 2 ? 2 : 0, 3);
    const auto length = [&](int l) { bits.Code(l == 1 ? 0b10 : 0b11, 2); };
    // Symbol 18 followed by 7 extra bits holding run - 11, so one call covers 11 to 138 zero
    // lengths.
    const auto zeros = [&](int run) {
        bits.Code(0, 1);
        bits.Bits(static_cast<std::uint32_t>(run - 11), 7);
    };
    // The 286 literal/length lengths add up as 1 + 138 + 117 + 1 + 28 + 1. Symbol 0 and end symbol
    // 256 get 2 bits, 285 gets 1 bit, and every other symbol gets 0 and is unused. The last
    // length(1) belongs to the single distance code.
    length(2);  // a zero byte
    zeros(138);
    zeros(117);
    length(2);  // the block's end
    zeros(28);
    length(1);  // a match of 258
    length(1);  // distance 1
    // The codes: 285 "0", a zero "10", the end "11"; distance 1 "0".
    bits.Code(0b10, 2);
    std::uint64_t done = 1;
    // Each match costs 2 bits (code 285, then distance code 0) and covers 258 bytes; the remainder
    // goes as literals. For 600 bytes: one literal, two matches to reach 517, then 83 literals.
    for (; bytes - done >= kMatch; done += kMatch) bits.Code(0, 2);
    for (; done < bytes; ++done) bits.Code(0b10, 2);
    bits.Code(0b11, 2);
    std::string zlib("\x78\x01", 2);
    zlib += bits.Finish();
    // With every byte zero, Adler-32's first sum stays 1 and its second gains 1 per byte, so 1000
    // bytes give 0x03E80001.
    Big32(zlib, static_cast<std::uint32_t>((bytes % kAdlerBase) << 16 | 1));  // Adler-32 of zeros
    return zlib;
}

std::string FlatPng(int width, int height)
{
    std::string header;
    Big32(header, static_cast<std::uint32_t>(width));
    Big32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey
    std::string png("\x89PNG\r\n\x1A\n", 8);
    Chunk(png, "IHDR", header);
    // Each row is one filter byte plus its pixels packed eight to a byte, all zero: width 10 and
    // height 4 give 4 * (1 + 2) = 12 bytes.
    Chunk(png, "IDAT", DeflatedZeros(static_cast<std::uint64_t>(height) * (1 + (width + 7) / 8)));
    Chunk(png, "IEND", "");
    return png;
}

// Grey, one code of 1 bit for a block's DC (no change) and one for its end.
std::string FlatJpeg(int width, int height)
{
    std::string jpeg("\xFF\xD8\xFF\xDB\x00\x43\x00", 7);
    jpeg += std::string(64, '\x01');
    jpeg += std::string("\xFF\xC0\x00\x0B\x08", 5);
    Big16(jpeg, height);
    Big16(jpeg, width);
    jpeg += std::string("\x01\x01\x11\x00", 4);
    for (const char table : {'\x00', '\x10'}) {
        jpeg += std::string("\xFF\xC4\x00\x14", 4);
        jpeg += table;
        jpeg += '\x01';
        jpeg += std::string(15, '\0');
        jpeg += '\0';  // DC: no change; AC: the block's end
    }
    jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    // Each 8 × 8 block takes two 1-bit codes, for its DC and its end, and both are zero bits;
    // width 20 and height 10 make 3 * 2 = 6 blocks, or 12 bits.
    const std::uint64_t blocks = static_cast<std::uint64_t>((width + 7) / 8) * ((height + 7) / 8);
    const std::uint64_t bits = 2 * blocks;
    jpeg += std::string(bits / 8, '\0');
    // bits is always even, so the pad byte is at most 0x3F and the scan never holds a 0xFF byte
    // that would need stuffing. For 12 bits: one zero byte, then 0x0F.
    if (bits % 8 != 0) jpeg += static_cast<char>((1 << (8 - bits % 8)) - 1);  // padded with ones
    jpeg += std::string("\xFF\xD9", 2);
    return jpeg;
}

std::string FlatTga(int width, int height)
{
    constexpr std::uint64_t kRun = 128;
    std::string tga = std::string("\x00\x00\x0B", 3) + std::string(9, '\0');  // run-length grey
    Little16(tga, width);
    Little16(tga, height);
    tga += std::string("\x08\x00", 2);
    // Run packets of at most 128 pixels, each a header byte with the top bit set and run - 1 below
    // it, then one zero pixel. 300 pixels give runs of 128, 128 and 44, with headers 0xFF, 0xFF
    // and 0xAB.
    for (std::uint64_t left = static_cast<std::uint64_t>(width) * height; left > 0;) {
        const std::uint64_t run = std::min(left, kRun);
        tga += static_cast<char>(0x80 | (run - 1));
        tga += '\0';
        left -= run;
    }
    return tga;
}

std::string FlatBmp(int width, int height)
{
    // A 14-byte file header, a 40-byte info header and an 8-byte palette come before the pixels.
    constexpr std::uint32_t kHeaders = 14 + 40 + 8;
    // Rows hold one bit per pixel, padded to whole 4-byte words: width 33 gives (33 + 31) / 32 * 4
    // = 8 bytes a row.
    const std::uint32_t row = static_cast<std::uint32_t>((width + 31) / 32 * 4);
    const std::uint32_t pixels = row * static_cast<std::uint32_t>(height);
    std::string bmp = "BM";
    Little32(bmp, kHeaders + pixels);
    Little32(bmp, 0);
    Little32(bmp, kHeaders);
    Little32(bmp, 40);
    Little32(bmp, static_cast<std::uint32_t>(width));
    Little32(bmp, static_cast<std::uint32_t>(height));
    Little16(bmp, 1);
    Little16(bmp, 1);  // a bit a pixel
    Little32(bmp, 0);
    Little32(bmp, pixels);
    Little32(bmp, 2835);
    Little32(bmp, 2835);
    Little32(bmp, 2);
    Little32(bmp, 0);
    bmp += std::string("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8);
    // Every pixel bit is zero, so each pixel takes the palette's first colour.
    bmp += std::string(pixels, '\0');
    return bmp;
}

std::string HdrHeader(int width, int height)
{
    // Matches ImageHeaderClaiming's Hdr header; the resolution line gives the height first, then
    // the width.
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n";
}

void HdrRowStart(std::string& hdr, int width)
{
    // Opens each run-length row: two marker bytes, then the row's width, big-endian.
    hdr += "\x02\x02";
    Big16(hdr, width);
}

std::string FlatHdr(int width, int height)
{
    constexpr int kRun = 127;
    std::string hdr = HdrHeader(width, height);
    for (int y = 0; y < height; ++y) {
        HdrRowStart(hdr, width);
        for (int c = 0; c < 4; ++c) {
            for (int left = width; left > 0; left -= kRun) {
                // A run is one byte of 128 plus its length (at most 127), then one value. Width
                // 300 gives runs of 127, 127 and 46 for each of the four components. The fourth
                // component has a different value from the first three.
                hdr += static_cast<char>(128 + std::min(left, kRun));
                hdr += c == 3 ? '\x80' : '\x40';
            }
        }
    }
    return hdr;
}

// One row of an HDR at the engine's widest, cut after its first value of
// four: run-length data whose rest only filler can give.
std::string CutWideHdr()
{
    constexpr int kDump = 128;
    std::string hdr = HdrHeader(kMaxSide, 1);
    HdrRowStart(hdr, kMaxSide);
    // Literal packets of 128 bytes each: 16384 / 128 = 128 packets of 129 bytes fill only the
    // first of the row's four components.
    for (int left = kMaxSide; left > 0; left -= kDump) {
        hdr += static_cast<char>(kDump);
        hdr += std::string(kDump, '\x40');
    }
    return hdr;
}

} // namespace

std::string FlatImage(ImageFormat format, int width, int height)
{
    switch (format) {
    case ImageFormat::Png: return FlatPng(width, height);
    case ImageFormat::Jpeg: return FlatJpeg(width, height);
    case ImageFormat::Tga: return FlatTga(width, height);
    case ImageFormat::Bmp: return FlatBmp(width, height);
    case ImageFormat::Hdr: return FlatHdr(width, height);
    // Psd, Pnm and Gif have no flat writer here and give an empty string.
    default: return {};
    }
}

const std::vector<HostileImage>& HostileImages()
{
    // Built once, on the first call, and kept for the rest of the program, so callers may hold on
    // to the reference.
    static const std::vector<HostileImage> images = [] {
        const std::string notAnImage = "is not an image Qel can read (use PNG, JPG, TGA or BMP).";
        const std::string damaged = "is a damaged image: its pixels cannot be read.";
        // The HDR header reader waited for an empty line; a GIF's sub-blocks
        // ran on; the TGA's pixels were decoded from nothing.
        std::vector<HostileImage> list = {
            {"Radiance.png", "#?RADIANCE\n", notAnImage},
            {"RadianceFormat.png", "#?RADIANCE\nbit_rFORMAT=16-2768\n", notAnImage},
            {"CutGif.png", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00\x21\x01", 15), damaged},
            {"HugeRle.tga",
             std::string("\x00\x00\x0A", 3) + std::string(9, '\0') + std::string("\x00\x40\x00\x40\x18\x00", 6),
             "is a damaged image: 16384 x 16384 pixels cannot come from 18 bytes."},
            {"CutWideRadiance.png", CutWideHdr(), damaged},
        };
        // Adds one entry for each format in AllImageFormats: only a header claiming 16384 × 16384.
        // Its name comes from the extension without the dot (".jpg" gives "Lyingjpg.png"), and its
        // message gives the header's own length; the PNG header is 8 + 4 + 4 + 13 + 4 = 33 bytes.
        for (const ImageFormatName& f : AllImageFormats()) {
            const std::string header = ImageHeaderClaiming(f.format, kMaxSide, kMaxSide);
            list.push_back({std::string("Lying") + (f.extension + 1) + ".png", header,
                            "is a damaged image: 16384 x 16384 pixels cannot come from " +
                                std::to_string(header.size()) + " bytes."});
        }
        return list;
    }();
    return images;
}

std::string BlackPng(int side)
{
    // These are deflate's fixed codes: literal 0 in 8 bits, length symbol 285 (a match of 258) in
    // 8 bits, and end of block in 7 bits. Distance code 0 is 5 zero bits.
    constexpr std::uint32_t kLiteralZero = 0x30;     // 8 bits
    constexpr std::uint32_t kLength258 = 0xC5;       // 8 bits
    constexpr std::uint32_t kEndOfBlock = 0;         // 7 bits
    constexpr std::uint64_t kMatch = 258;
    constexpr std::uint64_t kAdlerBase = 65521;
    // Each row is a filter byte, then 3 bytes per pixel, all zero: side 100 gives 100 * 301 =
    // 30100 bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(side) * (3 * static_cast<std::uint64_t>(side) + 1);
    BitWriter bits;
    bits.Bits(1, 1);  // the last block
    bits.Bits(1, 2);  // fixed codes
    bits.Code(kLiteralZero, 8);
    // Same plan as DeflatedZeros, but with fixed codes: a first literal so that distance 1 has a
    // byte to copy, then 13 bits for each match of 258 and 8 bits for each leftover literal.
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
    // These are the same fields ImageHeaderClaiming writes for PNG (8-bit RGB), which is why each
    // pixel counts 3 bytes above.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1A\n", 8);
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", zlib);
    Chunk(png, "IEND", "");
    return png;
}

const std::vector<ImageFormatName>& AllImageFormats()
{
    // Built once; HostileImages walks it in this order and uses each extension's text after the
    // dot.
    static const std::vector<ImageFormatName> formats = {
        {ImageFormat::Png, ".png"}, {ImageFormat::Jpeg, ".jpg"}, {ImageFormat::Tga, ".tga"},
        {ImageFormat::Bmp, ".bmp"}, {ImageFormat::Psd, ".psd"},  {ImageFormat::Hdr, ".hdr"},
        {ImageFormat::Pnm, ".ppm"}, {ImageFormat::Gif, ".gif"}};
    return formats;
}

std::string ImageHeaderClaiming(ImageFormat format, int width, int height)
{
    // Only headers, with no pixel data after them, so they can claim any width and height the
    // format's fields hold.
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
        // The file size and the pixel offset are both 54 (14 + 40), because no pixels follow.
        Little32(out, 54);
        Little32(out, 0);
        Little32(out, 54);
        Little32(out, 40);
        Little32(out, static_cast<std::uint32_t>(width));
        Little32(out, static_cast<std::uint32_t>(height));
        Little16(out, 1);
        Little16(out, 24);
        // Fills out the 40-byte info header: 4 + 4 + 4 + 2 + 2 bytes so far, plus 24.
        out += std::string(24, '\0');
        break;
    case ImageFormat::Psd:
        out = "8BPS";
        Big16(out, 1);
        out += std::string(6, '\0');
        Big16(out, 3);  // channels
        // PSD stores the height before the width.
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
    // The row stride is width * 3, with the rows packed tight.
    case ImageFormat::Png: stbi_write_png_to_func(Append, &out, width, height, 3, rgb.data(), width * 3); break;
    case ImageFormat::Jpeg: stbi_write_jpg_to_func(Append, &out, width, height, 3, rgb.data(), 90); break;
    case ImageFormat::Tga: stbi_write_tga_to_func(Append, &out, width, height, 3, rgb.data()); break;
    case ImageFormat::Bmp: stbi_write_bmp_to_func(Append, &out, width, height, 3, rgb.data()); break;
    case ImageFormat::Hdr: {
        // HDR takes floats, so the same bytes are scaled to 0..1: byte 29 becomes about 0.114.
        std::vector<float> colour(rgb.begin(), rgb.end());
        for (float& c : colour) c /= 255.0f;
        stbi_write_hdr_to_func(Append, &out, width, height, 3, colour.data());
        break;
    }
    case ImageFormat::Psd:
        out = ImageHeaderClaiming(format, width, height);
        out += std::string(12, '\0');  // colour data, resources, layers: empty
        Big16(out, 0);                 // raw planes
        // Planar order: every pixel's red, then every green, then every blue, taken from the
        // interleaved gradient.
        for (int c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < rgb.size() / 3; ++i) out += static_cast<char>(rgb[i * 3 + c]);
        break;
    case ImageFormat::Pnm:
        out = ImageHeaderClaiming(format, width, height);
        // PNM takes the RGB bytes unchanged after its header.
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
