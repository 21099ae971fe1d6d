-- The Windows benchmark, under lua.exe in Wine: the DLL against the C loop
-- of benchfloor, batch after batch in turn, in one process. Prints one line
-- per workload: "keys FLOOR_NS OURS_NS" (medians of ns per call).
--   bench.lua ROUNDS KEY_BATCH MOVE_BATCH   (moves cost Wine far more)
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

local function time(run, n)
    local started = now()
    run(n)
    return (now() - started) / n
end

local workloads = {
    { "keys", floor.floor_keys, ours_keys, tonumber(arg[2]) },
    { "moves", floor.floor_moves, ours_moves, tonumber(arg[3]) },
}
for _, w in ipairs(workloads) do
    local name, c_loop, ours, batch = w[1], w[2], w[3], w[4]
    c_loop(batch)
    ours(batch)
    local a, b = {}, {}
    for r = 1, rounds do
        -- Which goes first alternates from round to round.
        if r % 2 == 1 then
            a[r] = time(c_loop, batch)
            b[r] = time(ours, batch)
        else
            b[r] = time(ours, batch)
            a[r] = time(c_loop, batch)
        end
    end
    print(string.format("%s %.0f %.0f", name, median(a), median(b)))
end
