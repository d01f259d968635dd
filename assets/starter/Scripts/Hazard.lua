-- Hazard.lua: a spinning trap. Touching it costs the player a life.
-- Used by the SpikeTrap prefab.
local Hazard = {}

Hazard.Properties = {
    spin = 120,  -- degrees per second around the vertical axis
}

function Hazard:Update(dt)
    self.entity:Rotate(0, self.spin * dt, 0)
end

function Hazard:OnPlayerEnter()
    Qel.PlaySound("hit")
    -- The Game Instance keeps the lives; without one the player just starts over.
    if GameInstance.LoseLife then
        GameInstance:LoseLife()
    else
        Qel.Respawn()
    end
end

return Hazard
