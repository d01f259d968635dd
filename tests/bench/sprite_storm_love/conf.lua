-- The sprite storm in LÖVE: no window at boot (main.lua opens it with the
-- storm's samples) and only the modules the storm uses.
function love.conf(t)
    t.window = false
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
