-- The module as a sender of the event benchmarks, under lua5.1 or luajit:
-- the commands of worker.h, each answered with "done". Text is typed by the
-- second module's type().
local g = require "_Glimwerk"
local clock = require "benchclock"
local keyDown, keyUp, moveAbs = g.keyDown, g.keyUp, g.moveAbs

local commands = {}

function commands.keys(n)
    for _ = 1, n / 2 do
        keyDown("a")
        keyUp("a")
    end
end

-- A quarter and a half of the screen, as the floor moves.
function commands.moves(n)
    for _ = 1, n / 2 do
        moveAbs(16384, 16384)
        moveAbs(32768, 32768)
    end
end

function commands.lat_keys(n, gap)
    local now, sleep_until = clock.now, clock.sleep_until
    local sent = {}
    for i = 1, n do
        sent[i] = 0
    end
    local next = now() + gap
    for i = 1, n do
        sleep_until(next)
        local t = now()
        if i % 2 == 1 then
            keyDown("a")
        else
            keyUp("a")
        end
        sent[i] = t
        next = next + gap
    end
    for i = 1, n do
        io.write(string.format("%.0f\n", sent[i]))
    end
end

local text

function commands.text(path)
    local file = assert(io.open(path, "rb"))
    text = file:read("*a")
    file:close()
end

function commands.type()
    require("glimwerk").type(text)
end

for line in io.lines() do
    if line == "quit" then
        break
    end
    local name, n, gap = line:match("^(%S+) (%d+) ?(%d*)$")
    if line == "type" then
        name = line
    elseif line:match("^text ") then
        name, n = "text", line:sub(6)
    end
    local command = name and commands[name:gsub("-", "_")]
    if not command then
        io.stderr:write("worker.lua: unknown command ", line, "\n")
        os.exit(2)
    end
    command(tonumber(n) or n, tonumber(gap))
    io.write("done\n")
    io.flush()
end
