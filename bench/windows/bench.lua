-- The Windows benchmark, under lua.exe in Wine: the DLL against the C loop
-- of benchfloor, batch after batch in turn, in one process. Prints one line
-- per workload: "keys FLOOR_NS OURS_NS" (medians of ns per call; for text,
-- per character, glimwerk's type() against the C loop of SendInput calls).
--   bench.lua ROUNDS KEY_BATCH MOVE_BATCH [TEXT_FILE TEXT_ROUNDS]
--   (moves cost Wine far more)
local g = require "_Glimwerk"
local floor = require "benchfloor"
local rounds = tonumber(arg[1])
local now = floor.now
local keyDown, keyUp, moveAbs = g.keyDown, g.keyUp, g.moveAbs

local function ours_keys(n)
    for _ = 1, n / 2 do
        keyDown("a")
        keyUp("a")
    end
end

local function ours_moves(n)
    for _ = 1, n / 2 do
        moveAbs(16384, 16384)
        moveAbs(32768, 32768)
    end
end

local function median(t)
    table.sort(t)
    return t[math.floor((#t + 1) / 2)]
end

local function time(run, n, per)
    local started = now()
    run(n)
    return (now() - started) / (per or n)
end

local workloads = {
    { "keys", floor.floor_keys, ours_keys, tonumber(arg[2]), rounds },
    { "moves", floor.floor_moves, ours_moves, tonumber(arg[3]), rounds },
}
if arg[4] then
    local file = assert(io.open(arg[4], "rb"))
    local text = file:read("*a")
    file:close()
    -- Characters, as type() counts them: UTF-8 lead bytes, CR LF as one.
    local leads = text:gsub("[\128-\191]", ""):gsub("\r\n", "\n")
    local characters = #leads
    local glimwerk = require "glimwerk"
    workloads[3] = { "text", floor.floor_text, glimwerk.type, text, tonumber(arg[5]), characters }
end
for _, w in ipairs(workloads) do
    local name, c_loop, ours, batch, rounds, per = w[1], w[2], w[3], w[4], w[5], w[6]
    c_loop(batch)
    ours(batch)
    local a, b = {}, {}
    for r = 1, rounds do
        -- Which goes first alternates from round to round.
        if r % 2 == 1 then
            a[r] = time(c_loop, batch, per)
            b[r] = time(ours, batch, per)
        else
            b[r] = time(ours, batch, per)
            a[r] = time(c_loop, batch, per)
        end
    end
    print(string.format("%s %.0f %.0f", name, median(a), median(b)))
end
