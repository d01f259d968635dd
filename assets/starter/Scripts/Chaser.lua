-- Chaser.lua: an enemy that rolls after the player when it sees them and
-- goes back home when they get away. Touching it costs a life.
-- Used by the Chaser prefab.
local Chaser = {}

Chaser.Properties = {
    speed = 2.5,        -- metres per second
    sightRange = 12,    -- how close the player must be before it gives chase
    returnHome = true,  -- go back to the starting point when the player is gone
}

local HOVER = 0.6     -- height of its centre above the ground
local CLOSE_ENOUGH = 0.05

function Chaser:Start()
    local x, y, z = self.entity:GetPosition()
    self.homeX = x
    self.homeZ = z
end

function Chaser:Update(dt)
    local x, y, z = self.entity:GetPosition()
    local targetX, targetZ
    if self.entity:DistanceToPlayer() < self.sightRange then
        local px, py, pz = Qel.GetPlayerPosition()
        targetX, targetZ = px, pz
    elseif self.returnHome then
        targetX, targetZ = self.homeX, self.homeZ
    else
        targetX, targetZ = x, z
    end

    local dx, dz = targetX - x, targetZ - z
    local distance = math.sqrt(dx * dx + dz * dz)
    if distance > CLOSE_ENOUGH then
        local step = math.min(self.speed * dt, distance)
        x = x + dx / distance * step
        z = z + dz / distance * step
    end
    self.entity:SetPosition(x, Qel.GroundHeight(x, z) + HOVER, z)
end

function Chaser:OnPlayerEnter()
    if GameInstance.LoseLife then
        GameInstance:LoseLife()
    else
        Qel.Respawn()
    end
end

return Chaser
