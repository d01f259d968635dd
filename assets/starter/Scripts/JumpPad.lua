-- JumpPad.lua: a glowing pad that throws the player into the air.
-- Used by the JumpPad prefab.
local JumpPad = {}

JumpPad.Properties = {
    power = 13,                   -- upward speed in metres per second
    pulseColor = {0.2, 0.9, 1.0}, -- shown in the Details panel; try using it with SetColor
}

function JumpPad:Update(dt)
    -- A slow pulse makes the pad easy to spot.
    self.entity:SetGlow(0.6 + 0.4 * math.sin(4 * Qel.Time()))
end

function JumpPad:OnPlayerEnter()
    Qel.LaunchPlayer(self.power)
    Qel.PlaySound("jump")
end

return JumpPad
