-- LevelExit.lua: a turning beacon. Touching it loads the next level.
-- Used by the LevelExit prefab.
local LevelExit = {}

LevelExit.Properties = {
    level = "Levels/Level2.qel",  -- a level file inside the project folder
}

function LevelExit:Update(dt)
    self.entity:Rotate(0, 60 * dt, 0)
end

function LevelExit:OnPlayerEnter()
    Qel.LoadLevel(self.level)
end

return LevelExit
