// "Vudivar Ovodid": the 3D meadow. Not built yet: its card opens a scene
// that says so.
#pragma once

#include "core/Scene.h"

namespace qel::showcase {

class MeadowScene : public Scene
{
public:
    const char* GetName() const override;
    const char* GetDescription() const override;
    std::uint32_t GetAccentColor() const override;
    void OnUI() override;
};

} // namespace qel::showcase
