// Stepping the particle emitters of a World: where each one stands and
// which way it points, from its entity.
#include "world/WorldParticles.h"

#include "render/ParticleSystem.h"
#include "world/World.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

namespace qel {

namespace {

void StepEmitter(const Entity& entity, float dt)
{
    // The entity's local up, turned (and flipped by a negative scale) as it is.
    const glm::vec3 up = glm::normalize(glm::vec3(entity.ModelMatrix()[1]));
    entity.particleSystem->Step(*entity.particles, entity.position, up, dt);
}

bool HasEmitter(const Entity& entity)
{
    return entity.visible && entity.particles && entity.particleSystem;
}

} // namespace

void StepParticles(const World& world, float dt)
{
    for (const Entity& entity : world.entities)
        if (HasEmitter(entity)) StepEmitter(entity, dt);
}

void PreviewParticles(const World& world, std::uint32_t selectedId, float dt)
{
    for (const Entity& entity : world.entities) {
        if (!entity.particleSystem) continue;
        if (entity.id == selectedId && HasEmitter(entity))
            StepEmitter(entity, dt);
        else
            entity.particleSystem->Clear();
    }
}

bool ParticlesPreviewing(const World& world, std::uint32_t selectedId)
{
    const Entity* selected = selectedId != 0 ? world.FindEntity(selectedId) : nullptr;
    return selected != nullptr && selected->visible && selected->particles;
}

} // namespace qel
