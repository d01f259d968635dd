-- Door.lua: a locked door that slides up when something calls its Open().
-- Used by the Door prefab; the Game Mode opens it once every coin is collected.
local Door = {}

Door.Properties = {
    openHeight = 4.5,  -- how far the door rises, in metres
    speed = 2.0,       -- how quickly it eases towards its target
    lockedMessage = "Locked! Collect all the coins first.",
}

function Door:Start()
    local x, y, z = self.entity:GetPosition()
    self.closedY = y
    self.targetY = y
    self.isOpen = false
end

-- Other scripts call this: Qel.Find("Door"):GetScript():Open()
function Door:Open()
    if self.isOpen then return end
    self.isOpen = true
    self.targetY = self.closedY + self.openHeight
    self.entity:SetColor(0.3, 0.8, 0.4)
end

function Door:Update(dt)
    local x, y, z = self.entity:GetPosition()
    if y ~= self.targetY then
        y = y + (self.targetY - y) * math.min(1, dt * self.speed)
        self.entity:SetPosition(x, y, z)
    end
end

function Door:OnPlayerEnter()
    if not self.isOpen then
        Qel.ShowMessage(self.lockedMessage, 2)
    end
end

return Door
