-- The engine's particle benchmark (tests/bench/particles.cpp) in LÖVE: one
-- ParticleSystem of 10,000 live particles born at 10,000 a second for a
-- second each, stepped 60 times a second and drawn in one call.
-- Argument: frames to measure. Prints the main thread's CPU time per frame
-- in update and in draw (the sprite batch filled and sent), after warming up.
local kParticles = 10000
local kFrameTime = 1 / 60
local kWarmUpFrames = 90

-- The main thread's CPU seconds so far (its schedstat's first field, in
-- nanoseconds); os.clock would count the software rasteriser's threads.
local function MainCpu()
    local file = io.open("/proc/self/schedstat", "r")
    if not file then return os.clock() end
    local text = file:read("*a")
    file:close()
    return tonumber(text:match("%d+")) * 1e-9
end

local function Spot()
    local data = love.image.newImageData(8, 8)
    data:mapPixel(function(x, y)
        local d = math.sqrt((x + 0.5 - 4) ^ 2 + (y + 0.5 - 4) ^ 2)
        return 1, 1, 1, math.min(math.max(4 - d, 0), 1)
    end)
    return love.graphics.newImage(data)
end

function love.run()
    local args = love.arg.parseGameArguments(arg)
    local frames = tonumber(args[1]) or 300
    love.window.setMode(64, 64, {vsync = 0, resizable = false})
    local system = love.graphics.newParticleSystem(Spot(), kParticles)
    system:setEmissionRate(kParticles)
    system:setParticleLifetime(1)
    system:setSpeed(2)
    system:setDirection(-math.pi / 2)
    system:setSpread(math.rad(120))
    system:setLinearAcceleration(0, 1)
    system:setSizes(1, 0.2)
    system:setColors(1, 0.85, 0.4, 1, 1, 0.35, 0.1, 0)
    system:setInsertMode("random")
    local function Frame()
        local mark = MainCpu()
        system:update(kFrameTime)
        local updated = MainCpu()
        love.graphics.clear(0, 0, 0, 1)
        love.graphics.draw(system, 32, 60)
        love.graphics.flushBatch()
        local drawn = MainCpu()
        love.graphics.present()
        love.event.pump()
        return updated - mark, drawn - updated
    end
    for _ = 1, kWarmUpFrames do Frame() end
    local update, draw = 0, 0
    for _ = 1, frames do
        local u, d = Frame()
        update, draw = update + u, draw + d
    end
    io.stdout:write(string.format("love particles %d update_us %.1f draw_us %.1f frame_us %.1f\n",
        system:getCount(), 1e6 * update / frames, 1e6 * draw / frames, 1e6 * (update + draw) / frames))
    io.stdout:flush()
    return function() return 0 end
end
