// The import batch's files, its job and its landed model.
#include "editor/EditorImports.h"

#include <algorithm>
#include <utility>

namespace qel {

namespace {

constexpr float kModelSpacing = 2.0f;  // metres between models placed together

} // namespace

void EditorImports::Begin(const std::vector<std::string>& files, bool place, std::uint32_t targetId,
                          const glm::vec3& point, const std::string& projectFolder)
{
    Batch batch;
    batch.files = files;
    batch.place = place;
    batch.targetId = targetId;
    batch.point = point;
    batch.job = std::make_unique<ImportJob>(files.front(), projectFolder);
    m_Batch = std::move(batch);
}

EditorImports::Step EditorImports::Poll() const
{
    const Batch& batch = *m_Batch;
    if (batch.upload) return batch.upload->Done() ? Step::Uploaded : Step::Waiting;
    if (!batch.job->Done()) return Step::Waiting;
    return batch.job->Cancelled() ? Step::Cancelled : Step::Landed;
}

void EditorImports::StartUpload(GLFWwindow* window, ModelFileData&& model, const std::string& path)
{
    m_Batch->upload = std::make_unique<ModelUpload>(window, std::move(model));
    m_Batch->uploadPath = path;
}

EditorImports::UploadedModel EditorImports::TakeUploadedModel()
{
    Batch& batch = *m_Batch;
    UploadedModel model;
    model.path = batch.uploadPath;
    model.mesh = batch.upload->Take();
    batch.upload.reset();
    if (batch.place) {
        model.place = batch.point + glm::vec3(kModelSpacing * static_cast<float>(batch.placed), 0, 0);
        ++batch.placed;
    }
    return model;
}

bool EditorImports::Next(const std::string& projectFolder)
{
    Batch& batch = *m_Batch;
    if (++batch.index >= batch.files.size()) return false;
    batch.job = std::make_unique<ImportJob>(batch.files[batch.index], projectFolder);
    batch.barShown = 0.0f;
    return true;
}

bool EditorImports::Cancel()
{
    Batch& batch = *m_Batch;
    // The job stops its child at once and undoes itself on its own thread;
    // the next frames see it done. One that has already landed its file
    // is applied, and only the rest of the files are dropped.
    const bool inTime = !batch.upload && batch.job->Cancel();
    const bool sayTooLate = !inTime && !batch.tooLate;
    if (sayTooLate) batch.tooLate = true;
    const auto rest = batch.files.begin() + static_cast<std::ptrdiff_t>(batch.index + 1);
    batch.skipped.insert(batch.skipped.end(), rest, batch.files.end());
    batch.files.erase(rest, batch.files.end());
    return !sayTooLate;
}

float EditorImports::ShowBar(float fraction)
{
    m_Batch->barShown = std::max(m_Batch->barShown, fraction);
    return m_Batch->barShown;
}

EditorImports::Ended EditorImports::End()
{
    Ended ended{std::move(m_Batch->skipped), m_Batch->quiet};
    m_Batch.reset();
    return ended;
}

} // namespace qel
