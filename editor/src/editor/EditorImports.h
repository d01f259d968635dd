// The editor's import batch: the files being imported one at a time on a
// job thread, the file the job imports, the model whose buffers are being
// filled once it landed, what the batch places, and the files a cancel
// dropped; and the start-up hook's files, held until the first frame is
// drawn. One batch runs at a time, its files in order; its bar never goes
// back.
#pragma once

#include "content/ImportJob.h"
#include "editor/ModelUpload.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct GLFWwindow;

namespace qel {

class EditorImports
{
public:
    // The files of the running import and what they share.
    struct Batch
    {
        std::vector<std::string> files;
        std::size_t index = 0;  // the file the job imports
        bool place = false;
        std::uint32_t targetId = 0;  // the object under the mouse, by id: new objects move the list
        glm::vec3 point{0.0f};       // where the first model stands
        int placed = 0;
        bool quiet = false;  // the start-up hook's: no message popup after it
        std::unique_ptr<ImportJob> job;
        float barShown = 0.0f;  // the file's bar never goes back
        bool tooLate = false;   // a cancel came after the file had landed
        std::vector<std::string> skipped;  // files of the batch a cancel dropped
        // The landed model's buffers being filled; placed once whole.
        std::unique_ptr<ModelUpload> upload;
        std::string uploadPath;
    };
    // What a frame's poll found.
    enum class Step
    {
        Waiting,    // the job or the upload runs on
        Cancelled,  // the job stopped and undid itself
        Landed,     // the job's file is in the project: its result waits
        Uploaded,   // the landed model's buffers are whole
    };
    // A landed model, taken once its buffers are whole.
    struct UploadedModel
    {
        std::string path;
        std::unique_ptr<CachedMesh> mesh;
        std::optional<glm::vec3> place;  // where it stands, when the batch places
    };

    bool Running() const { return m_Batch.has_value(); }
    // The running batch, for its popup and tests.
    const Batch& Current() const { return *m_Batch; }
    ImportJob& Job() { return *m_Batch->job; }
    // Starts the batch's first file; none may be running.
    void Begin(const std::vector<std::string>& files, bool place, std::uint32_t targetId, const glm::vec3& point,
               const std::string& projectFolder);
    Step Poll() const;
    // The landed model's buffers are filled off the frame.
    void StartUpload(GLFWwindow* window, ModelFileData&& model, const std::string& path);
    bool Uploading() const { return m_Batch->upload != nullptr; }
    UploadedModel TakeUploadedModel();
    // Starts the next file of the batch; false when none is left.
    bool Next(const std::string& projectFolder);
    // Stops the running file (false: too late, it landed, said once) and
    // drops the files after it.
    bool Cancel();
    // The running file's bar, which never goes back.
    float ShowBar(float fraction);
    // Ends the batch: the files a cancel dropped, and whether it was quiet.
    struct Ended
    {
        std::vector<std::string> skipped;
        bool quiet = false;
    };
    Ended End();
    // The running batch is the start-up hook's.
    void MarkQuiet() { m_Batch->quiet = true; }

    // The start-up hook's files, imported once the first frame is drawn.
    void HoldForFirstFrame(std::vector<std::string> files) { m_Hook = std::move(files); }
    bool HookWaiting() const { return !m_Hook.empty(); }
    std::vector<std::string> TakeHook() { return std::exchange(m_Hook, {}); }

private:
    std::optional<Batch> m_Batch;
    std::vector<std::string> m_Hook;
};

} // namespace qel
