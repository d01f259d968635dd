// Extensions, file names, the project copy and file-system errors of import.
#include "content/ImportPaths.h"

#include "content/ProjectFiles.h"

#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace qel {

std::string LowerCaseExtension(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string NotARegularFile(const std::string& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) return ec.message();
    if (status.type() == fs::file_type::regular) return {};
    if (status.type() == fs::file_type::directory) return std::make_error_code(std::errc::is_a_directory).message();
    return "not a regular file";
}

void CopyIntoProject(const std::string& source, const std::string& projectFolder, const std::string& destination,
                     ImportResult& result)
{
    const fs::path target(ResolveProjectPath(projectFolder, destination));
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);  // a failure shows in the copy
    ec.clear();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    result.ok = !ec;
    if (ec) {
        std::error_code ignored;
        fs::remove(target, ignored);
        result.message = "Could not copy " + source + ": " + ec.message();
    }
}

} // namespace qel
