-- GameMode.lua: the rules of one level. Counts the coins, opens the door
-- when all are collected (or wins the level when there is no door) and
-- keeps the HUD up to date. Set as the Game Mode script in World Settings.
local GameMode = {}

function GameMode:Start()
    self.count = Qel.CountCollectibles()
    self.collected = 0
    self.door = Qel.Find("Door")
    Qel.Log("Level started with " .. self.count .. " coins")
end

function GameMode:OnCollected(coin)
    self.collected = self.collected + 1
    -- The total lives on the Game Instance, so it carries over between levels.
    GameInstance.totalCoins = (GameInstance.totalCoins or 0) + 1
    if self.collected < self.count then return end

    if self.door and self.door:IsValid() then
        local door = self.door:GetScript()
        if door and door.Open then door:Open() end
        Qel.ShowMessage("You hear a door opening...", 3)
    else
        Qel.Win("Level complete! Total coins: " .. GameInstance.totalCoins)
    end
end

function GameMode:Update(dt)
    Qel.SetHUD("coins", "Coins  " .. self.collected .. " / " .. self.count)
    if GameInstance.lives then
        Qel.SetHUD("lives", "Lives  " .. GameInstance.lives)
    end
end

return GameMode
