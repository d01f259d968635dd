-- The sprite storm of tests/bench/sprite_storm.cpp drawn by LÖVE as its users
-- would draw it at best: the 8 checker textures and 8 disc copies of them in
-- one atlas image ("atlas") or one array image ("array"), drawn in the
-- storm's order through LÖVE's automatic batching.
-- Arguments: frames to measure, MSAA samples, mode (default "atlas"). Prints
-- the process CPU time (with the main thread's, in all and in its drawing
-- calls and present), wall time and page faults per frame after warming up,
-- and the samples the window got.
local kWidth, kHeight = 1600, 900
local kSprites = 20000
local kSpriteTextures = 8
local kSpriteSize = 16
local kDiscEvery = 10
local kFrameTime = 1 / 60
local kWarmUpFrames = 3

local function Checker(v, disc)
    local data = love.image.newImageData(kSpriteSize, kSpriteSize)
    local edge = kSpriteSize / 4
    data:mapPixel(function(x, y)
        local odd = (math.floor(y / edge) + math.floor(x / edge)) % 2 == 1
        local r, g, b, a = 1, 1, 1, 1
        if odd then r, g, b = v, 0.6, 1 - v end
        if disc then
            -- The rim smoothed over about a pixel, as the engine's disc.
            local d = math.sqrt((x + 0.5 - 8) ^ 2 + (y + 0.5 - 8) ^ 2)
            a = math.min(math.max(8 - d, 0), 1)
        end
        return r, g, b, a
    end)
    return data
end

local function Layers()
    local layers = {}
    for i = 0, kSpriteTextures - 1 do
        layers[#layers + 1] = Checker(i / kSpriteTextures, false)
    end
    for i = 0, kSpriteTextures - 1 do
        layers[#layers + 1] = Checker(i / kSpriteTextures, true)
    end
    return layers
end

-- The 16 sprites in one atlas image, each cell with a one-texel border
-- copied from its edge so that filtering never reaches a neighbour.
local kCell = kSpriteSize + 2
local function Atlas(layers)
    local data = love.image.newImageData(4 * kCell, 4 * kCell)
    local quads = {}
    for n, layer in ipairs(layers) do
        local ox, oy = ((n - 1) % 4) * kCell, math.floor((n - 1) / 4) * kCell
        for y = 0, kCell - 1 do
            for x = 0, kCell - 1 do
                local sx = math.min(math.max(x - 1, 0), kSpriteSize - 1)
                local sy = math.min(math.max(y - 1, 0), kSpriteSize - 1)
                data:setPixel(ox + x, oy + y, layer:getPixel(sx, sy))
            end
        end
        quads[n] = love.graphics.newQuad(ox + 1, oy + 1, kSpriteSize, kSpriteSize, 4 * kCell, 4 * kCell)
    end
    return love.graphics.newImage(data), quads
end

-- Draws sprite `n` (1..16) at x, y rotated by r about its centre.
local function Drawer(mode, layers)
    local g = love.graphics
    local half = kSpriteSize * 0.5
    if mode == "array" then
        local image = g.newArrayImage(layers)
        return function(n, x, y, r) g.drawLayer(image, n, x, y, r, 1, 1, half, half) end
    end
    local image, quads = Atlas(layers)
    return function(n, x, y, r) g.draw(image, quads[n], x, y, r, 1, 1, half, half) end
end

-- A /proc file's whole text, or nil where there is none.
local function ReadProc(path)
    local file = io.open(path, "r")
    if not file then return nil end
    local text = file:read("*a")
    file:close()
    return text
end

-- The process's page faults so far (minor and major, from /proc).
local function PageFaults()
    local stat = ReadProc("/proc/self/stat")
    if not stat then return 0 end
    -- The fields after the command's closing parenthesis: state is the
    -- first, minflt the eighth and majflt the tenth.
    local fields = {}
    for field in stat:match("%)%s+(.*)"):gmatch("%S+") do fields[#fields + 1] = field end
    return tonumber(fields[8]) + tonumber(fields[10])
end

-- The main thread's CPU seconds so far (/proc/self/schedstat is the thread
-- group leader's: its first field is the time run, in nanoseconds).
local function MainCpu()
    local schedstat = ReadProc("/proc/self/schedstat")
    if not schedstat then return 0 end
    return tonumber(schedstat:match("%d+")) * 1e-9
end

-- The main thread's CPU time spent drawing and presenting, over the frames.
local phases = {submit = 0, present = 0}

local function Frame(draw, time)
    local g = love.graphics
    local mark = MainCpu()
    g.clear(0.02, 0.03, 0.08, 1)
    g.setColor(1, 1, 1, 0.75)
    local cx, cy = kWidth * 0.5, kHeight * 0.5
    for i = 0, kSprites - 1 do
        local seed = i * 0.618034
        local radius = 20 + math.fmod(seed * 977, 520) + 30 * math.sin(time * 0.7 + seed)
        local angle = seed * 6.2831855 + time * (0.2 + 60 / radius)
        local x = cx + radius * math.cos(angle) * 1.45
        local y = cy + radius * math.sin(angle)
        local layer = i % kSpriteTextures + 1
        if i % kDiscEvery < 3 then
            draw(layer + kSpriteTextures, x, y, angle)
        else
            draw(layer, x, y, time * 2 + seed)
        end
    end
    local drawn = MainCpu()
    g.present()
    love.event.pump()
    phases.submit = phases.submit + drawn - mark
    phases.present = phases.present + MainCpu() - drawn
end

function love.run()
    local args = love.arg.parseGameArguments(arg)
    local frames = tonumber(args[1]) or 100
    local samples = tonumber(args[2]) or 0
    local mode = args[3] or "atlas"
    love.window.setMode(kWidth, kHeight, {vsync = 0, msaa = samples, resizable = false})
    love.window.setTitle("Sprite storm")
    local draw = Drawer(mode, Layers())
    local time = 0
    for _ = 1, kWarmUpFrames do
        time = time + kFrameTime
        Frame(draw, time)
    end
    phases.submit, phases.present = 0, 0
    local faults0, cpu0, main0, wall0 = PageFaults(), os.clock(), MainCpu(), love.timer.getTime()
    for _ = 1, frames do
        time = time + kFrameTime
        Frame(draw, time)
    end
    local cpu, main, wall = os.clock() - cpu0, MainCpu() - main0, love.timer.getTime() - wall0
    local faults = PageFaults() - faults0
    local _, _, mode = love.window.getMode()
    io.stdout:write(string.format(
        "cpu_ms %.4f main_ms %.4f submit_ms %.4f present_ms %.4f wall_ms %.4f faults %.1f frames %d samples %d\n",
        1000 * cpu / frames, 1000 * main / frames, 1000 * phases.submit / frames, 1000 * phases.present / frames,
        1000 * wall / frames, faults / frames, frames, mode.msaa))
    io.stdout:flush()
    return function() return 0 end
end
