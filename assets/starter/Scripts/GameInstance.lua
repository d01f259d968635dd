-- GameInstance.lua: lives for the whole game, from level to level.
-- Set as the Game Instance script in World Settings. Other scripts reach it
-- through the global GameInstance, for example GameInstance:LoseLife().
local GameInstance = {}

GameInstance.Properties = {
    startLives = 3,
}

local GRACE_TIME = 1.5  -- seconds after a hit in which further hits are ignored

function GameInstance:Start()
    self.lives = self.startLives
    self.totalCoins = 0
    self.lastHit = -GRACE_TIME
    Qel.ShowMessage("Welcome to " .. Qel.CurrentLevel(), 2.5)
end

function GameInstance:OnLevelLoaded(levelName)
    Qel.ShowMessage("Welcome to " .. levelName, 2.5)
end

function GameInstance:LoseLife()
    local now = Qel.Time()
    if now - self.lastHit < GRACE_TIME then return end
    self.lastHit = now
    self.lives = self.lives - 1
    if self.lives <= 0 then
        Qel.Lose("Game over! You collected " .. self.totalCoins .. " coins.")
    else
        Qel.ShowMessage("Ouch! Lives left: " .. self.lives, 2)
        Qel.Respawn()
    end
end

return GameInstance
