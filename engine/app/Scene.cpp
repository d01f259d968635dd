// Default behaviour of the scene interface that is more than a no-op.
#include "app/Scene.h"

namespace qel {

void Scene::OnRestart()
{
    OnExit();
    OnEnter();
}

} // namespace qel
