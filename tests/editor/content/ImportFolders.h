// The folders an import test works in: a source folder outside the project
// and an empty project beside it, a listing of what a project holds, a
// small sound to import, and imports run by processes of their own.
#pragma once

#include "TestSupport.h"
#include "content/AssetImport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace qel::test {

struct ImportFolders
{
    TempDir dir;
    std::filesystem::path source = dir / "Downloads";
    std::string project = (dir / "MyGame").string();

    ImportFolders()
    {
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(project);
    }
    // A file of that name and content in the source folder.
    std::string Source(const std::string& name, const std::string& content = "bytes") const
    {
        WriteFile(source / name, content);
        return (source / name).string();
    }
    std::filesystem::path InProject(const std::string& path) const { return std::filesystem::path(project) / path; }
};

// A playable WAV file: 16-bit mono PCM at 8 kHz, of silence.
inline std::string Wav(std::uint32_t frames = 8)
{
    const auto le = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    const std::uint32_t data = frames * 2;
    return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) +
           le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\0');
}

// Every entry below the folder (none when it is missing), relative to it, sorted.
inline std::vector<std::string> Tree(const std::filesystem::path& folder)
{
    std::vector<std::string> entries;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(std::filesystem::relative(it->path(), folder).generic_string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Imports run by processes of their own, as by other editors on the same
// project: each waits until Release lets them all go at once, and leaves its
// result in a file. Processes still running at the end are killed.
class ImportProcesses
{
public:
    ImportProcesses()
    {
        if (::pipe(m_Gate) != 0) m_Gate[0] = m_Gate[1] = -1;
    }
    ~ImportProcesses()
    {
        Release();
        for (const pid_t pid : m_Pids) EndedWithin(pid, std::chrono::seconds(1));
    }
    ImportProcesses(const ImportProcesses&) = delete;
    ImportProcesses& operator=(const ImportProcesses&) = delete;

    // Starts the process that imports source into project; its id.
    pid_t Start(const std::string& source, const std::string& project)
    {
        const std::filesystem::path answer = m_Dir / std::to_string(m_Pids.size());
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(m_Gate[1]);
            char byte = 0;
            while (::read(m_Gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            const ImportResult r = ImportAsset(source, project);
            WriteFile(answer, std::string(r.ok ? "1" : "0") + "\n" + r.assetPath + "\n" + r.message + "\n");
            ::_exit(0);
        }
        m_Pids.push_back(pid);
        m_Answers.push_back(answer);
        return pid;
    }

    // Lets every started process go.
    void Release()
    {
        for (int& end : m_Gate) {
            if (end >= 0) ::close(end);
            end = -1;
        }
    }

    // The results in start order, once every process has ended (a process
    // that gave none answers a failed result saying so).
    std::vector<ImportResult> Results()
    {
        Release();
        std::vector<ImportResult> results;
        for (std::size_t i = 0; i < m_Pids.size(); ++i) {
            EndedWithin(m_Pids[i], std::chrono::seconds(60));
            std::istringstream text(ReadFile(m_Answers[i]));
            std::string ok;
            ImportResult r;
            if (!std::getline(text, ok) || !std::getline(text, r.assetPath) || !std::getline(text, r.message))
                r.message = "no answer";
            r.ok = ok == "1";
            results.push_back(r);
        }
        m_Pids.clear();
        return results;
    }

private:
    int m_Gate[2] = {-1, -1};
    TempDir m_Dir;
    std::vector<pid_t> m_Pids;
    std::vector<std::filesystem::path> m_Answers;
};

} // namespace qel::test
