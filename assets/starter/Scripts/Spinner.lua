-- Spinner.lua: the simplest script. It turns its object a little every frame.
-- Attach it to any object and press Play.
local Spinner = {}

-- Degrees per second around the x, y and z axes.
Spinner.Properties = {
    speed = {0, 90, 0},
}

function Spinner:Update(dt)
    local s = self.speed
    self.entity:Rotate(s[1] * dt, s[2] * dt, s[3] * dt)
end

return Spinner
