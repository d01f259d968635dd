-- $NAME.lua
-- Attach this script to an object in Details > Script.
local $NAME = {}

-- The values in Properties appear in the Details panel, where each object can change them.
-- Numbers, true/false, text and {x, y, z} lists are supported.
$NAME.Properties = {
    speed = 1.0,
}

-- Runs once when Play starts, or when the object is spawned.
function $NAME:Start()
end

-- Runs every frame; dt = seconds since the last frame.
function $NAME:Update(dt)
end

-- Runs when the player touches or walks into the object.
function $NAME:OnPlayerEnter()
end

-- Runs when the player stops touching the object.
function $NAME:OnPlayerExit()
end

return $NAME
