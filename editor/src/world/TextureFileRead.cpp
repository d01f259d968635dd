// The texture decode in a child: its answer, the shared memory the pixels
// come back in, and the decode here for small images and where no child
// can be started.
#include "world/TextureFileRead.h"

#include "core/FileDescriptor.h"
#include "core/Process.h"
#include "render/Texture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sstream>

namespace qel {

namespace {

// Images up to an ordinary texture's size are decoded in this process: a
// child's start would cost more than their decode, which ends within a
// fraction of a second of a stop.
constexpr std::uint64_t kInProcessBytes = std::uint64_t{2048} * 2048 * 4;
// A decode at the size limit takes 2 GiB (the inflated rows and the pixels)
// and, for 16-bit PNG, twice that.
constexpr std::uint64_t kDecodeMemoryLimit = std::uint64_t{15} << 28;  // 3.75 GiB
constexpr std::chrono::seconds kDecodeTimeLimit{300};
// Starts the child's answer when the file cannot be used: the problem follows.
constexpr char kProblemMark = '!';

// The child's work: input "maxSize\npath". Answers "W H" with the pixels in
// the shared memory, or the problem after kProblemMark; memory running out
// ends it as out of memory.
std::string DecodeInChild(const std::string& input, int sharedFd)
{
    const std::size_t newline = input.find('\n');
    const int maxSize = std::atoi(input.substr(0, newline).c_str());
    const DecodedImage image = Texture::DecodeFile(input.substr(newline + 1), maxSize);
    if (image.outOfMemory) throw std::bad_alloc();
    if (!image.pixels) return kProblemMark + image.problem;
    const auto bytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    if (::ftruncate(sharedFd, static_cast<off_t>(bytes)) != 0) throw std::bad_alloc();
    for (std::size_t done = 0; done < bytes;) {
        const ssize_t n = ::pwrite(sharedFd, image.pixels.get() + done, bytes - done, static_cast<off_t>(done));
        if (n <= 0) throw std::bad_alloc();  // shared memory is memory too
        done += static_cast<std::size_t>(n);
    }
    return std::to_string(image.width) + " " + std::to_string(image.height);
}

const ChildWork kDecodeTextureInChild("decode-texture", DecodeInChild);

} // namespace

DecodedImage DecodeTextureFile(const std::string& path, int maxSize, const std::atomic<bool>* stop)
{
    const ImageHeader header = ReadImageHeader(path);
    const std::uint64_t bytes =
        std::uint64_t{static_cast<unsigned>(header.width)} * static_cast<unsigned>(header.height) * 4;
    if (!ImageHeaderProblem(header, maxSize).empty() || bytes <= kInProcessBytes)
        return Texture::DecodeFile(path, maxSize, stop);

    const FileDescriptor shared(::memfd_create("qel-texture", MFD_CLOEXEC));
    if (shared.Get() < 0) return NotEnoughMemory(path, header.width, header.height);
    const ProcessResult child = RunInChild(kDecodeTextureInChild, std::to_string(maxSize) + "\n" + path,
                                           kDecodeTimeLimit, kDecodeMemoryLimit, stop, shared.Get());
    if (child.outOfMemory) return NotEnoughMemory(path, header.width, header.height);
    DecodedImage image;
    if (child.stopped) return image;
    if (child.timedOut) {
        image.problem = "it is a damaged image: its pixels cannot be read.";
        return image;
    }
    // A child that could not run (its start failed under a memory limit,
    // say) leaves the decode to this process, as where none can be started.
    if (!child.started || child.exitCode != 0) return Texture::DecodeFile(path, maxSize, stop);
    if (!child.output.empty() && child.output[0] == kProblemMark) {
        image.problem = child.output.substr(1);
        return image;
    }
    std::istringstream(child.output) >> image.width >> image.height;
    const auto mapped = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    void* pixels = ::mmap(nullptr, mapped, PROT_READ, MAP_SHARED, shared.Get(), 0);
    if (mapped == 0 || pixels == MAP_FAILED) return NotEnoughMemory(path, header.width, header.height);
    image.pixels = std::unique_ptr<unsigned char, FreeImage>(static_cast<unsigned char*>(pixels), FreeImage{mapped});
    return image;
}

} // namespace qel
